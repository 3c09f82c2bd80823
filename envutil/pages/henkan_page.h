#pragma once

// The conversion page (変換): its combos and switches, the parts of speech
// not used for conversion, and the input correction dialog (入力補正設定).

#include <array>

#include <gtk/gtk.h>

#include "envutil/core/models.h"
#include "envutil/core/record.h"

namespace kuv::env {

// The page's widgets: the one of each slot (the input corrections' only
// while the dialog is open), and the dialog.
struct HenkanView : RecordView {
    std::array<GtkWidget *, kHenkanSlots> slot{};
    GtkWidget *hosei_dialog = nullptr;
};
HenkanView &henkan_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_henkan_page(EnvUtilRecord *r);

// The page table's show and pull.
void show_henkan_page(EnvUtilRecord *r, unsigned fill);
void pull_henkan_page(EnvUtilRecord *r);

// Resets the model to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_henkan_page(EnvUtilRecord *r);

} // namespace kuv::env
