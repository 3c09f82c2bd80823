// The widgets of kuvenvutil's window and pages, built with plain GTK 3: the
// yardstick of its start-up (startup_plain) and of its pages' first show
// (page_show).

#include "bench/plain_pages.h"

#include <initializer_list>
#include <span>
#include <utility>

#include "envutil/core/settings.h"

using namespace kuv::env;

namespace {

// Builds a seven-tab notebook window in two stages, so that its first frame need not wait for most
// of the pages. Small helpers make the labels, combos, grids and button columns, and one builder
// per tab fills an empty frame with them. make_window builds the first page at once and outlines
// the dictionary page; the first draw then queues an idle callback that builds the remaining pages
// one per call. The pages table and jisho_outline carry the state between the stages for the whole
// process, so make_window may run only once.
GtkWidget *label(const char *text) {
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(l), 0.0);
    return l;
}

GtkWidget *button(const char *text, int border) {
    GtkWidget *b = gtk_button_new_with_label(text);
    gtk_container_set_border_width(GTK_CONTAINER(b), border);
    return b;
}

GtkWidget *frame(const char *title) {
    GtkWidget *f = gtk_frame_new(title);
    gtk_frame_set_shadow_type(GTK_FRAME(f), GTK_SHADOW_ETCHED_IN);
    gtk_container_set_border_width(GTK_CONTAINER(f), 5);
    return f;
}

// Fills the combo from a table that has no length of its own: the row with an empty label ends it,
// so a table passed here must have one. The first row is made the active choice.
GtkWidget *combo(const ItemPtn *table) {
    GtkWidget *c = gtk_combo_box_text_new();
    for (const ItemPtn *row = table; row->label[0] != '\0'; ++row) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), row->label);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), 0);
    return c;
}

// Every row gets the same height and every column the same width, so the widest label or combo
// sets the width of both columns.
GtkWidget *homogeneous_grid() {
    GtkWidget *g = gtk_grid_new();
    gtk_grid_set_row_homogeneous(GTK_GRID(g), TRUE);
    gtk_grid_set_column_homogeneous(GTK_GRID(g), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(g), 5);
    return g;
}

GtkWidget *spaced_grid() {
    GtkWidget *g = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(g), 5);
    gtk_grid_set_row_spacing(GTK_GRID(g), 3);
    gtk_grid_set_column_spacing(GTK_GRID(g), 5);
    return g;
}

// The layout decides where the buttons gather when the column is taller than they are: START keeps
// them at the top, END at the bottom.
GtkWidget *button_column(GtkButtonBoxStyle layout) {
    GtkWidget *b = gtk_button_box_new(GTK_ORIENTATION_VERTICAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(b), layout);
    gtk_container_set_border_width(GTK_CONTAINER(b), 5);
    return b;
}

struct ComboRow {
    const char *label;
    const ItemPtn *table;
};

// Puts each label in column 0 and its combo in column 1, from row 0 down. The result is the next
// free row, so a caller can go on below: five combos take rows 0 to 4 and return 5.
int combo_rows(GtkWidget *grid, std::initializer_list<ComboRow> rows) {
    int row = 0;
    for (const ComboRow &c : rows) {
        gtk_grid_attach(GTK_GRID(grid), label(c.label), 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), combo(c.table), 1, row, 1, 1);
        ++row;
    }
    return row;
}

// A page's two columns: settings on the left, buttons on the right (with an
// upper button column when upper is given; homogeneous on the first page).
GtkWidget *columns(GtkWidget *page, int spacing, GtkWidget **upper = nullptr,
                   bool homogeneous = false) {
    // The page is a frame and holds a single child, so everything on it hangs from this one box.
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, spacing);
    // The reset button's column ends up at the bottom right in both layouts below, because of the
    // END style.
    GtkWidget *reset = button_column(GTK_BUTTONBOX_END);
    gtk_box_pack_start(GTK_BOX(reset), button("初期設定に戻す", 5), FALSE,
                       FALSE, 0);
    if (upper != nullptr) {
        GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // When homogeneous, the upper column and the reset column get equal heights; otherwise
        // they only share the spare height between them.
        gtk_box_set_homogeneous(GTK_BOX(buttons), homogeneous);
        gtk_box_pack_end(GTK_BOX(hbox), buttons, FALSE, FALSE, 0);
        *upper = button_column(GTK_BUTTONBOX_START);
        gtk_box_pack_start(GTK_BOX(buttons), *upper, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(buttons), reset, TRUE, TRUE, 0);
    } else {
        gtk_box_pack_end(GTK_BOX(hbox), reset, FALSE, FALSE, 0);
    }
    // The left column is returned empty for the caller to fill. The upper column goes back through
    // the out parameter, which is left untouched when null.
    return left;
}

