// feprc: read, write, read again, as for kuvenvrc.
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

// First words that mark a line as one the merge may rewrite or drop; a line that starts with any
// other word counts as foreign.
const char *const kWords[] = {
    "setconvenv",       "setmaxchg",       "setmaxbunsetsu",
    "setmaxhistory",    "setfepkey",       "setrkfile",
    "excellent_delete", "simple_delete",   "not_send_ascii_char",
    "send_ascii_char",  "henkan_on_kuten", "henkan_off_kuten"};

bool owned(std::string_view text) {
    if (is_old_header(text)) {
        return true;
    }
    // Only the first word decides, and it must match whole: "setmaxchg 10" is owned, "setmaxchg2
    // 10" is foreign, and so is a line with no word.
    auto tk = env_split<1>(text);
    for (const char *w : kWords) {
        if (tk.count == 1 && tk[0] == w) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    EnvUtilRecord a;
    feprc_parse(&a, in, kFeprcKankyo | kFeprcKuten);
    std::string first = feprc_merge(&a, in, "feprc");
    check_foreign_lines_kept(in, first, owned);

    EnvUtilRecord b;
    feprc_parse(&b, first, kFeprcKankyo | kFeprcKuten);
    // Merging into empty text leaves the two records as the only differing input, so a mismatch
    // means a setting changed between the first write and its rereading.
    check_same("models", feprc_merge(&a, "", "feprc"),
               feprc_merge(&b, "", "feprc"));
    check_same("writes", first, feprc_merge(&b, first, "feprc"));
    return 0;
}
