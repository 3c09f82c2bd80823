/*
 * Formats EUC-JP text, converts it to the caller's output code and writes it to standard output.
 * The banner sends its lines one by one through the centring helper, which prints through the same
 * formatter, so one code governs them all.
 */
#include "common/base/banner.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "common/base/kuv_code.h"

namespace kuv {

namespace {

constexpr size_t line_size = 1024;
constexpr int banner_width = 60;

void print_centred(int code, const char *line) {
    int len = static_cast<int>(strlen(line));
    int pad = (banner_width - len) / 2;
    // A line of 59 bytes or more leaves no positive padding, so one space is the floor; 26 bytes
    // get (60 - 26) / 2 = 17.
    if (pad < 1) {
        pad = 1;
    }
    kuv_printf(code, "%*s%s\n", pad, "", line);
}

} // namespace

int kuv_printf(int code, const char *format, ...) {
    char text[line_size];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) {
        return 0;
    }
    // vsnprintf returns the untruncated length, so the buffer is measured instead: a 2000-byte
    // result counts as 1023.
    size_t len = strnlen(text, sizeof text - 1);
    char out[line_size] = {};
    size_t outlen;
    if (code == KUV_OUT_JIS) {
        outlen =
            eujis_to_jis8(out, sizeof out - 1, text, static_cast<int>(len));
    } else if (code == KUV_OUT_SJIS) {
        outlen =
            eujis_to_sjis(out, sizeof out - 1, text, static_cast<int>(len));
    } else {
        memcpy(out, text, len);
        outlen = len;
    }
    return static_cast<int>(fwrite(out, 1, outlen, stdout));
}

void kuv_version_print(int code, const char *path, int major, int minor) {
    const char *name = "";
    // A null or empty path, or one ending in a slash, gives just "(Kuv7)".
    if (path != nullptr && *path != '\0') {
        const char *slash = strrchr(path, '/');
        name = slash != nullptr ? slash + 1 : path;
    }
    char line[line_size];
    print_centred(code, " ");
    snprintf(line, sizeof line, "%s(Kuv7)", name);
    print_centred(code, line);
    snprintf(line, sizeof line, "Version %d.%02d 2003/12/1", major, minor);
    print_centred(code, line);

    print_centred(code, " ");
    print_centred(code, "Kuv7 Japanese Input Method");
    print_centred(code, "by the Kuv7 Project");
    print_centred(code, " ");
}

} // namespace kuv