// The one page that asks for homogeneous button columns. Its combos and check buttons share one
// grid, so the row count is carried from the first group to the second.
void henkan(GtkWidget *page) {
    GtkWidget *upper = nullptr;
    GtkWidget *left = columns(page, 0, &upper, true);
    gtk_box_pack_start(GTK_BOX(upper), button("入力補正設定", 5), FALSE, FALSE,
                       0);
    GtkWidget *grid = homogeneous_grid();
    gtk_box_pack_start(GTK_BOX(left), grid, FALSE, FALSE, 0);
    int row = combo_rows(grid, {{"数字：", item_ptn4},
                                {"アルファベット：", item_ptn5},
                                {"記号：", item_ptn15},
                                {"送り基準モード：", item_ptn6},
                                {"接頭語：", item_ptn7}});
    // Set as the installed defaults set them.
    struct Check {
        const char *label;
        bool on;
    };
    for (const Check &c :
         {Check{"複合語変換モード", true}, Check{"揺らぎモード", true},
          Check{"連濁モード", false}, Check{"句点変換", false},
          Check{"日本語校正", true}}) {
        GtkWidget *check = gtk_check_button_new_with_label(c.label);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), c.on);
        // row starts at 5, after the five combos, so the five checks land in rows 5 to 9 of column
        // 0.
        gtk_grid_attach(GTK_GRID(grid), check, 0, row++, 1, 1);
    }
    GtkWidget *hinsi = frame("変換に使用しない品詞");
    gtk_box_pack_start(GTK_BOX(left), hinsi, FALSE, FALSE, 0);
    GtkWidget *hb = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(hb), TRUE);
    gtk_container_add(GTK_CONTAINER(hinsi), hb);
    for (const char *c : {"単漢字", "人名"}) {
        GtkWidget *check = gtk_check_button_new_with_label(c);
        gtk_container_set_border_width(GTK_CONTAINER(check), 5);
        gtk_box_pack_start(GTK_BOX(hb), check, TRUE, TRUE, 0);
    }
}

// Two separate grids, one straight in the left column and one inside a frame, so the column widths
// of one do not affect the other.
void nyuryoku(GtkWidget *page) {
    GtkWidget *upper = nullptr;
    GtkWidget *left = columns(page, 0, &upper);
    gtk_box_pack_start(GTK_BOX(upper), button("楽々入力設定", 5), FALSE, FALSE,
                       0);
    GtkWidget *styles = homogeneous_grid();
    combo_rows(styles, {{"句読点モード：", item_ptn8},
                        {"括弧モード：", item_ptn9},
                        {"記号モード：", item_ptn10}});
    gtk_box_pack_start(GTK_BOX(left), styles, FALSE, FALSE, 0);
    GtkWidget *list = frame("次候補一覧");
    gtk_box_pack_start(GTK_BOX(left), list, FALSE, FALSE, 0);
    GtkWidget *lg = homogeneous_grid();
    combo_rows(lg, {{"位置：", item_ptn11}, {"レイアウト：", item_ptn12}});
    gtk_container_add(GTK_CONTAINER(list), lg);
}

void gakusyu(GtkWidget *page) {
    GtkWidget *left = columns(page, 0);
    GtkWidget *combos = homogeneous_grid();
    gtk_box_pack_start(GTK_BOX(left), combos, FALSE, FALSE, 0);
    // Three of the rows read the same table and two read another; each call of combo makes a
    // widget of its own from it.
    combo_rows(combos, {{"無変換学習：", item_ptn2},
                        {"文節切り学習：", item_ptn2},
                        {"ＦＩ関係学習：", item_ptn2},
                        {"頻度学習のレベル：", item_ptn3},
                        {"ＦＩ頻度学習のレベル：", item_ptn3}});
    GtkWidget *checks = homogeneous_grid();
    gtk_box_pack_start(GTK_BOX(left), checks, FALSE, FALSE, 0);
    int row = 0;
    for (const char *c : {"最終使用最優先", "送り基準学習", "接頭語学習",
                          "接尾語学習", "一般語学習"}) {
        gtk_grid_attach(GTK_GRID(checks), gtk_check_button_new_with_label(c), 0,
                        row++, 1, 1);
    }
}

