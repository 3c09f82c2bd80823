#include "bushu/gui/windows.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bushu/core/kanjidic.h"
#include "bushu/core/lookup.h"
#include "bushu/core/worker.h"
#include "bushu/gui/dialogs.h"
#include "bushu/gui/orbim.h"
#include "bushu/gui/tegaki_pad.h"
#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"
#include "common/gtk/gtkkuventry.h"
#include "common/gtk/help_view.h"

namespace kuv::bushu {

GtkWidget *toplevel = nullptr;
GtkWidget *bsShell = nullptr;
GtkWidget *stat_label = nullptr;
GtkWidget *bushuEntry = nullptr;
GtkWidget *soukakuEntry = nullptr;
GtkWidget *resultEntry = nullptr;
GtkWidget *bsKakusuuEntry = nullptr;
GtkWidget *ichiranButton = nullptr;
GtkWidget *searchButton = nullptr;
GtkWidget *applyButton = nullptr;
GtkWidget *cancelButton = nullptr;
GtkWidget *helpButton = nullptr;
GtkWidget *bsSearchButton = nullptr;
GtkWidget *bsCancelButton = nullptr;
GtkWidget *bsHelpButton = nullptr;
GtkWidget *nearCountCheck = nullptr;
GtkWidget *tegakiButton = nullptr;
GtkWidget *kouhoInfoLabel = nullptr;
kouho_viewer *mainviewer = nullptr;
kouho_viewer *bsviewer = nullptr;
int bs_shown = 0;

namespace {

// Entries take at most this many characters.
constexpr int kEntryMax = 128;
// Bytes of the radical name that a lookup uses.
constexpr size_t kNameBytes = 50;

GtkWidget *bushuLabel = nullptr;
GtkWidget *soukakuLabel = nullptr;
GtkWidget *resultLabel = nullptr;
GtkWidget *bsKakusuuLabel = nullptr;
// What had the main window's focus when the radical list opened.
GtkWidget *focus_before_list = nullptr;

GtkWidget *new_entry() {
    return gtk_kuventry_new_with_max_length(kEntryMax);
}

GtkWidget *new_spin(int upper) {
    GtkAdjustment *a = gtk_adjustment_new(0, 0, upper, 1, 5, 0);
    GtkWidget *spin = gtk_spin_button_new(a, 1, 0);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    return spin;
}

int spin_value(GtkWidget *spin) {
    // Takes what the user typed but did not confirm.
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

GtkWidget *add_label(GtkWidget *box, const char *text) {
    GtkWidget *label = gtk_label_new(text);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 1);
    return label;
}

// The caption names the control for screen readers, as a relation and as
// its name (the caption without its colon and spacing).
void caption(GtkWidget *label, GtkWidget *control, const char *name) {
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
    atk_object_set_name(gtk_widget_get_accessible(control), name);
}

// A button with a visible accelerator on "clicked", shown in its tooltip.
GtkWidget *new_button(const char *label, GtkAccelGroup *accel, guint key,
                      GdkModifierType mods, GCallback clicked) {
    GtkWidget *b = gtk_button_new_with_label(label);
    gtk_widget_add_accelerator(b, "clicked", accel, key, mods,
                               GTK_ACCEL_VISIBLE);
    gtk_widget_set_tooltip_text(
        b, gtk::GStr(gtk_accelerator_get_label(key, mods)).get());
    g_signal_connect(b, "clicked", clicked, nullptr);
    return b;
}

GtkWidget *add_row(GtkWidget *vbox) {
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 1);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 1);
    return row;
}

void add_separator(GtkWidget *vbox) {
    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 1);
}

GtkWidget *add_button_box(GtkWidget *vbox, GtkButtonBoxStyle layout) {
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), layout);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 1);
    return bbox;
}

void add_default_button(GtkWidget *bbox, GtkWidget *button) {
    gtk_widget_set_can_default(button, TRUE);
    gtk_container_add(GTK_CONTAINER(bbox), button);
}

GtkWidget *new_window(const char *title, GtkAccelGroup **accel) {
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), title);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    // The window holds the group; ours goes at the end of this call.
    auto group = kuv::gtk::GRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(w), group.get());
    *accel = group.get();
    return w;
}

