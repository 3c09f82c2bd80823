#pragma once

// The romaji part of the link with orbim: the style code it is told, the
// customised style handed over in the romaji property, and its style
// announcements (codes 70-76). The styles and their codes are
// envutil/files/romaji_styles.h.

typedef struct _XDisplay Display; // as Xlib declares it

namespace kuv::env {

struct EnvUtilRecord;

// Sends the code of a style id (77 for ids outside 0-6).
int rk_to_orbim(Display *display, int style_id);

// Puts a customised style into the romaji property and sends 78: the mode
// and table paths separated by a blank, or with mode_path NULL the user's
// own mode file. base_id is not used.
int rk_custom_to_orbim(Display *display, int base_id, const char *mode_path,
                       const char *table_path);

// Tells orbim the style of the romaji page: a customisation with its files
// (see rk_custom_to_orbim) and then the style's code. Both paths NULL for
// what Apply wrote.
int x_fi_rk_end(EnvUtilRecord *r, const char *mode_path,
                const char *table_path);

// A style announced by orbim (70, 72-76: styles 0-5) is shown on the romaji
// page, as a customisation when the user's romaji directory holds its
// table file, and kept for Cancel; 71 shows nothing and keeps the code of
// the style the page shows.
int orbim_to_rk(Display *display, EnvUtilRecord *r, int code);

} // namespace kuv::env
