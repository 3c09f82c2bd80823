#pragma once

// The notebook's pages, one row each, in tab order: what start-up builds,
// what the Help button opens and what each page's "初期設定に戻す" button
// does. A new page is one module (envutil/pages/<name>_page.cpp with its
// make_<name>_page and do_first_<name>_page) and one row here; the files
// it reads and writes go into the sequences of start-up
// (envutil/shell/startup.cpp) and of Apply, Try and Cancel
// (envutil/shell/buttons.cpp).

#include <span>

typedef struct _GtkWidget GtkWidget;

namespace kuv::env {

struct EnvUtilRecord;

// Positions in the notebook. orbim's codes 80 to 82 name pages 0, 3 and 4.
enum PageIndex : int {
    kPageHenkan,
    kPageNyuryoku,
    kPageGakusyu,
    kPageKey,
    kPageRomaji,
    kPageJisho,
    kPageKankyo,
    kPageImport, // system mode only
    kPageExport, // system mode only
    kPageCount
};

struct PageRow {
    const char *tab;        // tab label
    const char *help_topic; // what Help opens while the page is in front
    // Makes the page model's widgets (or arranges to, when first shown) and
    // appends the page to the notebook.
    void (*build)(EnvUtilRecord *r);
    // Resets the page to the installed defaults: 0, or -1 after the page
    // said why (then nothing is marked). nullptr: the page has no reset
    // button.
    int (*reset)(EnvUtilRecord *r);
    // The change bits (save_file_flag) a successful reset marks.
    int reset_marks;
    bool system_only;
};

// Every row, in tab order; rows that are system_only come last.
std::span<const PageRow> page_table();
const PageRow &page_row(PageIndex page);

// The page's reset button, packed into bbox: runs the row's reset and marks
// its files.
void page_reset_button(GtkWidget *bbox, EnvUtilRecord *r, PageIndex page);

} // namespace kuv::env
