#pragma once

// The three-line header that every settings file written by this utility
// begins with: ";;", ";; <name> : created by envutil ", ";;".

#include <stdio.h>

#include <string>
#include <string_view>

namespace kuv::env {

// Writes the header to a stream.
void x_envfile_output_head(FILE *fp, const char *name);
// The same appended to out, for the writers, which build the whole file
// before it replaces the old one.
void x_envfile_output_head(std::string &out, std::string_view name);

} // namespace kuv::env
