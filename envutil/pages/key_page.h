#pragma once

// The key page ("キー"): the style in force, the four ready-made key styles
// and the user customisation as radio buttons, the base style of a
// customisation, and the button of the customize dialog (key_dialogs.h)
// over the binding table of the key files layer.

#include <array>

#include <gtk/gtk.h>

#include "envutil/core/record.h"
#include "envutil/files/fepkey.h"

namespace kuv::env {

// The page's widgets, and its dialogs' while they are open.
struct KeyView : RecordView {
    GtkWidget *current_label = nullptr;
    std::array<GtkWidget *, 5> radio{}; // in creation order
    GSList *group = nullptr;            // the toolkit's list, last first
    GtkWidget *base_caption = nullptr;
    GtkWidget *base_label_widget = nullptr;
    GtkWidget *key_custom_dialog = nullptr;
    // The binding table and the key file it came from when the customize
    // dialog opened.
    KeyTableState at_open;
    GtkWidget *function_list = nullptr;
    GtkWidget *change_button = nullptr;
    GtkWidget *name_filter = nullptr;
    int mode_filter = 0;
    GtkWidget *key_change_window = nullptr;
    GtkWidget *key_entry = nullptr;
};
KeyView &key_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_key_page(EnvUtilRecord *r);

// The page table's show: a key file read or written, a style from orbim.
void show_key_page(EnvUtilRecord *r, unsigned fill);

// Resets the model to the style of the product's default key file: 0, or -1
// after the message naming the file that could not be read.
int do_first_key_page(EnvUtilRecord *r);

// Shows the whole key page model in the page's widgets, when they are made.
void key_page_show(EnvUtilRecord *r);

} // namespace kuv::env
