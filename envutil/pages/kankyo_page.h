#pragma once

// The environment page (環境): the conversion-environment file and server,
// and the limits and switches beside them.

#include <gtk/gtk.h>

#include "envutil/core/record.h"

namespace kuv::env {

// The page's widgets.
struct KankyoView : RecordView {
    GtkWidget *server_entry = nullptr;
    GtkWidget *envrc_entry = nullptr;
    GtkWidget *sticky_check = nullptr;
    GtkAdjustment *maxchg_adj = nullptr;
    GtkWidget *maxchg_spin = nullptr;
    GtkAdjustment *maxbunsetsu_adj = nullptr;
    GtkWidget *maxbunsetsu_spin = nullptr;
    GtkAdjustment *maxhistory_adj = nullptr;
    GtkWidget *maxhistory_spin = nullptr;
    GtkWidget *delete_entry = nullptr;
    GtkWidget *ascii_check = nullptr;
    GtkWidget *server_label = nullptr;
};
KankyoView &kankyo_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_kankyo_page(EnvUtilRecord *r);

// The page table's show and pull.
void show_kankyo_page(EnvUtilRecord *r, unsigned fill);
void pull_kankyo_page(EnvUtilRecord *r);

// Resets the model to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_kankyo_page(EnvUtilRecord *r);

} // namespace kuv::env
