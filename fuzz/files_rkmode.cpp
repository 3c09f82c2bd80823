// The romaji mode file: the table name it holds, and the rewrite that
// points the name elsewhere.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/files/rk_mode.h"

using namespace kuv;
using namespace kuv::env;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    std::string name = mode_table_name(in);
    if (!name.empty() && (name.rfind("KANAMAP", 0) != 0 ||
                          name.find_first_of(" \t\n") != std::string::npos)) {
        abort();
    }
    check_same("same name", in, mode_replace_table(in, name, name));
    std::string moved = mode_replace_table(in, "KANAMAP.atok", "/tmp/d/K.1");
    if (in.find("KANAMAP.atok") == std::string::npos) {
        check_same("nothing to replace", in, moved);
    }
    return 0;
}
