/*
 * Remembers the help file's name at load time, so that a later open can report it with the topic
 * on standard error.
 */
#include "envutil/ui/help.h"

#include <stdio.h>

#include <string>

namespace {

std::string help_file;

} // namespace

int envutil_help_load(const char *name) {
    help_file = name != nullptr ? name : "";
    return 0;
}

int envutil_help_open(const char *topic) {
    fprintf(stderr, "kuvenvutil: no help viewer yet for %s (topic %s)\n",
            help_file.empty() ? "(no help file)" : help_file.c_str(), topic);
    return -1;
}