// The main window comes back with the keyboard focus on focus (else on the
// button that opens the list): an insensitive window keeps none.
// The information line follows the main viewer's cursor.
void show_kouho_info(kouho_viewer *v) {
    std::string info;
    if (v->model.has_results()) {
        info = euc_to_utf8_lossy(
            kanji_info_line(pickup_kouho(v->model.table, v->model.pos)));
    }
    gtk_label_set_text(GTK_LABEL(kouhoInfoLabel), info.c_str());
    gtk_widget_set_tooltip_text(kouhoInfoLabel,
                                info.empty() ? nullptr : info.c_str());
    atk_object_set_description(gtk_widget_get_accessible(v->canvas),
                               info.c_str());
}

void close_radical_list(GtkWidget *focus) {
    gtk_widget_hide(bsShell);
    gtk_widget_set_sensitive(toplevel, TRUE);
    gtk_window_present_with_time(GTK_WINDOW(toplevel),
                                 gtk_get_current_event_time());
    gtk_widget_grab_focus(focus != nullptr ? focus : ichiranButton);
}

// Return in the radical name or the stroke count presses 検索, unless a
// lookup runs (the button is insensitive then). While a preedit is pending
// the input-method server takes Return for itself and it never gets here.
void cb_search_on_return(GtkWidget *, gpointer) {
    if (gtk_widget_is_sensitive(searchButton)) {
        gtk_button_clicked(GTK_BUTTON(searchButton));
    }
}

} // namespace

GtkWidget *create_toplevel() {
    GtkAccelGroup *accel = nullptr;
    toplevel = new_window("kuvbushu", &accel);
    g_object_set_data(G_OBJECT(toplevel), "toplevel", toplevel);
    g_object_set_data(G_OBJECT(toplevel), "accel", accel);
    return toplevel;
}

void create_main_window() {
    auto *accel = static_cast<GtkAccelGroup *>(
        g_object_get_data(G_OBJECT(toplevel), "accel"));
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_box_set_homogeneous(GTK_BOX(vbox), FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 3);
    gtk_container_add(GTK_CONTAINER(toplevel), vbox);

    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    stat_label = gtk_label_new("　　　");
    gtk_container_add(GTK_CONTAINER(frame), stat_label);
    gtk_box_pack_end(GTK_BOX(vbox), frame, FALSE, FALSE, 1);

    GtkWidget *row = add_row(vbox);
    bushuLabel = add_label(row, "部首名：");
    bushuEntry = new_entry();
    gtk_box_pack_start(GTK_BOX(row), bushuEntry, TRUE, TRUE, 1);
    ichiranButton = new_button(" 部首一覧 ", accel, GDK_KEY_b, GDK_MOD1_MASK,
                               G_CALLBACK(cb_popup_bs));
    gtk_box_pack_end(GTK_BOX(row), ichiranButton, FALSE, FALSE, 1);

    row = add_row(vbox);
    soukakuLabel = add_label(row, "総画数：");
    soukakuEntry = new_spin(30);
    gtk_box_pack_start(GTK_BOX(row), soukakuEntry, FALSE, FALSE, 1);
    nearCountCheck = gtk_check_button_new_with_label("±1画");
    gtk_box_pack_start(GTK_BOX(row), nearCountCheck, FALSE, FALSE, 1);
    searchButton = new_button(" 　検索　 ", accel, GDK_KEY_s, GDK_MOD1_MASK,
                              G_CALLBACK(cb_search));
    gtk_box_pack_end(GTK_BOX(row), searchButton, FALSE, FALSE, 1);

    add_separator(vbox);
    mainviewer = create_viewer(vbox, "kouhoViewer", cb_kouho_selected);
    kouhoInfoLabel = gtk_label_new("");
    gtk_widget_set_name(kouhoInfoLabel, "kouhoInfo");
    gtk_label_set_xalign(GTK_LABEL(kouhoInfoLabel), 0.0f);
    // A long line is cut, not the window widened.
    gtk_label_set_ellipsize(GTK_LABEL(kouhoInfoLabel), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(kouhoInfoLabel), 20);
    gtk_widget_set_hexpand(kouhoInfoLabel, TRUE);
    gtk_box_pack_start(GTK_BOX(vbox), kouhoInfoLabel, FALSE, FALSE, 1);
    mainviewer->cursor_moved = show_kouho_info;
    add_separator(vbox);

    row = add_row(vbox);
    resultLabel = add_label(row, "結　果：");
    g_object_set_data(G_OBJECT(toplevel), "resultLabel", resultLabel);
    resultEntry = new_entry();
    gtk_box_pack_start(GTK_BOX(row), resultEntry, TRUE, TRUE, 1);

    add_separator(vbox);
    GtkWidget *bbox = add_button_box(vbox, GTK_BUTTONBOX_EDGE);
    applyButton = new_button("入力", accel, GDK_KEY_l, GDK_MOD1_MASK,
                             G_CALLBACK(cb_apply));
    cancelButton = new_button("キャンセル", accel, GDK_KEY_g, GDK_CONTROL_MASK,
                              G_CALLBACK(cb_cancel));
    helpButton = new_button("へルプ", accel, GDK_KEY_h, GDK_MOD1_MASK,
                            G_CALLBACK(cb_help));
    for (GtkWidget *b : {applyButton, cancelButton, helpButton}) {
        add_default_button(bbox, b);
    }
    // No accelerator: the specified ones stay the only ones.
    tegakiButton = gtk_button_new_with_label("手書き");
    g_signal_connect(tegakiButton, "clicked", G_CALLBACK(cb_popup_tegaki),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(bbox), tegakiButton);

    g_signal_connect(toplevel, "delete-event", G_CALLBACK(cb_main_delete),
                     nullptr);
    caption(bushuLabel, bushuEntry, "部首名");
    caption(soukakuLabel, soukakuEntry, "総画数");
    caption(resultLabel, resultEntry, "結果");
    for (GtkWidget *e : {bushuEntry, soukakuEntry}) {
        g_signal_connect(e, "activate", G_CALLBACK(cb_search_on_return),
                         nullptr);
    }
    // Everything but the entries is realised with the window; the entries
    // take the status label before they are.
    gtk_widget_show_all(vbox);
    for (GtkWidget *e : {bushuEntry, resultEntry}) {
        gtk_widget_hide(e);
    }
    gtk_widget_realize(toplevel);
    for (GtkWidget *e : {bushuEntry, resultEntry}) {
        gtk_kuventry_change_stat_area(GTK_KUVENTRY(e), stat_label);
        gtk_widget_show(e);
    }
}

