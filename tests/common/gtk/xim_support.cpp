#include "tests/common/gtk/xim_support.h"

#include <poll.h>

#include <cstring>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include "common/gtk/gtkkuventry.h"
#include "tests/common/gtk/entry_support.h"

namespace entrytest {

ImWindow::ImWindow(bool status, int status_height) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, -1);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_container_add(GTK_CONTAINER(window), box);
    entry = gtk_kuventry_new_with_max_length(128);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    if (status) {
        label = gtk_label_new("");
        gtk_widget_set_size_request(label, -1, status_height);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        // The toplevel gets its X window here, before the label is handed over as status area and
        // before anything is shown.
        gtk_widget_realize(window);
        gtk_kuventry_change_stat_area(GTK_KUVENTRY(entry), label);
    }
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    // X refuses input focus to a window that is not viewable, so mapping is waited for before
    // focus is asked for.
    wait_for([&] { return gtk_widget_get_mapped(window); });
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    wait_for([&] { return gtk_widget_has_focus(entry); });
}

ImWindow::~ImWindow() {
    gtk_widget_destroy(window);
    // Runs what the destruction left queued, so it does not spill into the next window's test.
    drain();
}

std::string ImWindow::text() const {
    return gtk_entry_get_text(GTK_ENTRY(entry));
}

// Only the size comes from the allocation: its x and y are relative to a GdkWindow that need not
// be the toplevel's, so the origin is translated from the widget's own 0,0.
GdkRectangle ImWindow::in_toplevel(GtkWidget *w) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &x,
                                     &y);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    return {x, y, a.width, a.height};
}

Bells::Bells() {
    dpy_ = XOpenDisplay(nullptr);
    int opcode = 0, error_base = 0, major = XkbMajorVersion,
        minor = XkbMinorVersion;
    if (dpy_ == nullptr || !XkbQueryExtension(dpy_, &opcode, &event_base_,
                                              &error_base, &major, &minor)) {
        ADD_FAILURE() << "no XKB on the display";
        return;
    }
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    // The round trip puts the selection in force before the constructor returns; a bell rung
    // straight afterwards is counted.
    XSync(dpy_, False);
}

Bells::~Bells() {
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
    }
}

int Bells::count() {
    if (dpy_ == nullptr) {
        return -1;
    }
    // The program's bells reach the X server, then their notices reach us
    // ahead of the answer to our own round trip.
    drain();
    // Passing False keeps queued events; discarding them here or in the next call would lose
    // notices.
    XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
    XSync(dpy_, False);
    while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        // XKB sends all its events under one event code, so the kind has to be read from xkb_type.
        if (ev.type == event_base_ &&
            reinterpret_cast<XkbEvent *>(&ev)->any.xkb_type == XkbBellNotify) {
            ++n_;
        }
    }
    // The total is kept between calls: two bells, a call, one more bell and a second call give 2,
    // then 3.
    return n_;
}

Heartbeat::Heartbeat() {
    // Sets last before the first tick; left at 0, the first gap would be the whole monotonic clock
    // reading.
    restart();
    id = g_timeout_add(
        10,
        +[](gpointer p) -> gboolean {
            auto *h = static_cast<Heartbeat *>(p);
            gint64 now = g_get_monotonic_time();
            // A gap is recorded when the timer next runs, so a hold shows up only after the loop
            // has turned again. With the last tick at 1000000 us and the next at 1250000, the gap
            // is 250000, which max_gap_ms gives as 250.
            h->max_gap = std::max(h->max_gap, now - h->last);
            h->last = now;
            return G_SOURCE_CONTINUE;
        },
        this);
}

Heartbeat::~Heartbeat() {
    // The timer holds a bare pointer to this object, so it must go first.
    g_source_remove(id);
}

void Heartbeat::restart() {
    last = g_get_monotonic_time();
    max_gap = 0;
}

namespace {

// Creates the atom if the server lacks it, blocking for the reply; gives 0 when there is no reply.
uint32_t intern(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name),
        nullptr);
    uint32_t a = r != nullptr ? r->atom : 0;
    free(r);
    return a;
}

} // namespace

Peer::Peer(bool own_server_selection) {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) {
        ADD_FAILURE() << "the peer has no display";
        return;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(conn_);
    // Never mapped: it exists to be the owner of the selection.
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    servers_ = intern(conn_, "XIM_SERVERS");
    server_ = intern(conn_, "@server=_ORBIM");
    protocols_ = intern(conn_, "WM_PROTOCOLS");
    ping_ = intern(conn_, "_NET_WM_PING");
    // The answers to pings go to the root window, for a window manager.
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    if (own_server_selection) {
        xcb_set_selection_owner(conn_, window_, server_, XCB_CURRENT_TIME);
    }
    // The server handles a connection's requests in order, so this reply shows that those before
    // it have taken effect. The other methods use the same trick.
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    // Started last, because the thread reads the connection and atoms without a lock.
    thread_ = std::thread([this] { run(); });
}

Peer::~Peer() {
    quit_ = true;
    // After a failed connection no thread was started. Otherwise it must end before the
    // disconnect, since it uses conn_.
    if (thread_.joinable()) {
        thread_.join();
    }
    xcb_disconnect(conn_);
}

