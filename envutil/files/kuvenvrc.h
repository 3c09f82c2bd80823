#pragma once

// kuvenvrc, the conversion environment file: its reader and its
// copy-through writer over the conversion, input and display, learning and
// dictionary page models.

#include <string>
#include <string_view>

namespace kuv::env {

struct EnvUtilRecord;

// The file last read by x_fi_wr_openfile; the writer merges from it.
extern std::string current_kuvenvrc_path;

// Reads dir + name into the models. -1 when the file cannot
// be opened or read, or is a directory; the models are then untouched.
int x_fi_wr_openfile(EnvUtilRecord *r, const char *dir, const char *name);

// Writes dir + name from the models, keeping every line of the merge source
// it does not own. 0, or -1 with the old file as it was.
int x_fi_wr_savefile(EnvUtilRecord *r, const char *dir, const char *name);

// The two halves without files or widgets: reset and fill the models from
// the bytes of a file, and make the bytes of a new file named name from a
// merge source and the models.
void kuvenvrc_parse(EnvUtilRecord *r, std::string_view bytes);
std::string kuvenvrc_merge(EnvUtilRecord *r, std::string_view source,
                           std::string_view name);

// True when the writer replaces (or drops) a line with this text instead of
// copying it.
bool kuvenvrc_owns(std::string_view text);

// Reset of a page to the installed defaults: the page's values from a
// default kuvenvrc (after the page model was set to its construction values).
void kuvenvrc_defaults_henkan(EnvUtilRecord *r, std::string_view bytes);
void kuvenvrc_defaults_nyuryoku(EnvUtilRecord *r, std::string_view bytes);
void kuvenvrc_defaults_gakusyu(EnvUtilRecord *r, std::string_view bytes);
// The dictionary page's: setdic rows appended to the list, the attached-word
// file and the creation word.
void kuvenvrc_defaults_jisho(EnvUtilRecord *r, std::string_view bytes);

// The part-of-speech names of unuse_hinsi, in EUC-JP.
inline constexpr const char *kHinsiTankan =
    "\xc3\xb1\xb4\xc1\xbb\xfa";                                 // 単漢字
inline constexpr const char *kHinsiJinmei = "\xbf\xcd\xcc\xbe"; // 人名

} // namespace kuv::env
