#pragma once

// The input and display page (入力／表示): the punctuation, bracket and
// symbol modes, the candidate list (次候補一覧) and the dialog of
// 楽々入力設定.

#include <array>

#include <gtk/gtk.h>

#include "envutil/core/models.h"
#include "envutil/core/record.h"

namespace kuv::env {

// The page's widgets: the one of each slot (the easy-input settings' only
// while the dialog is open), and the dialog with its spin button's
// adjustment.
struct NyuryokuView : RecordView {
    std::array<GtkWidget *, kNyuryokuSlots> slot{};
    GtkAdjustment *max_disp_adj = nullptr;
    GtkWidget *rakuraku_dialog = nullptr;
};
NyuryokuView &nyuryoku_view(EnvUtilRecord *r);

// Makes the page's view, stores it in the record and appends the page.
void make_hyouji_nyuryoku_page(EnvUtilRecord *r);

// The page table's show and pull.
void show_nyuryoku_page(EnvUtilRecord *r, unsigned fill);
void pull_nyuryoku_page(EnvUtilRecord *r);

// Resets the model to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_nyuryoku_page(EnvUtilRecord *r);

} // namespace kuv::env
