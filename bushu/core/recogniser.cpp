/*
 * Recognises handwriting by calling Zinnia through function pointers looked up at run time.
 * open_zinnia_recogniser gets the pointer table, creates a Zinnia recogniser, opens the model on
 * it and hands both to a ZinniaRecogniser. Its recognise builds a Zinnia character from the
 * strokes, has it classified and passes the answers through offerable_candidate, which drops
 * unwanted ones and converts the rest to EUC-JP. The owners of Zinnia objects carry the table too,
 * since destroying an object is also a call into the library.
 */
#include "bushu/core/recogniser.h"

#include <dlfcn.h>
#include <unistd.h>
#include <zinnia.h>

#include <type_traits>

#include "common/base/euc_utf8.h"

namespace kuv::bushu {

#ifndef KUV_HANDWRITING_MODEL
#define KUV_HANDWRITING_MODEL                                                  \
    "/usr/share/tegaki/models/zinnia/handwriting-ja.model"
#endif
const char *handwriting_model = KUV_HANDWRITING_MODEL;

namespace {

// Zinnia's answers that the filter drops are few (none with the Japanese
// model), so a little more than asked for is enough.
constexpr size_t kSpare = 8;

// Zinnia is loaded with the first recogniser, not linked: it brings the C++
// runtime's streams, whose set-up every start of the tool would pay for.
struct ZinniaApi {
    // decltype takes the types from zinnia.h without using the functions, so the program needs no
    // link to the library.
    decltype(&zinnia_recognizer_new) recognizer_new;
    decltype(&zinnia_recognizer_destroy) recognizer_destroy;
    decltype(&zinnia_recognizer_open) recognizer_open;
    decltype(&zinnia_recognizer_strerror) recognizer_strerror;
    decltype(&zinnia_recognizer_classify) recognizer_classify;
    decltype(&zinnia_character_new) character_new;
    decltype(&zinnia_character_destroy) character_destroy;
    decltype(&zinnia_character_set_width) character_set_width;
    decltype(&zinnia_character_set_height) character_set_height;
    decltype(&zinnia_character_add) character_add;
    decltype(&zinnia_result_size) result_size;
    decltype(&zinnia_result_value) result_value;
    decltype(&zinnia_result_destroy) result_destroy;
};

// The library's functions, or null with *error saying what is missing. The
// library stays loaded for the process.
const ZinniaApi *zinnia_api(std::string *error) {
    // The first call settles both statics; later calls repeat its outcome, so a failed load is not
    // tried again and gives the same text.
    static std::string why;
    static const ZinniaApi *api = []() -> const ZinniaApi * {
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // the library's names out of other lookups.
        void *lib = dlopen(kZinniaLibrary, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char *e = dlerror();
            why = std::string(e != nullptr ? e : kZinniaLibrary) + " (" +
                  kZinniaPackage + ")";
            return nullptr;
        }
        // Static because the returned pointer is used long after this lambda ends.
        static ZinniaApi a;
        bool complete = true;
        auto get = [&](auto &fn, const char *name) {
            // fn is a reference, and the cast needs the plain function pointer type behind it.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                dlsym(lib, name));
            // The error names the first missing function; later ones do not overwrite it.
            if (fn == nullptr && complete) {
                complete = false;
                why = std::string(kZinniaLibrary) + ": no " + name;
            }
        };
        get(a.recognizer_new, "zinnia_recognizer_new");
        get(a.recognizer_destroy, "zinnia_recognizer_destroy");
        get(a.recognizer_open, "zinnia_recognizer_open");
        get(a.recognizer_strerror, "zinnia_recognizer_strerror");
        get(a.recognizer_classify, "zinnia_recognizer_classify");
        get(a.character_new, "zinnia_character_new");
        get(a.character_destroy, "zinnia_character_destroy");
        get(a.character_set_width, "zinnia_character_set_width");
        get(a.character_set_height, "zinnia_character_set_height");
        get(a.character_add, "zinnia_character_add");
        get(a.result_size, "zinnia_result_size");
        get(a.result_value, "zinnia_result_value");
        get(a.result_destroy, "zinnia_result_destroy");
        return complete ? &a : nullptr;
    }();
    if (api == nullptr) {
        *error = why;
    }
    return api;
}

// An owner of one of Zinnia's objects, given back through the library.
template <typename T, auto ZinniaApi::*Destroy>
struct ZinniaFree {
    // Every owner needs the table to find its destroy function, hence the {api} beside each new
    // object. unique_ptr does not call this for a null pointer.
    const ZinniaApi *api;
    void operator()(T *p) const { (api->*Destroy)(p); }
};
template <typename T, auto ZinniaApi::*Destroy>
using ZinniaPtr = std::unique_ptr<T, ZinniaFree<T, Destroy>>;
using ZinniaRecognizer =
    ZinniaPtr<zinnia_recognizer_t, &ZinniaApi::recognizer_destroy>;
using ZinniaCharacter =
    ZinniaPtr<zinnia_character_t, &ZinniaApi::character_destroy>;
using ZinniaResult = ZinniaPtr<zinnia_result_t, &ZinniaApi::result_destroy>;

// The code point of a text that is one UTF-8 character, or -1.
long single_code_point(std::string_view s) {
    if (s.empty()) {
        return -1;
    }
    auto b = static_cast<unsigned char>(s[0]);
    // The lead byte gives the length: 0xE6 means 3. A continuation byte (0x80 to 0xBF) cannot
    // start a character and gives 0.
    size_t len = b < 0x80    ? 1
                 : b >= 0xF0 ? 4
                 : b >= 0xE0 ? 3
                 : b >= 0xC0 ? 2
                             : 0;
    if (len == 0 || s.size() != len) {
        return -1;
    }
    // The mask keeps the payload bits of the lead byte. For E6 BC A2 the length is 3 and the mask
    // 0x0F, so cp goes 0x6, 0x1BC, 0x6F22.
    long cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) {
            return -1;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    return cp;
}

// Created once the model has opened, so r_ is ready for use. api_ points to the static table and
// needs no owner.
class ZinniaRecogniser final : public Recogniser {
public:
    ZinniaRecogniser(const ZinniaApi *api, ZinniaRecognizer r)
        : api_(api), r_(std::move(r)) {}

