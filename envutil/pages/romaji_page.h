#pragma once

// The romaji page (ローマ字): the style in force, the five ready-made styles
// and the user customisation as radio buttons, and the button of the
// customise dialog (romaji_dialog.h). The styles, the table and their files
// are envutil/files/romaji_styles.h.

#include <array>

#include <gtk/gtk.h>

#include "envutil/core/record.h"

namespace kuv::env {

// The page's widgets, and its dialogs' while they are open.
struct RomajiView : RecordView {
    GtkWidget *current_label = nullptr;
    std::array<GtkWidget *, 6> radio{}; // creation order: ids 1-6
    GtkWidget *base_caption = nullptr;
    GtkWidget *base_label_widget = nullptr;
    GtkWidget *romaji_custom_dialog = nullptr;
    GtkWidget *table_list = nullptr;
    GtkWidget *add_button = nullptr;
    GtkWidget *change_button = nullptr;
    GtkWidget *delete_button = nullptr;
    GtkWidget *entry_window = nullptr;
    GtkWidget *kana_entry = nullptr;
    GtkWidget *romaji_entry = nullptr;
};
RomajiView &romaji_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_romaji_page(EnvUtilRecord *r);

// The page table's show: a mode or table file read or written, a
// customisation accepted, a style from orbim.
void show_romaji_page(EnvUtilRecord *r, unsigned fill);

// The page's reset: the model takes the style of the product's default mode
// file, no customisation. 0, or -1 (with a message) when that file cannot be
// read.
int do_first_romaji_page(EnvUtilRecord *r);

} // namespace kuv::env