// The key and romaji pages: the style in force, the style buttons, the base
// style and the customisation button.
void style_page(GtkWidget *page, const char *current, const char *title,
                std::span<const char *const> labels, int columns_used,
                const char *customise) {
    // No upper column is asked for, so the right side holds only the reset button.
    GtkWidget *left = columns(page, 5);
    GtkWidget *cur = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(left), cur, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(cur), gtk_label_new(current), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(cur), gtk_label_new("Ｋｕｖ"), FALSE, FALSE, 0);
    GtkWidget *f = frame(title);
    gtk_box_pack_start(GTK_BOX(left), f, FALSE, FALSE, 0);
    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_container_add(GTK_CONTAINER(f), grid);
    // A null group makes the first radio button start a new one, and GTK leaves that first button
    // as the active choice.
    GSList *group = nullptr;
    int row = 0;
    for (const char *l : labels) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, l);
        // Joining puts the new button at the head of the group's list, so the head must be fetched
        // again before the next button is made.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        // columns_used is the width of a radio button in grid columns. With 2, a long style name
        // spreads over both columns and does not widen the first one, which the base style's label
        // uses below.
        gtk_grid_attach(GTK_GRID(grid), b, 0, row++, columns_used, 1);
    }
    // row now equals the number of styles: with five, the base style goes in row 5 and the
    // customise button in row 6.
    gtk_grid_attach(GTK_GRID(grid), label("基本スタイル："), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), label("なし"), 1, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), button(customise, 5), 1, row + 1, 1, 1);
}

void key(GtkWidget *page) {
    const char *const labels[] = {"Ｋｕｖ", "ＡＴＯＫ風", "ＭＳ−ＩＭＥ風",
                                  "ＥＧＧ風", "ユーザカスタマイズ"};
    style_page(page, "現在のキースタイル：", "キースタイル", labels, 1,
               "キーカスタマイズ");
}

void romaji(GtkWidget *page) {
    const char *const labels[] = {"Ｋｕｖ",     "ＪＩＳ規格風",
                                  "ＡＴＯＫ風", "ＭＳ−ＩＭＥ風",
                                  "ＥＧＧ風",   "ユーザカスタマイズ"};
    style_page(page, "現在のローマ字スタイル：", "ローマ字スタイル", labels, 2,
               "ローマ字カスタマイズ");
}

// The dictionary page's outline: the list's frame with its buttons and room
// of the list's size, and the reset button; kept for the rest of the page.
struct JishoOutline {
    // Filled by jisho_first and read by jisho, which therefore must run second. There is one set
    // for the process, and room stops being valid once jisho has destroyed it.
    GtkWidget *fbox = nullptr;
    GtkWidget *room = nullptr;
    GtkWidget *left = nullptr;
} jisho_outline;

// Gives the dictionary page its frame, buttons and reset button before the window is first shown,
// while the costlier list waits for jisho.
void jisho_first(GtkWidget *page) {
    JishoOutline &o = jisho_outline;
    o.left = columns(page, 0);
    GtkWidget *f = frame("辞書一覧");
    gtk_box_pack_start(GTK_BOX(o.left), f, FALSE, FALSE, 0);
    o.fbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(o.fbox), 5);
    gtk_container_add(GTK_CONTAINER(f), o.fbox);
    o.room = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The same request as the scrolled list makes later, so swapping one for the other keeps the
    // space set aside for the list.
    gtk_widget_set_size_request(o.room, 400, 200);
    gtk_box_pack_start(GTK_BOX(o.fbox), o.room, TRUE, TRUE, 0);
    GtkWidget *rows = button_column(GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(o.fbox), rows, FALSE, FALSE, 0);
    for (const char *b : {"追加", "変更", "削除"}) {
        GtkWidget *w = button(b, 5);
        // Only the add button starts enabled; the change and delete buttons are greyed, and no row
        // has been chosen yet.
        gtk_widget_set_sensitive(w, g_strcmp0(b, "追加") == 0);
        gtk_box_pack_start(GTK_BOX(rows), w, FALSE, FALSE, 0);
    }
}

