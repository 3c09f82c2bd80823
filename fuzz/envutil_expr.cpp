// Path expressions: neither helper may write past the room it is given, and a
// path without "@" that normalizes comes back unchanged from expand_expr.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "envutil/core/locations.h"

using namespace kuv;
using namespace kuv::env;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        unsetenv("KUV7_ROOT");
        set_default_dirs();
        set_user_dirs("taro", "/home/taro");
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the room, the rest is the text.
    size_t room = 1 + data[0] % 64 * 16;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));

    for (auto fn : {static_cast<int (*)(char *, size_t)>(expand_expr),
                    static_cast<int (*)(char *, size_t)>(normalize_expr)}) {
        std::vector<char> buf(room + 1, '\x7f');
        size_t n = std::min(text.size(), room - 1);
        memcpy(buf.data(), text.data(), n);
        buf[n] = '\0';
        if (fn(buf.data(), room) == 0) {
            if (strnlen(buf.data(), room) >= room || buf[room] != '\x7f') {
                abort();
            }
        }
    }

    if (text.find('@') == std::string::npos) {
        std::string expr = text;
        if (normalize_expr(expr) == 0) {
            std::string back = expr;
            if (expand_expr(back) != 0 || back != text) {
                abort();
            }
        }
    }
    return 0;
}
