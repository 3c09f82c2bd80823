// What another X client can put into a property that the stand-in orbim
// reads and logs: the first byte picks the format and whether the property
// is the radical tool's answer, the rest is the data. Whatever it is, the log
// gets one line of JSON in UTF-8: no control byte, no quote or backslash
// unescaped.
#include <iconv.h>
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin/orbim/props.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const int formats[] = {8, 16, 32, 0};
    int format = formats[data[0] & 3];
    const char *name = (data[0] & 4) ? kuv::standin::orbim::kBushuAnswer
                                     : "_ENV_PROP_FIKUV_ja_JP";
    const uint8_t *rest = data + 1;
    size_t bytes = size - 1;
    // Xlib's buffers: n items of the format's C type, suitably aligned.
    size_t width = format == 32 ? sizeof(long) : format == 16 ? 2 : 1;
    unsigned long n = bytes / width;
    std::vector<long> aligned((bytes + sizeof(long) - 1) / sizeof(long) + 1);
    std::memcpy(aligned.data(), rest, bytes);

    kuv::standin::orbim::JsonLine line("prop");
    line.str("name", name);
    kuv::standin::orbim::describe_property_data(
        line, name, format,
        reinterpret_cast<const unsigned char *>(aligned.data()), n);
    std::string out = line.finish();
    bool in_string = false;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x20 || c == 0x7F) {
            __builtin_trap();
        }
        if (c == '\\') {
            ++i; // an escape takes the next byte with it
        } else if (c == '"') {
            in_string = !in_string;
        }
    }
    if (in_string || out.back() != '\n' || out[out.size() - 2] != '}') {
        __builtin_trap();
    }
    // glibc's decoder refuses what is no UTF-8 (cut, overlong, surrogates).
    static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> wide(out.size() * 4);
    char *in = out.data(), *to = wide.data();
    size_t in_left = out.size(), to_left = wide.size();
    if (iconv(cd, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) {
        __builtin_trap();
    }
    return 0;
}
