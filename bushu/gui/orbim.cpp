/*
 * Talks to orbim over X: selection ownership shows who is present, client messages carry codes,
 * and the answer's bytes travel in a root window property. init_communication() comes first,
 * because it stores the display, the main window and orbim's window for the other functions.
 * Whatever claims a selection also needs the main window realized, since its X id becomes the
 * owner.
 */
#include "bushu/gui/orbim.h"

#include <stdio.h>
#include <stdlib.h>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include "bushu/core/answer.h"
#include "common/x11/orbim_check.h"

namespace kuv::bushu {

Window orbim_window = None;

namespace {

constexpr const char *kStartCheck = "_KUVBUSHU_START_CHK";
constexpr const char *kOrbimStart = "_BUSHU_START_PRO";
constexpr const char *kAnswer = "_BUSHU_START_PRO_OK";

Display *root_dpy = nullptr;
GtkWidget *g_main_window = nullptr;
void (*g_popup)() = nullptr;

Window xid_of(GtkWidget *w) {
    return gdk_x11_window_get_xid(gtk_widget_get_window(w));
}

// The owner of an existing selection, or None; the atom is not created.
Window owner_of(const char *selection) {
    Atom a = XInternAtom(root_dpy, selection, True);
    return a == None ? None : XGetSelectionOwner(root_dpy, a);
}

// Unlike owner_of(), this creates a missing atom, so another process can then look the selection
// up.
void claim(const char *selection) {
    XSetSelectionOwner(root_dpy, XInternAtom(root_dpy, selection, False),
                       xid_of(g_main_window), CurrentTime);
}

void send_to_orbim(long code, long word) {
    x11::orbim_send_message(root_dpy, orbim_window, code, word);
}

void take_messages(GtkWidget *main_window, gpointer) {
    gdk_window_add_filter(gtk_widget_get_window(main_window), cb_client_event,
                          nullptr);
}

} // namespace

void refuse_to_start() {
    fputs("kuvbushu cannot start alone\n", stderr);
    exit(1);
}

void init_communication(GtkWidget *main_window, void (*popup)()) {
    g_main_window = main_window;
    g_popup = popup;
    root_dpy = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(main_window));
    // The X server drops ownership when the owning window or its client goes, so an instance that
    // has ended leaves no mark behind.
    if (owner_of(kStartCheck) != None) {
        refuse_to_start();
    }
    orbim_window = owner_of(kOrbimStart);
    if (orbim_window == None) {
        refuse_to_start();
    }
    // GTK 3 has no client-event signal: the messages are taken from the
    // main window's GdkWindow, once it has one, before GDK looks at them.
    gtk_widget_add_events(main_window, GDK_PROPERTY_CHANGE_MASK);
    // The main window must not be realized yet, or this signal has already passed and the filter
    // is not installed.
    g_signal_connect(main_window, "realize", G_CALLBACK(take_messages),
                     nullptr);
}

void take_start_check() {
    claim(kStartCheck);
}

void send_ok() {
    // The claim goes out before the message on the same connection, so the selection is owned by
    // the time the message arrives.
    claim(kAnswer);
    send_to_orbim(kBushuReady, static_cast<long>(xid_of(g_main_window)));
}

GdkFilterReturn cb_client_event(GdkXEvent *xevent, GdkEvent *, gpointer) {
    auto *xe = static_cast<XEvent *>(xevent);
    // The window manager's WM_PROTOCOLS messages are GDK's.
    if (xe->type != ClientMessage || xe->xclient.format != 32 ||
        xe->xclient.message_type ==
            gdk_x11_get_xatom_by_name_for_display(
                gtk_widget_get_display(g_main_window), "WM_PROTOCOLS")) {
        return GDK_FILTER_CONTINUE;
    }
    // The format was checked above, so the data may be read as longs; unknown codes are left to
    // GDK.
    switch (xe->xclient.data.l[0]) {
    case kBushuPopup:
        g_popup();
        return GDK_FILTER_REMOVE;
    case kBushuNothing:
        return GDK_FILTER_REMOVE;
    default:
        return GDK_FILTER_CONTINUE;
    }
}

void send_answer_to_orbim(const char *euc) {
    std::vector<kuv_wchar> units = answer_units(euc);
    claim(kAnswer);
    // The parent as GDK records it: the root window for a top-level.
    GdkWindow *parent =
        gdk_window_get_parent(gtk_widget_get_window(g_main_window));
    // Format 8 makes the length a count of bytes, hence the multiplication, and the units go out
    // as they lie in memory. The property must be written before the message that announces it.
    XChangeProperty(root_dpy, gdk_x11_window_get_xid(parent),
                    XInternAtom(root_dpy, kAnswer, False), XA_STRING, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char *>(units.data()),
                    static_cast<int>(units.size() * sizeof(kuv_wchar)));
    send_to_orbim(kBushuAnswer, 0);
}

} // namespace kuv::bushu
