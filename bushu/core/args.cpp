/*
 * Fills the four globals from argv in one pass; an option not given leaves its default, and a
 * value is a pointer into argv, not a copy.
 */
#include "bushu/core/args.h"

#include <string.h>

namespace kuv::bushu {

const char *kotod_name = nullptr;
const char *bushu_dic_name = "bushu/bushu.dic";
const char *bushu_fzk_name = "bushu/bushu.fzk";
const char *display_name = nullptr;

ArgsResult bushu_scan_args(int argc, char **argv) {
    struct Valued {
        const char *option;
        const char **value;
    };
    const Valued valued[] = {
        {"-D", &kotod_name},
        {"-b", &bushu_dic_name},
        {"-f", &bushu_fzk_name},
        {"--display", &display_name},
    };
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Ends the scan at once, so in "-v -x" the unknown -x is no error.
        if (strcmp(a, "-v") == 0) {
            return ArgsResult::Version;
        }
        const Valued *match = nullptr;
        for (const Valued &v : valued) {
            if (strcmp(a, v.option) == 0) {
                match = &v;
            }
        }
        if (match != nullptr) {
            // "-b -f x" is an option error, not a dictionary named "-f".
            if (i + 1 >= argc || argv[i + 1][0] == '-') {
                return ArgsResult::OptionError;
            }
            *match->value = argv[++i];
        } else if (a[0] == '-') {
            return ArgsResult::OptionError;
        }
    }
    return ArgsResult::Run;
}

} // namespace kuv::bushu
