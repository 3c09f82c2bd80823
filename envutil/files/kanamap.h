#pragma once

// The KANAMAP romaji-kana table file: EUC-JP text read in pieces of at most
// 1023 bytes. A piece is ignored when empty, a comment when it begins with
// ";" (a header naming a style's table marks a customisation based on that
// style), a variable definition or a template when it holds "(", the
// special double-consonant line when its words are "tch", x, "ch" (or in
// capitals), and otherwise a table entry: romaji and kana, the first two
// words. Templates expand the single-letter variables they name into a
// cross product of at most 50 candidates. The table holds at most 512
// entries; an entry line that finds it full ends the read.
//
// The writer writes the table, the tch line and an empty line after the
// header, then copies from the file that was read only what the table does
// not regenerate: definitions and the lines with "(" that are no plain
// single-letter template.

#include <string>
#include <string_view>

#include "envutil/files/romaji_styles.h"

namespace kuv::env {

struct EnvUtilRecord;

// At most this many candidates come from one template line; a candidate
// whose romaji is longer than kTemplateRomajiMax bytes adds nothing.
inline constexpr std::size_t kTemplateCandidates = 50;
inline constexpr std::size_t kTemplateRomajiMax = 3;

struct KanamapRead {
    RkTable table;
    std::string tch_line; // with its line end, as read
    int detected = -1;    // rklist entry of the last marker comment, or -1
};

// Without files: the table a file's bytes hold; markers only with detect.
KanamapRead kanamap_parse(std::string_view bytes, bool detect);

// Without files: the file written for a table, its tch line and a header
// naming header_name, copying from source.
std::string kanamap_merge(const RkTable &table, std::string_view tch_line,
                          std::string_view header_name,
                          std::string_view source);

// Reads dir + name into rkhyo and rk_tch_line and makes it the file last
// read. With detect non-zero, a marker comment shows the customisation it
// names on the romaji page. style is not used. -1, with nothing changed,
// when the file cannot be read or is a directory.
int x_fihs_openfile(EnvUtilRecord *r, const char *dir, const char *name,
                    int style, int detect);

// Writes rkhyo as dir + name; with out, the new file stays where it was
// made, as dir + "KANAMAP." and six characters, and its path goes to *out.
// The header names the table of the base-style text's style when there is
// one, else name. -1 when the file that was read exists but cannot be
// read, or the file cannot be written.
int x_fihs_savefile(EnvUtilRecord *r, const char *dir, const char *name,
                    std::string *out);

} // namespace kuv::env
