#include "common/base/euc_utf8.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>

#include <algorithm>

namespace kuv {

namespace {

enum class Bad { fail, replace };

// Bytes to step over at a UTF-8 sequence iconv refused: the whole character
// when it is well-formed (so that one character gets one mark), else one.
size_t utf8_skip(const char *p, size_t left) {
    auto b = static_cast<unsigned char>(*p);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
    if (n > left) {
        return 1;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

// A well-formed EUC character that EUC-JP does not define (row 13 of the
// NEC extensions, say) is stepped over whole, so that it shows as one mark.
size_t euc_skip(const char *p, size_t left) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
    auto gr = [&](size_t i) {
        return i < left && at(i) >= 0xA1 && at(i) <= 0xFE;
    };
    if (at(0) == 0x8F) {
        return gr(1) && gr(2) ? 3 : 1;
    }
    if (at(0) == 0x8E || (at(0) >= 0xA1 && at(0) <= 0xFE)) {
        return gr(1) ? 2 : 1;
    }
    return 1;
}

// Runs the whole input through cd. At a sequence it cannot convert it either
// gives up or writes the replacement and steps over what skip says.
std::optional<std::string> convert(IconvHandle &cd, std::string_view in,
                                   Bad bad, std::string_view replacement,
                                   size_t (*skip)(const char *, size_t)) {
    if (!cd.ok()) {
        return std::nullopt;
    }
    cd.reset();
    std::string out(in.size() * 3 / 2 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    size_t used = 0;
    auto call = [&](bool flush) {
        char *dst = out.data() + used;
        size_t dst_left = out.size() - used;
        size_t r = flush ? iconv(cd.get(), nullptr, nullptr, &dst, &dst_left)
                         : iconv(cd.get(), &src, &src_left, &dst, &dst_left);
        int err = r == static_cast<size_t>(-1) ? errno : 0;
        used = out.size() - dst_left;
        return err;
    };
    while (src_left > 0) {
        int err = call(false);
        if (err == 0) {
            break;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if ((err != EILSEQ && err != EINVAL) || bad == Bad::fail) {
            return std::nullopt;
        }
        out.resize(used);
        out.append(replacement);
        used = out.size();
        out.resize(used + src_left * 3 / 2 + 16);
        size_t n = skip(src, src_left);
        src += n;
        src_left -= n;
        cd.reset();
    }
    int err;
    while ((err = call(true)) == E2BIG) {
        out.resize(out.size() * 2);
    }
    if (err != 0) {
        return std::nullopt;
    }
    out.resize(used);
    return out;
}

// Input methods and fonts of other systems give a few JIS X 0208 symbols as
// their Microsoft code points, which EUC-JP does not know (or, for the
// fullwidth tilde, knows only as a JIS X 0212 character): the wave dash,
// the double vertical line, the minus sign and the cent, pound and not
// signs. They are taken as the JIS X 0208 characters the user means.
std::string jis_symbols(std::string_view utf8) {
    struct Variant {
        std::string_view from, to;
    };
    static constexpr Variant variants[] = {
        {"\uFF5E", "\u301C"}, {"\u2225", "\u2016"}, {"\uFF0D", "\u2212"},
        {"\uFFE0", "\u00A2"}, {"\uFFE1", "\u00A3"}, {"\uFFE2", "\u00AC"},
    };
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        bool replaced = false;
        if (static_cast<unsigned char>(utf8[i]) >= 0xE2) {
            for (const Variant &v : variants) {
                if (utf8.substr(i, v.from.size()) == v.from) {
                    out.append(v.to);
                    i += v.from.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.push_back(utf8[i++]);
        }
    }
    return out;
}

// One per thread: a conversion keeps its state in the handle.
IconvHandle &euc_to_utf8_cd() {
    thread_local IconvHandle cd("UTF-8", "EUC-JP");
    return cd;
}

IconvHandle &utf8_to_euc_cd() {
    thread_local IconvHandle cd("EUC-JP", "UTF-8");
    return cd;
}

} // namespace

IconvHandle::IconvHandle(const char *to, const char *from)
    : cd_(iconv_open(to, from)) {}

IconvHandle::~IconvHandle() {
    if (ok()) {
        iconv_close(cd_);
    }
}

void IconvHandle::reset() {
    if (ok()) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
}

std::optional<std::string> euc_to_utf8(std::string_view euc) {
    return convert(euc_to_utf8_cd(), euc, Bad::fail, {}, euc_skip);
}

std::optional<std::string> utf8_to_euc(std::string_view utf8) {
    return convert(utf8_to_euc_cd(), jis_symbols(utf8), Bad::fail, {},
                   utf8_skip);
}

std::string euc_to_utf8_lossy(std::string_view euc) {
    // ASCII is the same bytes in both: most paths and numbers of the
    // settings files.
    if (std::all_of(euc.begin(), euc.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) {
        return std::string(euc);
    }
    return convert(euc_to_utf8_cd(), euc, Bad::replace, "\xEF\xBF\xBD",
                   euc_skip)
        .value_or(std::string());
}

std::string utf8_to_euc_lossy(std::string_view utf8) {
    return convert(utf8_to_euc_cd(), jis_symbols(utf8), Bad::replace,
                   "\xA2\xAE", utf8_skip)
        .value_or(std::string());
}

std::string euc_strerror(int err) {
    const char *set = nl_langinfo(CODESET);
    std::string text = strerror(err);
    if (strcmp(set, "EUC-JP") == 0) {
        return text;
    }
    if (strcmp(set, "UTF-8") == 0) {
        if (std::optional<std::string> euc = utf8_to_euc(text)) {
            return *euc;
        }
    }
    // Words we cannot carry over: the C locale's, which are ASCII.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    text = c != static_cast<locale_t>(0) ? strerror_l(err, c) : "error";
    if (c != static_cast<locale_t>(0)) {
        freelocale(c);
    }
    return text;
}

} // namespace kuv
