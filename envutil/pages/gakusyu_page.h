#pragma once

// The learning page (学習): what is learnt, and the frequency levels.

#include <array>

#include <gtk/gtk.h>

#include "envutil/core/models.h"
#include "envutil/core/record.h"

namespace kuv::env {

// The page's widgets, one a slot.
struct GakusyuView : RecordView {
    std::array<GtkWidget *, kGakusyuSlots> slot{};
};
GakusyuView &gakusyu_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_gakusyu_page(EnvUtilRecord *r);

// The page table's show and pull.
void show_gakusyu_page(EnvUtilRecord *r, unsigned fill);
void pull_gakusyu_page(EnvUtilRecord *r);

// Resets the model to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_gakusyu_page(EnvUtilRecord *r);

} // namespace kuv::env
