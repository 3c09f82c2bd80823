// A key file: read its bindings, write it as a customisation, read that,
// and so on. Every comment of the file (a style line excepted) comes out of
// the first write with all its bytes and in its order, and within a few
// rounds what is read and written no longer changes. (Not at once: a
// binding the writer appends keeps its keys as held, and only a later
// rewrite of its line leaves out those the table cannot write.) Run with
// -close_fd_mask=2: unknown keywords complain on standard error.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/files/fepkey.h"
#include "envutil/files/keysym_map.h"
#include "envutil/files/line_reader.h"

using namespace kuv;
using namespace kuv::env;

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
    std::string w = fepkey_custom_merge(in, "fepkey.kuv7");
    check_comments_kept(in, w);
    for (int round = 0;; ++round) {
        std::string read = bindings();
        fepkey_parse_bindings(nullptr, w);
        std::string next = fepkey_custom_merge(w, "fepkey.kuv7");
        if (next == w && bindings() == read) {
            break;
        }
        if (round == 4) {
            check_same("writes after 5 rounds", w, next);
            check_same("bindings after 5 rounds", read, bindings());
        }
        w = std::move(next);
    }
    return 0;
}
