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

const ItemPtn *table_of(int slot) {
    return slot <= kGkFiUserDic ? item_ptn2
           : slot <= kGkFiHindo ? item_ptn3
                                : nullptr;
}

void show(EnvUtilRecord *r, int first, int last) {
    for (int s = first; s <= last && s < kGakusyuSlots; ++s) {
        slot_show(r->gakusyu->slot[s], table_of(s));
    }
}

void pull(EnvUtilRecord *r) {
    for (int s = 0; s < kGakusyuSlots; ++s) {
        slot_pull(r->gakusyu->slot[s], table_of(s));
    }
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    GakusyuModel &m = *r->gakusyu;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);

    GtkWidget *combos = page_grid();
    gtk_box_pack_start(GTK_BOX(left), combos, FALSE, FALSE, 0);
    attach_combo_rows(combos, m.slot.data(), kCombos);
    GtkWidget *checks = page_grid();
    gtk_box_pack_start(GTK_BOX(left), checks, FALSE, FALSE, 0);
    int row = 0;
    for (const auto &c : kChecks) {
        gtk_grid_attach(GTK_GRID(checks),
                        slot_check(m.slot[c.slot], c.label, kChangeKuvenvrc), 0,
                        row++, 1, 1);
    }

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    page_reset_button(bbox, r, kPageGakusyu);
}

} // namespace

void make_gakusyu_page(EnvUtilRecord *r) {
    file_page_view.show_gakusyu = show;
    file_page_view.pull_gakusyu = pull;
    envutil_add_page(r, page_row(kPageGakusyu).tab, build,
                     PageBuild::when_shown);
}

int do_first_gakusyu_page(EnvUtilRecord *r) {
    std::string envrc;
    if (!read_default_file(deflib_path + "kuvenvrc", envrc)) {
        return -1;
    }
    gakusyu_set_initial(*r->gakusyu);
    kuvenvrc_defaults_gakusyu(r, envrc);
    show(r, 0, kGakusyuSlots - 1);
    return 0;
}

} // namespace kuv::env