// The page argument is unused because the widgets to extend come from jisho_outline. It destroys
// the placeholder, so it can run only once per outline; build clears the page's builder after the
// call to ensure that.
void jisho(GtkWidget *) {
    JishoOutline &o = jisho_outline;
    gtk_widget_destroy(o.room);
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll),
                                   GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll),
                                              FALSE);
    gtk_widget_set_size_request(scroll, 400, 200);
    gtk_box_pack_start(GTK_BOX(o.fbox), scroll, TRUE, TRUE, 0);
    // Packing put the list after the button column, so it is moved back to position 0, where the
    // placeholder stood.
    gtk_box_reorder_child(GTK_BOX(o.fbox), scroll, 0);
    // Sixteen text columns for eight visible ones: columns 0 to 7 are shown, and 8 to 15 hold a
    // second copy of the same cells.
    GType types[16];
    for (GType &t : types) {
        t = G_TYPE_STRING;
    }
    GtkListStore *store = gtk_list_store_newv(16, types);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store); // the view keeps it
    int c = 0;
    for (const char *title :
         {"辞書ファイル", "頻度ファイル", "priority", "辞書読専", "頻度読専",
          "辞書password", "頻度password", "正/逆"}) {
        GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes(
            title, gtk_cell_renderer_text_new(), "text", c, nullptr);
        gtk_tree_view_column_set_resizable(col, TRUE);
        // c is both the model column shown and the test for width: the two file name columns, 0
        // and 1, get a fixed 200 pixels, and the increment moves on to the next title.
        if (c++ < 2) {
            gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(col, 200);
        }
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    // The view is attached to its scroller before the rows go in, so each append below is also
    // reported to a view that already has its columns.
    gtk_container_add(GTK_CONTAINER(scroll), view);
    // The rows of the installed defaults.
    for (auto [dic, freq] :
         {std::pair{"sys/kihon.dic", "usr/kihon.frq"},
          std::pair{"sys/tankan.dic", "usr/tankan.frq"},
          std::pair{"sys/chimei.dic", "usr/chimei.frq"},
          std::pair{"sys/jinmei.dic", "usr/jinmei.frq"},
          std::pair{"sys/kigou.dic", "-"}, std::pair{"usr/user.dic", "-"}}) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        const char *cells[8] = {dic, freq, "5", "1", "0", "-", "-", "0"};
        for (int k = 0; k < 8; ++k) {
            // Each call writes one value to column k and again to k + 8, so for k = 1 the
            // frequency file goes to columns 1 and 9. The -1 ends the argument list.
            gtk_list_store_set(store, &it, k, cells[k], k + 8, cells[k], -1);
        }
    }

    GtkWidget *grid = spaced_grid();
    gtk_box_pack_start(GTK_BOX(o.left), grid, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), label("付属語ファイル："), 0, 0, 1, 1);
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(entry), 127);
    gtk_entry_set_text(GTK_ENTRY(entry), "sys/kihon.fzk");
    gtk_widget_set_valign(entry, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(entry, 100, -1);
    gtk_grid_attach(GTK_GRID(grid), entry, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), button("参照", 5), 2, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), label("辞書の作成："), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo(item_ptn13), 1, 1, 2, 1);
}

// Rows are partly counted and partly written as fixed numbers, so adding an entry or a spin button
// means moving the fixed rows that follow.
void kankyo(GtkWidget *page) {
    GtkWidget *left = columns(page, 0);
    GtkWidget *file = frame("kuvenvrc ファイル");
    gtk_box_pack_start(GTK_BOX(left), file, FALSE, FALSE, 0);
    GtkWidget *fg = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(fg), 5);
    gtk_grid_set_row_spacing(GTK_GRID(fg), 3);
    gtk_container_add(GTK_CONTAINER(file), fg);
    int row = 0;
    for (auto [l, text] : {std::pair{"ファイル名：", "@HOME/.Kuv7/kuvenvrc"},
                           std::pair{"サーバ名：", ""}}) {
        gtk_grid_attach(GTK_GRID(fg), label(l), 0, row, 1, 1);
        GtkWidget *entry = gtk_entry_new();
        gtk_entry_set_max_length(GTK_ENTRY(entry), 255);
        gtk_entry_set_text(GTK_ENTRY(entry), text);
        gtk_grid_attach(GTK_GRID(fg), entry, 1, row++, 1, 1);
    }
    // The two entries above take rows 0 and 1, hence the fixed row 2; the check spans both
    // columns.
    gtk_grid_attach(GTK_GRID(fg), gtk_check_button_new_with_label("sticky"), 0,
                    2, 2, 1);
    GtkWidget *grid = spaced_grid();
    gtk_box_pack_start(GTK_BOX(left), grid, FALSE, FALSE, 0);
    struct Spin {
        const char *label;
        double value, upper;
    };
    // Counting starts again because the spin buttons go into a different grid.
    row = 0;
    for (const Spin &s : {Spin{"最大変換可能文字数：", 100, 511},
                          Spin{"最大変換可能文節数：", 80, 400},
                          Spin{"ヒストリの最大個数：", 11, 127}}) {
        gtk_grid_attach(GTK_GRID(grid), label(s.label), 0, row, 1, 1);
        // Each value runs from 1 to its own upper limit, in steps of 1 and pages of 10. The page
        // size is 0, so the upper limit itself can be reached.
        GtkAdjustment *adj = gtk_adjustment_new(s.value, 1, s.upper, 1, 10, 0);
        gtk_grid_attach(GTK_GRID(grid), gtk_spin_button_new(adj, 1, 0), 1,
                        row++, 1, 1);
    }
    // The three spin buttons fill rows 0 to 2, so this row is 3. The check below sits in row 6 and
    // leaves 4 and 5 empty.
    gtk_grid_attach(GTK_GRID(grid), label("文字削除単位："), 0, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo(item_ptn14), 1, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(grid),
                    gtk_check_button_new_with_label("変換行にASCII文字を送る"),
                    0, 6, 2, 1);
}