void create_bushu_window() {
    GtkAccelGroup *accel = nullptr;
    bsShell = new_window("kuvbushu - bushulist", &accel);
    g_object_set_data(G_OBJECT(bsShell), "bsShell", bsShell);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 3);
    gtk_container_add(GTK_CONTAINER(bsShell), vbox);

    GtkWidget *row = add_row(vbox);
    bsKakusuuLabel = add_label(row, "部首画数：");
    bsKakusuuEntry = new_spin(17);
    gtk_box_pack_start(GTK_BOX(row), bsKakusuuEntry, FALSE, FALSE, 1);
    bsSearchButton = new_button(" 　検索　 ", accel, GDK_KEY_s, GDK_MOD1_MASK,
                                G_CALLBACK(cb_bs_search));
    gtk_box_pack_end(GTK_BOX(row), bsSearchButton, FALSE, FALSE, 1);

    add_separator(vbox);
    bsviewer = create_viewer(vbox, "bsKouhoViewer", cb_bushu_selected);

    GtkWidget *bbox = add_button_box(vbox, GTK_BUTTONBOX_EDGE);
    bsCancelButton = new_button("キャンセル", accel, GDK_KEY_g,
                                GDK_CONTROL_MASK, G_CALLBACK(cb_popdown_bs));
    bsHelpButton = new_button("へルプ", accel, GDK_KEY_h, GDK_MOD1_MASK,
                              G_CALLBACK(cb_bs_help));
    add_default_button(bbox, bsCancelButton);
    add_default_button(bbox, bsHelpButton);

    g_signal_connect(bsShell, "delete-event", G_CALLBACK(cb_bs_delete),
                     nullptr);
    caption(bsKakusuuLabel, bsKakusuuEntry, "部首画数");
    gtk_widget_show_all(vbox);
}

namespace {

void abandon_lookup();

// "キャンセル", closing the main window and the warning's "OK".
void end_without_text() {
    send_answer_to_orbim(nullptr);
    popdown_widgets();
}

} // namespace

void create_windows() {
    create_main_window();
    create_bushu_window();
    init_dialog(toplevel);
    init_warning_dialog(toplevel, end_without_text);
    init_tegaki_pad(
        toplevel, [](const char *euc) { cb_kouho_selected(mainviewer, euc); });
    tegaki_button_setup(tegakiButton);
    for (kouho_viewer *v : {mainviewer, bsviewer}) {
        init_gc(v);
        refresh_buf(v);
    }
}

