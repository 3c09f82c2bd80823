#pragma once

// feprc and orbimrc, the front-end settings files: readers and copy-through
// writers over the environment page model (and the full-stop setting of the
// conversion page) and the candidate-list settings of the input and display
// page.

#include <string>
#include <string_view>

namespace kuv::env {

struct EnvUtilRecord;

// The files last read (set by every read, also one that then fails).
extern std::string current_feprc_path;
extern std::string current_orbimrc_path;

int x_fr_openfile(EnvUtilRecord *r, const char *dir, const char *name);
int x_fr_savefile(EnvUtilRecord *r, const char *dir, const char *name);
int x_xr_openfile(EnvUtilRecord *r, const char *dir, const char *name);
int x_xr_savefile(EnvUtilRecord *r, const char *dir, const char *name);

// The key-file and romaji-directory path expressions that feprc names.
void kankyo_set_fepkey_expr(EnvUtilRecord *r, const char *expr);
void kankyo_set_rkdir_expr(EnvUtilRecord *r, const char *expr);

// Without files or widgets. What a feprc fills: the environment page model,
// the full-stop setting of the conversion page, or both (a read); the reset
// of each page takes its own part and sets it to the defaults first.
enum FeprcPart : unsigned { kFeprcKankyo = 1, kFeprcKuten = 2 };
void feprc_parse(EnvUtilRecord *r, std::string_view bytes, unsigned parts);
std::string feprc_merge(EnvUtilRecord *r, std::string_view source,
                        std::string_view name);
void orbimrc_parse(EnvUtilRecord *r, std::string_view bytes);
std::string orbimrc_merge(EnvUtilRecord *r, std::string_view source,
                          std::string_view name);
// The candidate-list settings of a default orbimrc, for the reset of the
// input and display page: every setposition and setlayout line, a missing
// value included.
void orbimrc_defaults_nyuryoku(EnvUtilRecord *r, std::string_view bytes);

} // namespace kuv::env