void Peer::run() {
    while (!quit_) {
        pollfd p = {xcb_get_file_descriptor(conn_), POLLIN, 0};
        // The 20 ms limit lets quit_ be noticed. It also picks up events that a reply wait on the
        // main thread has already read from the socket into xcb's queue, which would not wake
        // poll.
        poll(&p, 1, 20);
        while (xcb_generic_event_t *ev = xcb_poll_for_event(conn_)) {
            // Drops the top bit, which marks events sent by a client: 0xa1 becomes 33, a client
            // message.
            uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                // Refused, whatever was asked.
                auto *rq =
                    reinterpret_cast<xcb_selection_request_event_t *>(ev);
                xcb_selection_notify_event_t n{};
                n.response_type = XCB_SELECTION_NOTIFY;
                n.time = rq->time;
                n.requestor = rq->requestor;
                n.selection = rq->selection;
                n.target = rq->target;
                // A notify without a property is how a selection owner says no; the requestor need
                // not wait for its timeout.
                n.property = XCB_ATOM_NONE;
                xcb_send_event(conn_, 0, rq->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&n));
                xcb_flush(conn_);
            } else if (type == XCB_CLIENT_MESSAGE) {
                auto *cm = reinterpret_cast<xcb_client_message_event_t *>(ev);
                if (cm->type == protocols_ && cm->format == 32 &&
                    cm->data.data32[0] == ping_) {
                    std::lock_guard<std::mutex> lock(mu_);
                    // Timed on this thread, so a main loop that is slow to look does not lengthen
                    // the result.
                    answered_[cm->data.data32[1]] = g_get_monotonic_time();
                }
            }
            free(ev);
        }
        if (xcb_connection_has_error(conn_)) {
            return;
        }
    }
}

void Peer::write_servers(bool ours_first, size_t n) {
    std::vector<uint32_t> atoms;
    if (ours_first) {
        atoms.push_back(server_);
    }
    // PRIMARY serves as the filler name. With ours_first and n = 3 the list has four atoms;
    // without it and n = 0 the property exists but is empty, unlike after delete_servers.
    atoms.resize(atoms.size() + n, XCB_ATOM_PRIMARY);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, servers_,
                        XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                        atoms.data());
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

void Peer::delete_servers() {
    xcb_delete_property(conn_, root_, servers_);
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

std::optional<double> Peer::ping(unsigned long w, int ms) {
    uint32_t stamp;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A fresh stamp for each ping keeps a late answer to an earlier one from being taken for
        // this one.
        stamp = next_stamp_++;
    }
    xcb_client_message_event_t cm{};
    cm.response_type = XCB_CLIENT_MESSAGE;
    cm.format = 32;
    cm.window = static_cast<uint32_t>(w);
    cm.type = protocols_;
    cm.data.data32[0] = ping_;
    cm.data.data32[1] = stamp;
    cm.data.data32[2] = static_cast<uint32_t>(w);
    // Read before sending, so the answer cannot be stamped earlier than this.
    gint64 sent = g_get_monotonic_time();
    xcb_send_event(conn_, 0, static_cast<uint32_t>(w), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&cm));
    xcb_flush(conn_);
    std::optional<double> took;
    wait_for(
        [&] {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = answered_.find(stamp);
            if (it != answered_.end()) {
                // Microseconds to milliseconds, keeping the fraction: 2500 gives 2.5.
                took = (it->second - sent) / 1000.0;
            }
            return took.has_value();
        },
        ms);
    return took;
}

// The widget must be realised, or it has no GdkWindow to ask.
unsigned long xid_of(GtkWidget *w) {
    return GDK_WINDOW_XID(gtk_widget_get_window(w));
}

std::unique_ptr<orbimtest::Standin> start_orbim(std::vector<std::string> args) {
    auto orbim = std::make_unique<orbimtest::Standin>(std::move(args));
    // Set before the wait below, so GTK work goes on during it.
    orbim->set_pump([] { drain(); });
    // Its XIM server comes up after the rest.
    await(*orbim, "xim_ready");
    return orbim;
}

const orbimtest::Event *
await(orbimtest::Standin &orbim, std::string_view ev, size_t from,
      const std::function<bool(const orbimtest::Event &)> &pred, int ms) {
    const orbimtest::Event *found = nullptr;
    wait_for(
        [&] {
            orbim.poll_output();
            const auto &all = orbim.events();
            for (size_t i = from; i < all.size(); ++i) {
                if (all[i].ev() == ev && (!pred || pred(all[i]))) {
                    found = &all[i];
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

// Neither polls nor waits: it looks through the events gathered so far, so await the one that
// matters first. The matches are copies in order of arrival, and the result is empty when there
// are none.
std::vector<orbimtest::Event> attrs(const orbimtest::Standin &orbim,
                                    std::string_view list,
                                    std::string_view name, size_t from) {
    std::vector<orbimtest::Event> out;
    const auto &all = orbim.events();
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].ev() == "xim_attr" && all[i].s("list") == list &&
            all[i].s("name") == name) {
            out.push_back(all[i]);
        }
    }
    return out;
}

} // namespace entrytest