void popup_widgets() {
    gtk_window_present(GTK_WINDOW(toplevel));
}

void popdown_widgets() {
    abandon_lookup();
    popdown_tegaki();
    gtk_widget_hide(bsShell);
    gtk_widget_hide(toplevel);
}

namespace {

// What a lookup on the worker hands back.
struct LookupResult {
    bool ok = true;
    std::string error; // kuv_perror()'s text when a request failed
    kouho_table table;
};
using LookupWork =
    std::function<void(LookupResult &, const std::atomic<bool> *abandon)>;
using LookupShow = std::function<void(LookupResult &)>;

// Lives for the process, made with the first lookup.
RequestWorker *worker = nullptr;
// The lookup whose result the window waits for, or null. Its flag, once
// set, stops it before its next request.
std::shared_ptr<std::atomic<bool>> in_flight;

// A reply of the worker, run on the window's main loop. Always through an
// idle source of the default context: g_main_context_invoke would run it on
// the worker whenever the main thread is between two iterations.
void deliver_to_main_loop(RequestWorker::Reply reply) {
    auto run = [](gpointer data) -> gboolean {
        (*static_cast<RequestWorker::Reply *>(data))();
        return G_SOURCE_REMOVE;
    };
    auto free_reply = [](gpointer data) {
        std::unique_ptr<RequestWorker::Reply>(
            static_cast<RequestWorker::Reply *>(data));
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT, run,
        std::make_unique<RequestWorker::Reply>(std::move(reply)).release(),
        free_reply);
}

GdkCursor *busy_cursor() {
    static GdkCursor *cursor = [] {
        GdkDisplay *d = gtk_widget_get_display(toplevel);
        GdkCursor *c = gdk_cursor_new_from_name(d, "progress");
        return c != nullptr ? c : gdk_cursor_new_for_display(d, GDK_WATCH);
    }();
    return cursor;
}

// While a lookup runs, no other can be started and the pointer says so;
// everything else of the windows goes on.
void show_busy(bool busy) {
    // A focused button made insensitive leaves its window with no focus,
    // and the next keys would go nowhere: it gets the focus back afterwards
    // unless something else took it meanwhile.
    static GtkWidget *had_focus = nullptr;
    for (GtkWidget *b : {searchButton, ichiranButton, bsSearchButton}) {
        GtkWindow *w = GTK_WINDOW(gtk_widget_get_toplevel(b));
        if (busy && gtk_window_get_focus(w) == b) {
            had_focus = b;
        }
        gtk_widget_set_sensitive(b, !busy);
        if (!busy && b == had_focus) {
            if (gtk_window_get_focus(w) == nullptr) {
                gtk_widget_grab_focus(b);
            }
            had_focus = nullptr;
        }
    }
    for (GtkWidget *w : {toplevel, bsShell}) {
        if (GdkWindow *gw = gtk_widget_get_window(w)) {
            gdk_window_set_cursor(gw, busy ? busy_cursor() : nullptr);
        }
    }
}

// work runs on the worker, show afterwards on the main loop, unless the
// lookup was abandoned meanwhile.
void start_lookup(LookupWork work, LookupShow show) {
    if (worker == nullptr) {
        worker =
            std::make_unique<RequestWorker>(deliver_to_main_loop).release();
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    in_flight = flag;
    show_busy(true);
    worker->post([flag, work = std::move(work),
                  show = std::move(show)]() -> RequestWorker::Reply {
        auto result = std::make_shared<LookupResult>();
        work(*result, flag.get());
        if (!result->ok) {
            result->error = kuv_perror();
        }
        return [flag, result, show] {
            if (in_flight != flag) {
                return; // abandoned
            }
            in_flight.reset();
            show_busy(false);
            show(*result);
        };
    });
}

// The window was answered: the lookup's result is not wanted any more. The
// worker reads the reply in flight to its end, so the connection stays in
// step, and asks nothing more for it.
void abandon_lookup() {
    if (in_flight != nullptr) {
        in_flight->store(true);
        in_flight.reset();
        show_busy(false);
    }
}

// Where every lookup ends: the table, the cursor and the view back at the
// start, drawn. After a failed request the flag keeps the "no candidates"
// message from following the error.
void after_lookup(kouho_viewer *v, LookupResult &r, int &flag) {
    v->model.table = std::move(r.table);
    if (!r.ok) {
        show_dialog(r.error.c_str());
        flag = 1;
    }
    set_pos(v, 0);
    if (r.ok) {
        set_top(v, 0);
    } else {
        set_top2(v, 0);
    }
    refresh_buf(v);
    clear_and_draw_text(v);
}

void open_radical_list() {
    gtk_widget_show(bsShell);
    gtk_window_present(GTK_WINDOW(bsShell));
    gtk_widget_set_sensitive(toplevel, FALSE);
}

// 1 while "±1画" is on.
int near_count() {
    return nearCountCheck != nullptr && gtk_toggle_button_get_active(
                                            GTK_TOGGLE_BUTTON(nearCountCheck))
               ? 1
               : 0;
}

} // namespace

void get_main_kouho(kouho_viewer *v, int count, const char *name) {
    start_lookup(
        [count, name = std::string(name), spread = near_count()](
            LookupResult &r, const std::atomic<bool> *abandon) {
            r.ok = search_main_table(r.table, count, name.c_str(), spread,
                                     abandon);
        },
        [v](LookupResult &r) { after_lookup(v, r, first_call); });
}

void get_bs_kouho(kouho_viewer *v, int count) {
    start_lookup(
        [count](LookupResult &r, const std::atomic<bool> *abandon) {
            r.ok = search_bs_table(r.table, count, abandon);
        },
        [v](LookupResult &r) { after_lookup(v, r, bs_first_call); });
}

bool lookup_running() {
    return in_flight != nullptr;
}

void wait_for_lookups() {
    if (worker != nullptr) {
        worker->wait_idle();
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void cb_popup_bs(GtkWidget *, gpointer) {
    focus_before_list = gtk_window_get_focus(GTK_WINDOW(toplevel));
    if (bs_shown) {
        open_radical_list();
        return;
    }
    start_lookup(
        [](LookupResult &r, const std::atomic<bool> *) {
            r.ok = kotod_connect_check() == 0;
        },
        [](LookupResult &r) {
            if (!r.ok) {
                show_dialog(r.error.c_str());
                return;
            }
            bs_shown = 1;
            open_radical_list();
        });
}

void cb_search(GtkWidget *, gpointer) {
    int count = spin_value(soukakuEntry);
    std::string name =
        euc_head(gtk_kuventry_get_text(GTK_KUVENTRY(bushuEntry)), kNameBytes);
    get_main_kouho(mainviewer, count, name.c_str());
}

void cb_apply(GtkWidget *, gpointer) {
    const char *text = gtk_kuventry_get_text(GTK_KUVENTRY(resultEntry));
    if (text[0] == '\0') {
        show_warning_dialog("入力文字がないまま終了します");
        return;
    }
    send_answer_to_orbim(text);
    popdown_widgets();
}

void cb_cancel(GtkWidget *, gpointer) {
    end_without_text();
}

void cb_help(GtkWidget *, gpointer) {
    gtk::kuv_onlinehelp_open("BUSHU_INPUT");
}

gboolean cb_main_delete(GtkWidget *, GdkEvent *, gpointer) {
    // While the radical list is open the main window is insensitive and
    // closing it does nothing.
    if (gtk_widget_is_sensitive(toplevel)) {
        end_without_text();
    }
    return TRUE;
}

void cb_kouho_selected(kouho_viewer *, const char *euc) {
    if (euc != nullptr) {
        // The cursor goes to the new end.
        gtk_kuventry_append_text(GTK_KUVENTRY(resultEntry), euc);
    }
}

void cb_bs_search(GtkWidget *, gpointer) {
    get_bs_kouho(bsviewer, spin_value(bsKakusuuEntry));
}

void cb_popdown_bs(GtkWidget *, gpointer) {
    close_radical_list(focus_before_list);
}

void cb_bs_help(GtkWidget *, gpointer) {
    gtk::kuv_onlinehelp_open("BUSHU_LIST");
}

gboolean cb_bs_delete(GtkWidget *, GdkEvent *, gpointer) {
    close_radical_list(focus_before_list);
    return TRUE;
}

void cb_bushu_selected(kouho_viewer *, const char *euc) {
    if (euc == nullptr) {
        return;
    }
    gtk_kuventry_set_text(GTK_KUVENTRY(bushuEntry), euc);
    // The stroke count is what the user gives next.
    close_radical_list(soukakuEntry);
}

} // namespace kuv::bushu
