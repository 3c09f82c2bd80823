#pragma once

// The radical tool's command line.

namespace kuv::bushu {

// From -D: the conversion server's name; null until given.
extern const char *kotod_name;
// From -b and -f: the radical dictionary and its attached-word file, names on
// the server's side.
extern const char *bushu_dic_name;
extern const char *bushu_fzk_name;
// From --display; null for the default display.
extern const char *display_name;

enum class ArgsResult {
    Run,
    Version,     // -v: print the banner and exit 0
    OptionError, // "option error\n", exit 1
};

// Examines the arguments from the first to the last; an option that takes a
// value takes the next argument, which must exist and not begin with '-'.
// Other arguments that begin with '-' are errors, the rest are ignored.
ArgsResult bushu_scan_args(int argc, char **argv);

} // namespace kuv::bushu
