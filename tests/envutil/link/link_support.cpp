#include "tests/envutil/link/link_support.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include "envutil/core/models.h"
#include "envutil/core/settings.h"
#include "envutil/files/henv.h"
#include "envutil/link/link.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/orbim_filter.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/window.h"

using namespace kuv;
using namespace kuv::env;

namespace linktest {

Seen seen;

namespace {

// What the link stored of each record it hands to the page table to show:
// what the pages would show.
void record_fikuv() {
    ++seen.fikuv_calls;
    // The order is that of the record's words: henv gives 0 to 28, the six globals 29 to 34, so a
    // test can compare the array with what orbim sent.
    for (int i = 0; i < 29; ++i) {
        seen.fikuv[static_cast<size_t>(i)] = henv[i];
    }
    seen.fikuv[29] = tankan;
    seen.fikuv[30] = jinmei;
    seen.fikuv[31] = kousei;
    seen.fikuv[32] = kuten_chg;
    seen.fikuv[33] = ichiran_pos;
    seen.fikuv[34] = ichiran_layout;
}

// The window's filter (ClientMessageProc), noting on the way each record
// that the link hands to the page table.
GdkFilterReturn noting_filter(GdkXEvent *xevent, GdkEvent *, gpointer data) {
    auto *ev = static_cast<XEvent *>(xevent);
    if (!is_orbim_message(ev)) {
        return GDK_FILTER_CONTINUE;
    }
    auto *r = static_cast<EnvUtilRecord *>(data);
    // The record must be noted between these two calls: the first stores it in the globals, the
    // second acts on the result.
    OrbimMessage m = DoClientMessage(r, ev);
    if ((m.fill & kFillOrbimRecord) != 0) {
        record_fikuv();
    }
    envutil_after_orbim_message(r, m);
    return GDK_FILTER_REMOVE;
}

} // namespace

void LinkTest::SetUp() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    seen = Seen{};
    window_orbim = window_top = 0;
    fikuv_orbim.fill(0);
    fikuvlen_orbim = kylen_orbim = kystyle_orbim = rkstyle_orbim = 0;
    ky_orbim.reset();
    save_file_flag = 0;
    orbimcall = 1;

    main_window(&rec).window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(main_window(&rec).window), "KuvEnvUtil");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(main_window(&rec).window), box);
    main_window(&rec).notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(box), main_window(&rec).notebook, FALSE, FALSE,
                       0);
    // Seven pages give the indices 0 to 6; the page test expects 0, 3 and 4 and starts from 6.
    for (const char *tab :
         {"変換", "入力・表示", "学習", "キー", "ローマ字", "辞書", "環境"}) {
        gtk_notebook_append_page(GTK_NOTEBOOK(main_window(&rec).notebook),
                                 gtk_label_new(tab), gtk_label_new(tab));
    }
    main_window(&rec).apply_button = gtk_button_new_with_label("適用");
    gtk_box_pack_start(GTK_BOX(box), main_window(&rec).apply_button, FALSE,
                       FALSE, 0);
    tekiyou_button = main_window(&rec).apply_button;
    // Realizing creates the X window without showing it: xid() and the filter need it before
    // link() shows anything.
    gtk_widget_realize(main_window(&rec).window);
    dpy = xdpy();
}

void LinkTest::TearDown() {
    // The stand-in ends before our window goes, as orbim outlives nothing.
    orbim.reset();
    // No window exists when SetUp gave up for want of a display; TearDown runs even then.
    if (main_window(&rec).window) {
        gdk_window_remove_filter(
            gtk_widget_get_window(main_window(&rec).window), noting_filter,
            &rec);
        gtk_widget_destroy(main_window(&rec).window);
    }
    tekiyou_button = nullptr;
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

Display *LinkTest::xdpy() const {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

unsigned long LinkTest::xid() const {
    return GDK_WINDOW_XID(gtk_widget_get_window(main_window(&rec).window));
}

void LinkTest::link(std::vector<std::string> args) {
    orbim = std::make_unique<orbimtest::Standin>(std::move(args));
    orbim->set_pump([] {
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
    });
    DoCallFromOrbim(xdpy(), xid(), main_window(&rec).window);
    gdk_window_add_filter(gtk_widget_get_window(main_window(&rec).window),
                          noting_filter, &rec);
    ASSERT_EQ(orbim->cmd("wait 3").ev(), "ok");
    gtk_widget_show_all(main_window(&rec).window);
    ASSERT_EQ(orbim->cmd("waitmap").ev(), "ok");
    settle();
}

void LinkTest::settle() {
    ASSERT_EQ(orbim->cmd("sync").ev(), "ok");
    // Fetches what the server holds for us; False keeps the queued events, True would drop them.
    // Handling one event can cause others, hence the rounds.
    XSync(xdpy(), False);
    for (int i = 0; i < 3; ++i) {
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
        XSync(xdpy(), False);
    }
}

bool LinkTest::pump_until(const std::function<bool()> &pred, int timeout_ms) {
    // Milliseconds to microseconds, in long long: 5000 becomes 5000000. A condition that already
    // holds succeeds whatever the timeout.
    long long deadline = orbimtest::now_us() + timeout_ms * 1000LL;
    while (!pred()) {
        if (orbimtest::now_us() > deadline) {
            return false;
        }
        gtk_main_iteration_do(FALSE);
        orbim->poll_output();
        g_usleep(200);
    }
    return true;
}

void LinkTest::edited() {
    gtk_widget_set_sensitive(main_window(&rec).apply_button, TRUE);
    // Two bits, 1 and 4, so that clearing just one of them would still show.
    save_file_flag = 5;
}

bool LinkTest::apply_sensitive() const {
    return gtk_widget_get_sensitive(main_window(&rec).apply_button);
}

void LinkTest::put_words(const char *name, Atom type, int format,
                         const std::vector<long> &values) {
    Display *d = xdpy();
    // Xlib wants format 16 as an array of short and format 32 as an array of long, even where long
    // has 64 bits. The count passed is of elements, not bytes.
    std::vector<short> shorts(values.begin(), values.end());
    const unsigned char *data =
        format == 32 ? reinterpret_cast<const unsigned char *>(values.data())
                     : reinterpret_cast<const unsigned char *>(shorts.data());
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), type,
                    format, PropModeReplace, data,
                    static_cast<int>(values.size()));
    XSync(d, False);
}

// The length comes from the string, so inner NUL bytes are kept and no terminator is added. An
// empty string leaves a property that exists with length 0, which is not the same as a missing
// one.
void LinkTest::put_bytes(const char *name, Atom type,
                         const std::string &bytes) {
    Display *d = xdpy();
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), type,
                    8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<int>(bytes.size()));
    XSync(d, False);
}

} // namespace linktest
