// orbimrc: read, write, read again, as for kuvenvrc; and the reset's reading.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/feprc.h"
#include "envutil/files/line_reader.h"

using namespace kuv;
using namespace kuv::env;

namespace {

bool owned(std::string_view text) {
    auto tk = env_split<1>(text);
    // The count is tested before tk[0] is read, so a line with no word is foreign unless it is an
    // old header; a longer word such as "setlayout2" is foreign too.
    return is_old_header(text) ||
           (tk.count == 1 && (tk[0] == "setposition" || tk[0] == "setlayout"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    EnvUtilRecord a;
    orbimrc_parse(&a, in);
    std::string first = orbimrc_merge(&a, in, "orbimrc");
    check_foreign_lines_kept(in, first, owned);

    EnvUtilRecord b;
    orbimrc_parse(&b, first);
    check_same("models", orbimrc_merge(&a, "", "orbimrc"),
               orbimrc_merge(&b, "", "orbimrc"));
    check_same("writes", first, orbimrc_merge(&b, first, "orbimrc"));
    // This comes last because it can change b, and the comparisons above need b just as it was
    // parsed from the first write.
    orbimrc_defaults_nyuryoku(&b, in);
    return 0;
}
