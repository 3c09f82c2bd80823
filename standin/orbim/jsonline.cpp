#include "standin/orbim/jsonline.h"

#include <time.h>

#include <cstdio>

namespace kuv::standin::orbim {

JsonLine::JsonLine(std::string_view ev) : text_(1, '{') {
    str("ev", ev);
    num("t", now_us());
}

void JsonLine::key(std::string_view k) {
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

JsonLine &JsonLine::str(std::string_view k, std::string_view v) {
    key(k);
    text_ += '"';
    for (unsigned char c : v) {
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            text_ += esc;
        } else {
            text_ += static_cast<char>(c);
        }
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
