/*
 * Passes client messages between the utility and orbim: SendMessage is the way out,
 * DoClientMessage the way in. An incoming event is checked, its code picks a handler from a
 * constant table, and the handler's result tells the window what to refill or which page to raise.
 * DoCallFromOrbim belongs at the start, since it sets the display and the window that later sends
 * and handlers use.
 */
#include "envutil/link/link.h"

#include <cstdlib>

#include <X11/Xlib.h>

#include "common/base/msgcat.h"
#include "common/x11/orbim_check.h"
#include "envutil/core/messages.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/link/romaji_link.h"
#include "envutil/link/wire/wire.h"
#include "envutil/link/xprop.h"

namespace kuv::env {

Display *dpy = nullptr;
unsigned long window_orbim = 0;
unsigned long window_top = 0;
// ShellFIKuv fills the first kOutgoingWords slots and sets fikuvlen_orbim to that count; the slots
// after them stay zero.
std::array<std::int32_t, 61> fikuv_orbim{};
int fikuvlen_orbim = 0;
int kylen_orbim = 0;
// While this or rkstyle_orbim is 0, the matching Cancel function returns -1 and sends nothing.
int kystyle_orbim = 0;
int rkstyle_orbim = 0;

using orbimlink::kMagic;

namespace {

Window find_orbim(Display *display) {
    return orbimlink::selection_owner(display, orbimlink::Name::start);
}

// A handler fills the models and says what the window is left to do; one
// that is not handled leaves the pages and the change state as they are.
using Handler = OrbimMessage (*)(Display *, EnvUtilRecord *, int);

// Without arguments the message still counts as handled, so the window clears its change state
// although nothing is refilled.
OrbimMessage handled(unsigned fill = 0, int front = -1) {
    return {true, fill, front};
}

// std::exit does not return, which is why this handler has no result to give.
OrbimMessage end_at_once(Display *, EnvUtilRecord *, int) {
    window_orbim = 0;
    msg_close(mess_cat);
    mess_cat = nullptr;
    std::exit(0);
}

OrbimMessage to_fk(Display *display, EnvUtilRecord *r, int code) {
    orbim_to_fk(display, r, code);
    return handled(kFillOrbimKey);
}

OrbimMessage to_rk(Display *display, EnvUtilRecord *r, int code) {
    orbim_to_rk(display, r, code);
    return handled(kFillOrbimRomaji);
}

OrbimMessage fikuv(Display *display, EnvUtilRecord *r, int) {
    // A refused record refilled nothing: the pages still show the user's
    // edits, which must stay marked for Apply.
    if (ShellFIKuv(display, r) != 0) {
        return {};
    }
    return handled(kFillOrbimRecord);
}

OrbimMessage kbfile(Display *display, EnvUtilRecord *, int) {
    ShellKBFile(display);
    return handled();
}

OrbimMessage rkfile(Display *display, EnvUtilRecord *, int) {
    ShellRKFile(display);
    return handled();
}

// 80 to 82: the window at the conversion, key or romaji page.
OrbimMessage at_page(Display *, EnvUtilRecord *, int code) {
    constexpr PageIndex kFront[] = {kPageHenkan, kPageKey, kPageRomaji};
    // Code 81, for example, gives index 1, the key page. The index stays in range because the
    // table enters this handler for 80 to 82 only.
    return handled(0, kFront[code - 80]);
}

// Codes 4..82 from orbim; a null entry is a code we ignore.
struct Dispatch {
    // Indexed by the code itself, hence the extra slot; the empty braces make each slot null until
    // the constructor sets it.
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
        for (int c = 80; c <= 82; ++c) {
            at[c] = at_page;
        }
    }
};
// Being constexpr, the table is built by the compiler, and a code beyond its end in the
// constructor would not compile.
constexpr Dispatch dispatch;

} // namespace

int SendMessage(Display *display, unsigned long dest, long w0, long code) {
    if (display == nullptr) {
        return -1;
    }
    // Callers pass window_orbim, so 0 means orbim was not found yet. The window found here is
    // stored, and later sends skip the lookup.
    if (dest == 0) {
        window_orbim = find_orbim(display);
        dest = window_orbim;
        if (dest == 0) {
            return -1;
        }
    }
    return x11::orbim_send_message(display, dest, w0, code) ? 0 : -1;
}

int DoCallFromOrbim(Display *display, unsigned long xid, GtkWidget *) {
    if (display == nullptr) {
        return -1;
    }
    dpy = display;
    window_top = xid;
    window_orbim = find_orbim(display);
    Atom answer = orbimlink::link_atom(display, orbimlink::Name::answer, true);
    XSetSelectionOwner(display, answer, xid, CurrentTime);
    // XSetSelectionOwner reports no failure, so the outcome is learnt by asking for the owner, and
    // only after the request.
    long code = XGetSelectionOwner(display, answer) != None ? 3 : 15;
    SendMessage(display, window_orbim, kMagic, code);
    return 0;
}

// The type is tested before xclient is read, since XEvent is a union, and format 32 is what makes
// data.l the right view of the data.
bool is_orbim_message(const XEvent *event) {
    return event != nullptr && event->type == ClientMessage &&
           event->xclient.format == 32 && event->xclient.data.l[0] == kMagic;
}

OrbimMessage DoClientMessage(EnvUtilRecord *r, const XEvent *event) {
    // The code is compared as a long, before the cast to int, so that a large value cannot be
    // narrowed into the table's range.
    if (r == nullptr || !is_orbim_message(event) ||
        event->xclient.data.l[1] < orbimlink::kFirstCode ||
        event->xclient.data.l[1] > orbimlink::kLastCode) {
        return {};
    }
    const XClientMessageEvent &cm = event->xclient;
    int code = static_cast<int>(cm.data.l[1]);
    Handler h = dispatch.at[static_cast<size_t>(code)];
    if (h == nullptr) {
        return {};
    }
    // The event's own display serves until dpy has been set.
    return h(dpy != nullptr ? dpy : cm.display, r, code);
}

int ShellKBFile(Display *display) {
    return SendMessage(display, window_orbim, kMagic, 57);
}

int ShellRKFile(Display *display) {
    return SendMessage(display, window_orbim, kMagic, 70);
}

} // namespace kuv::env
