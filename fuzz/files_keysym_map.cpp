// keysym_map: read, write the declarations back as a table, read again: the
// same declarations, the same names of every code, the same text. Every
// declared name is found again with its own code. (Run with
// -close_fd_mask=2: every bad line complains on standard error.)
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/files/keysym_map.h"

using namespace kuv;
using namespace kuv::env;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    KeyCodeTable a;
    if (a.load(in, "fuzz") < 0) {
        return 0;
    }
    std::string text = a.text();
    KeyCodeTable b;
    if (b.load(text, "fuzz") != static_cast<int>(a.declared().size())) {
        fprintf(stderr, "declarations lost on rereading\n");
        abort();
    }
    check_same("text", text, b.text());
    for (int c = 0; c < kKeyCodes; ++c) {
        if (a.names(c) != b.names(c)) {
            check_same("names of " + std::to_string(c), a.names(c), b.names(c));
        }
    }
    for (const DeclaredKey &k : b.declared()) {
        if (k.code < 0 || k.code >= kKeyCodes || b.lookup(k.name) != k.code) {
            fprintf(stderr, "%s does not give %d\n", k.name.c_str(), k.code);
            abort();
        }
    }
    return 0;
}
