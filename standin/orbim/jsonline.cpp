#include "standin/orbim/jsonline.h"

#include <time.h>

#include <cstdio>

namespace kuv::standin::orbim {

JsonLine::JsonLine(std::string_view ev) : text_(1, '{') {
    str("ev", ev);
    num("t", now_us());
}

void JsonLine::key(std::string_view k) {
    // Longer than the opening brace means a member is already there, so a comma is due. The key is
    // written unescaped and must need no escaping.
    if (text_.size() > 1) {
        text_ += ',';
    }
    text_ += '"';
    text_.append(k);
    text_ += "\":";
}

JsonLine &JsonLine::num(std::string_view k, long long v) {
    key(k);
    text_ += std::to_string(v);
    return *this;
}

JsonLine &JsonLine::flag(std::string_view k, bool v) {
    key(k);
    text_ += v ? "true" : "false";
    return *this;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of v (no
// overlongs, no surrogates, nothing past U+10FFFF), or 0.
size_t utf8_sequence(std::string_view v) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(v[i]); };
    unsigned char c = byte(0);
    size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (c > 0xf4 || n == 0 || v.size() < n) {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
    }
    unsigned char c1 = byte(1);
    if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) ||
        (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90)) {
        return 0;
    }
    return n;
}

} // namespace

JsonLine &JsonLine::str(std::string_view k, std::string_view v) {
    key(k);
    text_ += '"';
    while (!v.empty()) {
        auto c = static_cast<unsigned char>(v[0]);
        size_t n = c >= 0x80 ? utf8_sequence(v) : 1;
        if (n > 1) {
            // Text is written as the UTF-8 it is, for any JSON reader.
            text_.append(v.substr(0, n));
        } else if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Control codes, and bytes that are no UTF-8, as the code point
            // of their value: the line stays valid JSON whatever a peer wrote.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            text_ += esc;
            n = 1;
        } else {
            text_ += static_cast<char>(c);
        }
        v.remove_prefix(n);
    }
    text_ += '"';
    return *this;
}

JsonLine &JsonLine::nums(std::string_view k, std::span<const long> v) {
    key(k);
    text_ += '[';
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) {
            text_ += ',';
        }
        text_ += std::to_string(v[i]);
    }
    text_ += ']';
    return *this;
}

JsonLine &JsonLine::hex(std::string_view k, std::span<const unsigned char> v) {
    static const char digits[] = "0123456789abcdef";
    key(k);
    text_ += '"';
    for (unsigned char c : v) {
        text_ += digits[c >> 4];
        text_ += digits[c & 15];
    }
    text_ += '"';
    return *this;
}

int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace kuv::standin::orbim
