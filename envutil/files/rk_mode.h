#pragma once

// The romaji mode file. It belongs to the front ends; the utility copies a
// style's mode file from the library and reads one thing from it: the first
// line that holds "KANAMAP" names the table in use, from there up to the
// next blank or line end.

#include <string>
#include <string_view>

namespace kuv::env {

struct EnvUtilRecord;

// Without files: the table a mode file names; empty when none.
std::string mode_table_name(std::string_view bytes);

// Without files: the mode file with, in every line that holds table, its
// first occurrence replaced by replacement.
std::string mode_replace_table(std::string_view source, std::string_view table,
                               std::string_view replacement);

// Shows on the romaji page the style that dir + name names: the ready-made
// style for a library file, a customisation when the user's romaji
// directory holds the style's table file. -1, with nothing shown, when the
// file cannot be read or names no style.
int x_md_openfile(EnvUtilRecord *r, const char *dir, const char *name);

// Writes dir + name as the chosen style's mode file, copied from the
// library; with table, the style's table reference becomes dir + table. A
// ready-made style's table file in dir is removed afterwards, so that the
// style is not taken for a customisation later; a customisation's is kept,
// since it is the user's table. -1 when the style has no mode file, the
// library's cannot be read, or the file cannot be written.
int x_md_savefile(EnvUtilRecord *r, const char *dir, const char *name,
                  const char *table);

} // namespace kuv::env