struct Page {
    const char *tab;
    // Also the mark of work left to do: non-null until the page has been built, then null.
    void (*build)(GtkWidget *page);
    GtkWidget *frame = nullptr;
};

// The order is the tab order, and make_window relies on it by index: 0 is the page built at once
// and 5 the dictionary page that gets its outline early.
Page pages[] = {
    {"変換", henkan}, {"入力／表示", nyuryoku}, {"学習", gakusyu},
    {"キー", key},    {"ローマ字", romaji},     {"辞書", jisho},
    {"環境", kankyo},
};

void build(Page &p) {
    p.build(p.frame);
    // Pages built later miss the window's own show_all, and new GTK 3 widgets start hidden, so
    // each page shows its contents here.
    gtk_widget_show_all(p.frame);
    p.build = nullptr;
}

// The rest of the pages, one a call.
gboolean build_one_later(gpointer) {
    // Scans from the start each time and stops at the first page not yet built. Page 0 is done by
    // then, so six calls build pages 1 to 6 and the seventh finds none and removes the source.
    // Returning after each page lets waiting events and redraws run in between.
    for (Page &p : pages) {
        if (p.build != nullptr) {
            build(p);
            return G_SOURCE_CONTINUE;
        }
    }
    return G_SOURCE_REMOVE;
}

gboolean start_later(GtkWidget *window, cairo_t *, gpointer) {
    // Disconnects itself by the same function and null data it was connected with; otherwise every
    // redraw would queue another idle source.
    g_signal_handlers_disconnect_by_func(
        window, reinterpret_cast<gpointer>(start_later), nullptr);
    // Low priority puts the building behind GTK's own resizing and redrawing, which run at higher
    // priorities.
    g_idle_add_full(G_PRIORITY_LOW, build_one_later, nullptr, nullptr);
    // FALSE lets the draw signal carry on to other handlers.
    return FALSE;
}

} // namespace

namespace plain {

Window make_window(const char *title) {
    Window w;
    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.window), title);
    // A window that cannot be resized takes the size its contents ask for, so it follows what the
    // pages request.
    gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w.window), vbox);
    w.notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(vbox), w.notebook, FALSE, FALSE, 0);
    // All the frames and tabs exist before any page is built, since build and jisho_first both
    // need the frame set here.
    for (Page &p : pages) {
        p.frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(p.frame), GTK_SHADOW_NONE);
        gtk_container_set_border_width(GTK_CONTAINER(p.frame), 10);
        gtk_notebook_append_page(GTK_NOTEBOOK(w.notebook), p.frame,
                                 gtk_label_new(p.tab));
    }
    build(pages[0]);
    // Done before show_all so that the outline is shown with the window, and the notebook counts
    // its size from the start. The page's builder stays set, so the idle callback still completes
    // it.
    jisho_first(pages[5].frame);
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_EDGE);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
    for (const char *l : {"ＯＫ", "キャンセル", "適用", "ヘルプ"}) {
        gtk_container_add(GTK_CONTAINER(bbox), button(l, 0));
    }
    gtk_widget_show_all(w.window);
    // Showing the window only schedules its drawing, so connecting afterwards still catches the
    // first frame. The handler runs after the default one, when the contents have been painted.
    g_signal_connect_after(w.window, "draw", G_CALLBACK(start_later), nullptr);
    return w;
}

// Turns true as the last builder is cleared, one idle call before the source removes itself. Pages
// get built only while the main loop runs, so a caller that waits for this must keep the loop
// turning.
bool pages_built() {
    for (const Page &p : pages) {
        if (p.build != nullptr) {
            return false;
        }
    }
    return true;
}

} // namespace plain
