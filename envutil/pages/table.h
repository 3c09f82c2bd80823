#pragma once

// The notebook's pages, one row each, in tab order: what start-up builds,
// how the models get into the widgets and back, what the Help button opens
// and what each page's "初期設定に戻す" button does. A new page over an
// existing settings file is one module (envutil/pages/<name>_page.h and
// .cpp with its view, builder, show, pull and reset, and its line in the
// folder's CMakeLists.txt), one row here, and its model: the struct in
// envutil/core/models.h, its place in the record and in PageIndex
// (envutil/core/record.h, record.cpp), and the file's reader and writer in
// envutil/files/ over it. Start-up, Apply, Try, an import and orbim's
// pushes reach the page through its row.

#include <span>

#include <gtk/gtk.h>

#include "envutil/core/record.h"

namespace kuv::env {

struct PageRow {
    const char *tab;        // tab label
    const char *help_topic; // what Help opens while the page is in front
    // Makes the page's view in the record and its widgets (or arranges to,
    // when first shown) and appends the page to the notebook.
    void (*build)(EnvUtilRecord *r);
    // Shows in the widgets what fill (Fill bits) put into the model; does
    // nothing while the widgets are not made.
    void (*show)(EnvUtilRecord *r, unsigned fill);
    // Copies the widgets' state into the model, before a write or a Try;
    // nullptr: the page has nothing to copy (it keeps its model in step).
    void (*pull)(EnvUtilRecord *r);
    // Resets the model to the installed defaults: 0, or -1 after the page
    // said why (then nothing is shown or marked). nullptr: the page has no
    // reset button.
    int (*reset)(EnvUtilRecord *r);
    // The change bits (save_file_flag) a successful reset marks.
    int reset_marks;
    bool system_only;
};

// Every row, in tab order; rows that are system_only come last.
std::span<const PageRow> page_table();
const PageRow &page_row(PageIndex page);

// Shows what fill put into the models on every page that has its widgets.
void show_pages(EnvUtilRecord *r, unsigned fill);

// Copies every made page's widgets into its model, once before Apply, Try
// or an export writes or sends from the models.
void pull_pages(EnvUtilRecord *r);

// The page's reset button, packed into bbox: runs the row's reset, shows
// the page and marks its files.
void page_reset_button(GtkWidget *bbox, EnvUtilRecord *r, PageIndex page);

} // namespace kuv::env
