#pragma once

// Key bindings: the ready-made key styles, the binding of each function of
// funclist.h that the customize dialog edits, the key file fepkey with its
// readers and writers, and the binding payload that goes to orbim.
//
// A key file is EUC-JP text of binding lines (a function keyword and up to
// ten keys) and comments (";"). A comment whose first word begins with
// ";Style" names the style file the key file was made from, followed by
// "＋変更" when the user changed bindings of it.
//
// The labels of the tables and of the key page model are UTF-8, as GTK shows
// them; everything read from or written to a file is EUC-JP.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "envutil/core/models.h"
#include "envutil/files/funclist.h"

namespace kuv::env {

struct EnvUtilRecord;

// The key styles: id, file of the style's key file (none for the user
// customisation and the end), label.
struct KeyStyle {
    int id;
    const char *file;
    const char *label;
};
inline constexpr int kKeyStyles = 7;
extern const KeyStyle fepkeylist[kKeyStyles];
// Id of the user customisation: the fifth radio button.
inline constexpr int kCustomStyle = 5;

// The code that tells orbim a style id: 50 for the default key file, 55, 49,
// 61, 64 for the four ready-made styles, 51 for everything else.
int key_style_code(int id);

// The binding of each function, in funclist order: keys in their shown form
// separated by blanks; empty for an unbound function. Only the first 147
// fields are used.
inline constexpr int kKeylistSize = 512;
using KeyBindings = std::array<std::string, kKeylistSize>;
extern KeyBindings keylist;
// The bindings as the customize dialog last confirmed them.
extern KeyBindings accepted_keylist;
// 1 once the customize dialog was confirmed (or an import filled keylist).
extern int key_custom_accepted;

// The key file last read; the customisation writer copies from it.
extern std::string current_fepkey_path;
// The style id orbim last announced (0 at start).
extern int select_style;

// Detects the style of the key file dir + name (or, when it is missing, the
// key file beside the feprc in force) into the key page model. 0, or -1
// when it cannot be opened or is a directory.
int x_fk_openfile(EnvUtilRecord *r, const char *dir, const char *name);
// Fills keylist from a key file; with detect also detects its style and
// takes its label as the base-style text. With own_file (the customise
// dialog looking for the customisation in force), a name in the user's
// directory or the system defaults counts up to its first ".": there the
// customisation is fepkey whatever style it came from. Every other reader
// reads the file it names. 0 or -1.
int x_fk_custom_readfile(EnvUtilRecord *r, const char *dir, const char *name,
                         int detect, bool own_file = false);
// Writes dir + name as a copy of the chosen ready-made style's file.
int x_fi_fk_savefile(EnvUtilRecord *r, const char *dir, const char *name);
// Writes dir + name as the user customisation of keylist over the key file
// last read.
int x_fi_fk_custom_savefile(EnvUtilRecord *r, const char *dir,
                            const char *name);
// Chooses the radio button of a style id: 2-5 the second to fifth, any
// other the first. The page shows it when the model is next shown.
void fepkey_radio_button_set_active(KeyModel &m, int id);

// What each function's binding was read as: its shown form beside the
// text of the file or of orbim it came from.
struct ReadBinding {
    std::string shown, written;
};
using ReadBindings = std::array<ReadBinding, kFuncCount>;

// The binding table with the key file it came from, for a dialog that is
// left without OK to give back as it was.
struct KeyTableState {
    KeyBindings keys;
    std::string path;
    bool from_orbim;
    ReadBindings read_as;
};
KeyTableState key_table_state(const KeyModel &m);
void restore_key_table(const KeyTableState &state, KeyModel &m);

// Fills keylist from the first count binding lines orbim sent (count is
// bounded by the lines that arrived): clears the table, then binds each
// line's function (a line of no words is empty, unknown keywords are
// passed over). Returns 0.
int keyset(const std::vector<std::string> &lines, int count);

// The binding payload: "%RKFILE " path NUL, then keyword, blank, binding,
// NUL for each bound function of the first count. Its length without the
// last NUL, or 0 (and out empty) when count is 0.
int conv_Changetable_to_prop(std::vector<unsigned char> &out, int count,
                             const char *path);

// The other functions that work in one of the input modes of function f
// and have one of the keys of binding in theirs (compared by code), in
// funclist order.
std::vector<int> key_conflicts(int f, std::string_view binding);

// What a key-style code from orbim does to the key page: 55, 49, 61 and 64
// announce a ready-made style (select_style 1-4, shown and chosen); 50 the
// default key file, which leaves the page as it is; 57 a customisation,
// with the base style code and the valid flag of the key property (shown
// when valid). Returns the code that Cancel sends back later
// (kystyle_orbim): the code itself, or for 50 that of the chosen style.
int key_style_from_orbim(EnvUtilRecord *r, int code, int base, int valid);

// What x_fi_fk_end tells orbim: the style id whose code goes and, for a
// customisation, the payload (empty for a ready-made style).
struct KeyEndMessage {
    int id = 0;
    std::vector<unsigned char> payload;
    int length = 0;
};
// For a customisation of a table nobody filled in this run, the bindings of
// the key file it came from go (the table takes them).
KeyEndMessage key_end_message(const KeyModel &m);

// Without files: the style detection over the lines of a key file, the
// bindings of a key file into keylist, and the customisation rewrite of a
// source key file. With detect (or always, for style_detect) the style
// lines set the model; the label of the style found is returned, or "".
std::string fepkey_detect_style(KeyModel &m, std::string_view bytes);
void fepkey_parse_bindings(KeyModel *m, std::string_view bytes);
// Whether a key file has a line that binds a function orbim knows (or
// unbinds it).
bool fepkey_binds_anything(std::string_view bytes);
std::string fepkey_custom_merge(std::string_view source, const char *base_file);

} // namespace kuv::env
