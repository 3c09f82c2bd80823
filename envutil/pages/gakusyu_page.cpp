/*
 * Builds the learning page and carries its values between the model and the widgets.
 * make_gakusyu_page stores the view first and leaves the widgets to build, which is registered to
 * run when the page is shown. A slot number ties each widget in the view to its setting in the
 * model: show goes from model to widget, pull the other way. A reset works on the model and does
 * not call show itself.
 */
#include "envutil/pages/gakusyu_page.h"

#include <string>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/table.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

const SlotComboRow kCombos[] = {
    {"無変換学習：", kGkMuhenkan, item_ptn2, kChangeKuvenvrc},
    {"文節切り学習：", kGkBunsetsugiri, item_ptn2, kChangeKuvenvrc},
    {"ＦＩ関係学習：", kGkFiUserDic, item_ptn2, kChangeKuvenvrc},
    {"頻度学習のレベル：", kGkHindo, item_ptn3, kChangeKuvenvrc},
    {"ＦＩ頻度学習のレベル：", kGkFiHindo, item_ptn3, kChangeKuvenvrc},
};

const struct {
    const char *label;
    int slot;
} kChecks[] = {
    {"最終使用最優先", kGkSaisyuSiyou}, {"送り基準学習", kGkOkuri},
    {"接頭語学習", kGkSettou},          {"接尾語学習", kGkSetubi},
    {"一般語学習", kGkHanyou},
};

// Must agree with the tables in kCombos, because the choice rests on the numeric order of the
// slots: item_ptn2 up to kGkFiUserDic, then item_ptn3 up to kGkFiHindo. A higher slot belongs to a
// check button and gets nullptr.
const ItemPtn *table_of(int slot) {
    return slot <= kGkFiUserDic ? item_ptn2
           : slot <= kGkFiHindo ? item_ptn3
                                : nullptr;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    GakusyuModel &m = *r->gakusyu;
    GakusyuView &v = gakusyu_view(r);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);

    GtkWidget *combos = page_grid();
    gtk_box_pack_start(GTK_BOX(left), combos, FALSE, FALSE, 0);
    attach_combo_rows(combos, v.slot.data(), m.slot.data(), kCombos);
    GtkWidget *checks = page_grid();
    gtk_box_pack_start(GTK_BOX(left), checks, FALSE, FALSE, 0);
    int row = 0;
    // Each check is stored in the view under its slot, not its row, so reordering kChecks moves it
    // on screen without upsetting show and pull.
    for (const auto &c : kChecks) {
        gtk_grid_attach(GTK_GRID(checks),
                        slot_check(v.slot[c.slot], m.slot[c.slot], c.label,
                                   kChangeKuvenvrc),
                        0, row++, 1, 1);
    }

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    page_reset_button(bbox, r, kPageGakusyu);
}

} // namespace

GakusyuView &gakusyu_view(EnvUtilRecord *r) {
    return *page_view<GakusyuView>(r, kPageGakusyu);
}

void make_gakusyu_page(EnvUtilRecord *r) {
    make_page_view<GakusyuView>(r, kPageGakusyu);
    envutil_add_page(r, page_row(kPageGakusyu).tab, build,
                     PageBuild::when_shown);
}

void show_gakusyu_page(EnvUtilRecord *r, unsigned fill) {
    // fill is a bit mask; one with neither bit, such as kFillFeprc alone, leaves the widgets as
    // they are.
    if ((fill & (kFillKuvenvrc | kFillOrbimRecord)) == 0) {
        return;
    }
    GakusyuView &v = gakusyu_view(r);
    for (int s = 0; s < kGakusyuSlots; ++s) {
        slot_show(v.slot[s], r->gakusyu->slot[s], table_of(s));
    }
}

void pull_gakusyu_page(EnvUtilRecord *r) {
    GakusyuView &v = gakusyu_view(r);
    for (int s = 0; s < kGakusyuSlots; ++s) {
        slot_pull(v.slot[s], r->gakusyu->slot[s], table_of(s));
    }
}

int do_first_gakusyu_page(EnvUtilRecord *r) {
    std::string envrc;
    // Read before anything is reset, so a failure returns with the model untouched.
    if (!read_default_file(deflib_path + "kuvenvrc", envrc)) {
        return -1;
    }
    // The initial values come first so that the file's settings are applied on top of them.
    gakusyu_set_initial(*r->gakusyu);
    kuvenvrc_defaults_gakusyu(r, envrc);
    return 0;
}

} // namespace kuv::env
