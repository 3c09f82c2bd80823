#include "bushu/core/recogniser.h"

#include <unistd.h>
#include <zinnia.h>

#include "common/base/euc_utf8.h"
#include "common/base/handle.h"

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

using ZinniaRecognizer =
    kuv::Handle<zinnia_recognizer_t, zinnia_recognizer_destroy>;
using ZinniaCharacter =
    kuv::Handle<zinnia_character_t, zinnia_character_destroy>;
using ZinniaResult = kuv::Handle<zinnia_result_t, zinnia_result_destroy>;

// The code point of a text that is one UTF-8 character, or -1.
long single_code_point(std::string_view s) {
    if (s.empty()) {
        return -1;
    }
    auto b = static_cast<unsigned char>(s[0]);
    size_t len = b < 0x80    ? 1
                 : b >= 0xF0 ? 4
                 : b >= 0xE0 ? 3
                 : b >= 0xC0 ? 2
                             : 0;
    if (len == 0 || s.size() != len) {
        return -1;
    }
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

class ZinniaRecogniser final : public Recogniser {
public:
    explicit ZinniaRecogniser(ZinniaRecognizer r) : r_(std::move(r)) {}

    std::vector<std::string> recognise(const std::vector<Stroke> &strokes,
                                       int size, size_t max) const override {
        std::vector<std::string> out;
        if (strokes.empty() || size <= 0 || max == 0) {
            return out;
        }
        ZinniaCharacter c(zinnia_character_new());
        zinnia_character_set_width(c.get(), static_cast<size_t>(size));
        zinnia_character_set_height(c.get(), static_cast<size_t>(size));
        size_t id = 0;
        for (const Stroke &s : strokes) {
            if (s.empty()) {
                continue;
            }
            for (const StrokePoint &p : s) {
                zinnia_character_add(c.get(), id, p.x, p.y);
            }
            ++id;
        }
        if (id == 0) {
            return out;
        }
        ZinniaResult result(
            zinnia_recognizer_classify(r_.get(), c.get(), max + kSpare));
        if (!result) {
            return out;
        }
        size_t n = zinnia_result_size(result.get());
        for (size_t i = 0; i < n && out.size() < max; ++i) {
            const char *v = zinnia_result_value(result.get(), i);
            std::string euc = offerable_candidate(v != nullptr ? v : "");
            if (!euc.empty()) {
                out.push_back(std::move(euc));
            }
        }
        return out;
    }

private:
    ZinniaRecognizer r_;
};

} // namespace

bool handwriting_model_present() {
    return handwriting_model != nullptr && access(handwriting_model, R_OK) == 0;
}

std::unique_ptr<Recogniser> open_zinnia_recogniser(const char *model,
                                                   std::string *error) {
    ZinniaRecognizer r(zinnia_recognizer_new());
    if (!r) {
        *error = "zinnia: no recognizer";
        return nullptr;
    }
    // Zinnia maps the file: a few milliseconds (bench/bushu_handwriting).
    if (model == nullptr || !zinnia_recognizer_open(r.get(), model)) {
        const char *why = zinnia_recognizer_strerror(r.get());
        *error = std::string(model != nullptr ? model : "(no model)") + ": " +
                 (why != nullptr && why[0] != '\0' ? why : "cannot open");
        return nullptr;
    }
    return std::make_unique<ZinniaRecogniser>(std::move(r));
}

std::string offerable_candidate(std::string_view utf8) {
    long cp = single_code_point(utf8);
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) ||
        (cp >= 0x2E80 && cp <= 0x2FDF)) {
        return "";
    }
    std::optional<std::string> euc = utf8_to_euc(utf8);
    return euc ? *euc : "";
}

} // namespace kuv::bushu
