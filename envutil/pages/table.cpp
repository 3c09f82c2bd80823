/*
 * Holds the fixed table of the notebook's pages and the few functions that reach the pages through
 * it. Showing and pulling walk every row and skip pages without a view or without that function,
 * so callers need not know which page supports what. A reset button carries its page's index; a
 * click looks up the row, resets the model, shows it in the widgets and then marks the files to
 * save.
 */
#include "envutil/pages/table.h"

#include "envutil/core/settings.h"
#include "envutil/pages/export_page.h"
#include "envutil/pages/gakusyu_page.h"
#include "envutil/pages/henkan_page.h"
#include "envutil/pages/import_page.h"
#include "envutil/pages/jisho_page.h"
#include "envutil/pages/kankyo_page.h"
#include "envutil/pages/key_page.h"
#include "envutil/pages/nyuryoku_page.h"
#include "envutil/pages/romaji_page.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

// The position of a row is its PageIndex: page_row, the reset buttons and page_view all use the
// same number, so rows and enum have to be reordered together. A row left out would compile and
// leave an empty last row with null pointers.
constexpr PageRow kPages[kPageCount] = {
    {"変換", "ENVUTIL_HENKAN", make_henkan_page, show_henkan_page,
     pull_henkan_page, do_first_henkan_page, kSaveKuvenvrc | kSaveFeprc, false},
    {"入力／表示", "ENVUTIL_NYURYOKU", make_hyouji_nyuryoku_page,
     show_nyuryoku_page, pull_nyuryoku_page, do_first_nyuryoku_page,
     kSaveKuvenvrc | kSaveOrbimrc, false},
    {"学習", "ENVUTIL_GAKUSYU", make_gakusyu_page, show_gakusyu_page,
     pull_gakusyu_page, do_first_gakusyu_page, kSaveKuvenvrc, false},
    {"キー", "ENVUTIL_KEY", make_key_page, show_key_page, nullptr,
     do_first_key_page, kSaveFepkey | kSaveFeprc, false},
    {"ローマ字", "ENVUTIL_ROMAJI", make_romaji_page, show_romaji_page, nullptr,
     do_first_romaji_page, kSaveMode | kSaveFeprc, false},
    {"辞書", "ENVUTIL_JISHO", make_jisho_page, show_jisho_page, pull_jisho_page,
     do_first_jisho_page, kSaveKuvenvrc, false},
    {"環境", "ENVUTIL_KANKYO", make_kankyo_page, show_kankyo_page,
     pull_kankyo_page, do_first_kankyo_page, kSaveFeprc, false},
    {"読込", "ENVUTIL_IMPORT", make_import_page, nullptr, nullptr, nullptr, 0,
     true},
    {"保存", "ENVUTIL_EXPORT", make_export_page, nullptr, nullptr, nullptr, 0,
     true},
};

constexpr const char *kPageData = "kuv-page";

void reset_clicked(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    int page = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kPageData));
    const PageRow &row = kPages[page];
    // A reset that fails has given its message already, so the widgets and the change marks are
    // left alone.
    if (row.reset == nullptr || row.reset(r) == -1) {
        return;
    }
    if (row.show != nullptr) {
        row.show(r, kFillAll);
    }
    // The handler takes its data as a plain gpointer, hence the cast. The row is constexpr, so the
    // value may be read through that pointer but not written.
    mark_changed(button, const_cast<int *>(&row.reset_marks));
}

} // namespace

std::span<const PageRow> page_table() {
    return kPages;
}

// There is no range check, so page has to be below kPageCount.
const PageRow &page_row(PageIndex page) {
    return kPages[page];
}

void show_pages(EnvUtilRecord *r, unsigned fill) {
    for (int i = 0; i < kPageCount; ++i) {
        // A view can exist before its widgets do, when a page is built on first showing; each show
        // function has to cope with that itself.
        if (r->page_view[i] && kPages[i].show != nullptr) {
            kPages[i].show(r, fill);
        }
    }
}

void pull_pages(EnvUtilRecord *r) {
    for (int i = 0; i < kPageCount; ++i) {
        if (r->page_view[i] && kPages[i].pull != nullptr) {
            kPages[i].pull(r);
        }
    }
}

void page_reset_button(GtkWidget *bbox, EnvUtilRecord *r, PageIndex page) {
    GtkWidget *reset = make_button("初期設定に戻す", 5);
    // The index is stored in the pointer itself, so there is nothing to free. Missing data would
    // read back as 0, the first page, so it is set before the click handler is connected.
    g_object_set_data(G_OBJECT(reset), kPageData, GINT_TO_POINTER(page));
    g_signal_connect(reset, "clicked", G_CALLBACK(reset_clicked), r);
    gtk_box_pack_start(GTK_BOX(bbox), reset, FALSE, FALSE, 0);
}

} // namespace kuv::env
