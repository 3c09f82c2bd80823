#pragma once

// The dictionary page: the setdic list of kuvenvrc, its attached-word file
// and creation word, the Add and Change dialog and its browse buttons.

#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "envutil/core/models.h"
#include "envutil/core/record.h"

namespace kuv::env {

// The page's widgets, and the Add or Change dialog's while it is open.
struct JishoView : RecordView {
    GtkWidget *list_view = nullptr;
    // The list's rows as the file has them, in the list's order; its store
    // holds the text it shows of them.
    DicList rows;
    GtkWidget *fuzokugo_entry = nullptr;
    // The text the entry was given: a file name it cannot show goes back
    // as it was read unless the user edits it.
    std::string fuzokugo_shown;
    GtkWidget *create_entry = nullptr;
    GtkWidget *add_button = nullptr;
    GtkWidget *change_button = nullptr;
    GtkWidget *delete_button = nullptr;
    GtkWidget *dlg_priority = nullptr;
    GtkWidget *dlg_window = nullptr;
    GtkWidget *dlg_dic_file = nullptr;
    GtkWidget *dlg_freq_file = nullptr;
    GtkWidget *dlg_dic_passwd = nullptr;
    GtkWidget *dlg_freq_passwd = nullptr;
    GtkWidget *dlg_dic_ro = nullptr;
    GtkWidget *dlg_freq_ro = nullptr;
    GtkWidget *dlg_dic_type = nullptr;
    // The outline that comes with the window, until the page is made: the
    // room held for the list, and the column the fields go into.
    GtkWidget *list_room = nullptr;
    GtkWidget *left = nullptr;
};
JishoView &jisho_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_jisho_page(EnvUtilRecord *r);

// The page table's show and pull.
void show_jisho_page(EnvUtilRecord *r, unsigned fill);
void pull_jisho_page(EnvUtilRecord *r);

// Resets the model to the installed kuvenvrc: 0, or -1 after the message
// naming the file that could not be read (the page is then unchanged).
int do_first_jisho_page(EnvUtilRecord *r);

// What a browsed path becomes in the entries. A dictionary or attached-word
// file: the path relative to the server's dictionary directory when it lies
// below it, else the path. A frequency file below that directory's
// "usr/<login name>/": "usr/@USR/" and the rest, which names the same file
// for any user; else the path. login is the user's login name.
std::string dic_file_text(std::string_view path);
std::string freq_file_text(std::string_view path, std::string_view login);

} // namespace kuv::env
