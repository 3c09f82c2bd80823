#include "envutil/link/link.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "common/base/msgcat.h"
#include "common/x11/orbim_check.h"
#include "envutil/core/messages.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/link/romaji_link.h"
#include "envutil/link/wire/wire.h"
#include "envutil/link/xprop.h"

namespace kuv::env {

unsigned long window_orbim = 0;
unsigned long window_top = 0;
std::array<std::int32_t, 61> fikuv_orbim{};
int fikuvlen_orbim = 0;
int kylen_orbim = 0;
int kystyle_orbim = 0;
int rkstyle_orbim = 0;

using orbimlink::kMagic;

namespace {

// The display the announcement was made on, for the message handlers.
Display *link_dpy = nullptr;

Window find_orbim(Display *dpy) {
    return orbimlink::selection_owner(dpy, orbimlink::Name::start);
}

int end_at_once(Display *, EnvUtilRecord *, int) {
    window_orbim = 0;
    msg_close(mess_cat);
    mess_cat = nullptr;
    std::exit(0);
}

int show_at_page(EnvUtilRecord *r, int page) {
    if (r->window) {
        gtk_widget_show_all(r->window);
    }
    // After the show: a notebook does not switch to a page still hidden.
    if (r->notebook) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(r->notebook), page);
    }
    if (r->window) {
        gtk_window_present(GTK_WINDOW(r->window));
    }
    return 1;
}

int to_fk(Display *dpy, EnvUtilRecord *r, int code) {
    orbim_to_fk(dpy, r, code);
    return 1;
}

int to_rk(Display *dpy, EnvUtilRecord *r, int code) {
    orbim_to_rk(dpy, r, code);
    return 1;
}

int fikuv(Display *dpy, EnvUtilRecord *r, int) {
    // A refused record refilled nothing: the pages still show the user's
    // edits, which must stay marked for Apply.
    return ShellFIKuv(dpy, r) == 0;
}

int kbfile(Display *dpy, EnvUtilRecord *, int) {
    ShellKBFile(dpy);
    return 1;
}

int rkfile(Display *dpy, EnvUtilRecord *, int) {
    ShellRKFile(dpy);
    return 1;
}

int page0(Display *, EnvUtilRecord *r, int) {
    return show_at_page(r, 0);
}
int page3(Display *, EnvUtilRecord *r, int) {
    return show_at_page(r, 3);
}
int page4(Display *, EnvUtilRecord *r, int) {
    return show_at_page(r, 4);
}

// A handler returns 1 when the pages now show what orbim has in force.
using Handler = int (*)(Display *, EnvUtilRecord *, int);

// Codes 4..82 from orbim; a null entry is a code we ignore.
struct Dispatch {
    std::array<Handler, orbimlink::kLastCode + 1> at{};
    constexpr Dispatch() {
        at[4] = end_at_once;
        for (int c : {49, 50, 55, 57, 61, 64}) {
            at[c] = to_fk;
        }
        at[65] = fikuv;
        at[66] = kbfile;
        at[69] = rkfile;
        for (int c = 70; c <= 76; ++c) {
            at[c] = to_rk;
        }
        at[80] = page0;
        at[81] = page3;
        at[82] = page4;
    }
};
constexpr Dispatch dispatch;

} // namespace

int SendMessage(Display *dpy, unsigned long dest, long w0, long code) {
    if (dpy == nullptr) {
        return -1;
    }
    if (dest == 0) {
        window_orbim = find_orbim(dpy);
        dest = window_orbim;
        if (dest == 0) {
            return -1;
        }
    }
    return x11::orbim_send_message(dpy, dest, w0, code) ? 0 : -1;
}

int DoCallFromOrbim(Display *dpy, unsigned long xid, GtkWidget *) {
    if (dpy == nullptr) {
        return -1;
    }
    link_dpy = dpy;
    window_top = xid;
    window_orbim = find_orbim(dpy);
    Atom answer = orbimlink::link_atom(dpy, orbimlink::Name::answer, true);
    XSetSelectionOwner(dpy, answer, xid, CurrentTime);
    long code = XGetSelectionOwner(dpy, answer) != None ? 3 : 15;
    SendMessage(dpy, window_orbim, kMagic, code);
    return 0;
}

int DoClientMessage(EnvUtilRecord *r, const XEvent *event) {
    if (r == nullptr || event == nullptr || event->type != ClientMessage) {
        return 0;
    }
    const XClientMessageEvent &cm = event->xclient;
    if (cm.format != 32 || cm.data.l[0] != kMagic ||
        cm.data.l[1] < orbimlink::kFirstCode ||
        cm.data.l[1] > orbimlink::kLastCode) {
        return 0;
    }
    int code = static_cast<int>(cm.data.l[1]);
    Handler h = dispatch.at[static_cast<size_t>(code)];
    if (h == nullptr) {
        return 0;
    }
    Display *dpy = link_dpy ? link_dpy : cm.display;
    if (h(dpy, r, code) == 0) {
        return 1;
    }
    if (r->apply_button) {
        gtk_widget_set_sensitive(r->apply_button, FALSE);
    }
    save_file_flag = 0;
    return 1;
}

GdkFilterReturn ClientMessageProc(GdkXEvent *xevent, GdkEvent *,
                                  gpointer data) {
    auto *ev = static_cast<XEvent *>(xevent);
    if (ev->type != ClientMessage || ev->xclient.format != 32 ||
        ev->xclient.data.l[0] != kMagic) {
        return GDK_FILTER_CONTINUE;
    }
    DoClientMessage(static_cast<EnvUtilRecord *>(data), ev);
    return GDK_FILTER_REMOVE;
}

int ShellKBFile(Display *dpy) {
    return SendMessage(dpy, window_orbim, kMagic, 57);
}

int ShellRKFile(Display *dpy) {
    return SendMessage(dpy, window_orbim, kMagic, 70);
}

} // namespace kuv::env