    std::vector<std::string> recognise(const std::vector<Stroke> &strokes,
                                       int size, size_t max) const override {
        // Each early return gives an empty list, so a caller cannot tell a Zinnia failure from
        // strokes without candidates.
        std::vector<std::string> out;
        if (strokes.empty() || size <= 0 || max == 0) {
            return out;
        }
        ZinniaCharacter c(api_->character_new(), {api_});
        if (!c) {
            return out;
        }
        api_->character_set_width(c.get(), static_cast<size_t>(size));
        api_->character_set_height(c.get(), static_cast<size_t>(size));
        // Counts just the strokes that have points, which keeps Zinnia's stroke numbers
        // consecutive: strokes of 5, 0 and 7 points get ids 0, none and 1.
        size_t id = 0;
        for (const Stroke &s : strokes) {
            if (s.empty()) {
                continue;
            }
            for (const StrokePoint &p : s) {
                api_->character_add(c.get(), id, p.x, p.y);
            }
            ++id;
        }
        if (id == 0) {
            return out;
        }
        // For max 10 this asks for 18 answers; the loop below stops at 10 accepted ones, or
        // earlier when the answers run out.
        ZinniaResult result(
            api_->recognizer_classify(r_.get(), c.get(), max + kSpare), {api_});
        if (!result) {
            return out;
        }
        size_t n = api_->result_size(result.get());
        for (size_t i = 0; i < n && out.size() < max; ++i) {
            const char *v = api_->result_value(result.get(), i);
            // A null answer becomes an empty text, which the filter rejects like any other
            // unusable one.
            std::string euc = offerable_candidate(v != nullptr ? v : "");
            if (!euc.empty()) {
                out.push_back(std::move(euc));
            }
        }
        return out;
    }

private:
    const ZinniaApi *api_;
    ZinniaRecognizer r_;
};

} // namespace

// Tests readability, not content, so opening the model can still fail afterwards.
bool handwriting_model_present() {
    return handwriting_model != nullptr && access(handwriting_model, R_OK) == 0;
}

std::unique_ptr<Recogniser> open_zinnia_recogniser(const char *model,
                                                   std::string *error) {
    const ZinniaApi *api = zinnia_api(error);
    if (api == nullptr) {
        return nullptr;
    }
    ZinniaRecognizer r(api->recognizer_new(), {api});
    if (!r) {
        *error = "zinnia: no recognizer";
        return nullptr;
    }
    // Zinnia maps the file: a few milliseconds (bench/bushu_handwriting).
    if (model == nullptr || !api->recognizer_open(r.get(), model)) {
        // The message is copied into *error while r still exists; the return destroys r. A null
        // model also ends here, without an attempt to open it.
        const char *why = api->recognizer_strerror(r.get());
        *error = std::string(model != nullptr ? model : "(no model)") + ": " +
                 (why != nullptr && why[0] != '\0' ? why : "cannot open");
        return nullptr;
    }
    return std::make_unique<ZinniaRecogniser>(api, std::move(r));
}

std::string offerable_candidate(std::string_view utf8) {
    long cp = single_code_point(utf8);
    // The first test also catches the -1 of a text that is not one character. U+2F08, a radical,
    // is dropped although it looks like the kanji U+4EBA, which passes.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) ||
        (cp >= 0x2E80 && cp <= 0x2FDF)) {
        return "";
    }
    std::optional<std::string> euc = utf8_to_euc(utf8);
    return euc ? *euc : "";
}

} // namespace kuv::bushu
