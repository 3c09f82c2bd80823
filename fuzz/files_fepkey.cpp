// A key file: read its bindings, write it as a customisation, read that,
// and so on. From the second write on, what is read and written no longer
// changes; every comment of the file (a style line excepted) comes out with
// all its bytes and in its order. (Run with -close_fd_mask=2: unknown
// keywords complain on standard error.)
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/files/fepkey.h"
#include "envutil/files/keysym_map.h"
#include "envutil/files/linereader.h"

namespace {

// Keys with modifiers, two names for one code, KP_Enter among the ASCII.
const char kTable[] =
    "Henkan_Mode 0x80\nMuhenkan 0x81\nShift|Henkan_Mode 0xC0\n"
    "Ctrl|Shift|Left 0x160\nLeft 0xA2\nKP_Left 0xA2\n"
    "F1 0x90\nKP_Enter 13\nShift|space 0xF0\n";

std::string bindings() {
    std::string s;
    for (int f = 0; f < kFuncCount; ++f) {
        s += keylist[f] + "\n";
    }
    return s;
}

// Every comment line of in, continuation pieces included, in out in order.
void check_comments_kept(std::string_view in, std::string_view out) {
    EnvPieceReader rd(in);
    std::string_view text, raw;
    std::size_t at = 0;
    bool in_line = false, comment = false;
    while (rd.next(text, raw)) {
        if (!in_line) {
            auto w = env_split<1>(text);
            comment =
                w.count == 1 && w[0][0] == ';' && text.substr(0, 6) != ";Style";
        }
        in_line = !rd.line_ended();
        if (!comment) {
            continue;
        }
        std::size_t found = out.find(raw, at);
        if (found == std::string_view::npos) {
            fprintf(stderr, "comment lost: [%.*s]\n",
                    static_cast<int>(raw.size()), raw.data());
            abort();
        }
        at = found + raw.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool loaded = keymap_load_for_testing(kTable) > 0;
    if (!loaded) {
        abort();
    }
    std::string in(reinterpret_cast<const char *>(data), size);
    KeyModel m;
    fepkey_detect_style(m, in);
    fepkey_parse_bindings(&m, in);
    std::string w1 = fepkey_custom_merge(in, "fepkey.kuv7");
    check_comments_kept(in, w1);
    fepkey_parse_bindings(nullptr, w1);
    std::string w2 = fepkey_custom_merge(w1, "fepkey.kuv7");
    std::string b2 = bindings();
    fepkey_parse_bindings(nullptr, w2);
    check_same("bindings", b2, bindings());
    check_same("writes", w2, fepkey_custom_merge(w2, "fepkey.kuv7"));
    return 0;
}
