#include "common/gtk/xim_link.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <xcb-imdkit/encoding.h>
#include <xcb/xcbext.h>

#include "common/base/handle.h"
#include "common/x11/xhandle.h"

namespace kuv::gtk {

namespace {

constexpr char kLinkKey[] = "kuv-xim-link";

// Property names for the messages the link writes (keys, set-values): as
// many may wait for the server's acknowledgement; the next waits for one.
constexpr size_t kKeyAtoms = 32;

// Changes of the list of servers within one frame are looked at once.
constexpr guint kFrameMs = 16;
// How long the answers about the list may take, and the server found to
// open and tell its styles, before the link gives up on them.
constexpr gint64 kAskWaitUs = 1000000;
constexpr guint kOpenWaitMs = 3000;
// The library reads a server's TRANSPORT answer up to this length.
constexpr uint32_t kTransportLongs = 100000;

// Whether the first names of a list of servers hold ours.
bool names_ours(const xcb_get_property_reply_t *list, xcb_atom_t ours) {
    if (list == nullptr || list->type != XCB_ATOM_ATOM || list->format != 32) {
        return false;
    }
    const auto *atoms = static_cast<const xcb_atom_t *>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t *>(list)));
    size_t n = static_cast<size_t>(xcb_get_property_value_length(
                   const_cast<xcb_get_property_reply_t *>(list))) /
               sizeof(xcb_atom_t);
    n = std::min(n, xim::kServersLooked);
    return std::find(atoms, atoms + n, ours) != atoms + n;
}

// The input method XMODIFIERS names ("@im=NAME"), or "".
std::string im_name(const char *modifiers) {
    if (modifiers == nullptr) {
        return "";
    }
    const char *at = strstr(modifiers, "@im=");
    if (at == nullptr) {
        return "";
    }
    at += 4;
    return std::string(at, strcspn(at, "@"));
}

bool names_jis0208(const char *charset) {
    std::string s = charset;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return s.find("jisx0208") != std::string::npos;
}

} // namespace

void keep_toolkit_im_off_xim() {
    // Unset, GTK picks its XIM module for Japanese locales.
    const char *module = getenv("GTK_IM_MODULE");
    if (module == nullptr || *module == '\0' || strcmp(module, "xim") == 0) {
        setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    }
}

// A create or set-values request's user data: outlives the client it names,
// since the library answers after any delay or not at all.
struct XimTicket {
    XimLink *link;
    XimLinkClient *client;
};

XimLink *XimLink::for_display(GdkDisplay *display) {
    if (auto *l = static_cast<XimLink *>(
            g_object_get_data(G_OBJECT(display), kLinkKey))) {
        return l;
    }
    if (!GDK_IS_X11_DISPLAY(display)) {
        return nullptr;
    }
    std::string name = im_name(getenv("XMODIFIERS"));
    if (name.empty() || name == "none") {
        return nullptr;
    }
    auto link = std::make_unique<XimLink>(display, name);
    XimLink *l = link.get();
    g_object_set_data_full(
        G_OBJECT(display), kLinkKey, link.release(), [](gpointer p) {
            std::unique_ptr<XimLink>(static_cast<XimLink *>(p));
        });
    return l;
}

const xcb_xim_im_callback XimLink::callbacks_ = [] {
    xcb_xim_im_callback cb{};
    cb.forward_event = [](xcb_xim_t *, xcb_xic_t ic,
                          xcb_key_press_event_t *event, void *self) {
        auto *link = static_cast<XimLink *>(self);
        if (XimLinkClient *c = link->client_of_ic(ic)) {
            if (EventPtr e = c->key_back(*event)) {
                link->push({c, {}, std::move(e)});
            }
        }
    };
    cb.commit_string = [](xcb_xim_t *im, xcb_xic_t ic, uint32_t, char *str,
                          uint32_t length, uint32_t *, size_t, void *self) {
        auto *link = static_cast<XimLink *>(self);
        XimLinkClient *c = link->client_of_ic(ic);
        if (c == nullptr || str == nullptr || length == 0) {
            return;
        }
        std::string utf8;
        if (xcb_xim_get_encoding(im) == XCB_XIM_UTF8_STRING) {
            utf8.assign(str, length);
        } else {
            size_t n = 0;
            Handle<char, free> u(xcb_compound_text_to_utf8(str, length, &n));
            if (!u) {
                return;
            }
            utf8.assign(u.get(), n);
        }
        link->push({c, std::move(utf8)});
    };
    cb.set_event_mask = [](xcb_xim_t *, xcb_xic_t ic, uint32_t,
                           uint32_t synchronous, void *self) {
        static_cast<XimLink *>(self)->keys_synchronous_[ic] =
            (synchronous & XCB_EVENT_MASK_KEY_PRESS) != 0;
    };
    cb.disconnected = [](xcb_xim_t *, void *self) {
        static_cast<XimLink *>(self)->lost();
    };
    return cb;
}();

XimLink::XimLink(GdkDisplay *display, std::string server)
    : display_(display), server_(std::move(server)) {
    Display *x = GDK_DISPLAY_XDISPLAY(display);
    conn_ = XGetXCBConnection(x);
    int screen = DefaultScreen(x);
    root_ = static_cast<xcb_window_t>(RootWindow(x, screen));
    xim_protocol_ =
        static_cast<xcb_atom_t>(XInternAtom(x, "_XIM_PROTOCOL", False));
    xim_xconnect_ =
        static_cast<xcb_atom_t>(XInternAtom(x, "_XIM_XCONNECT", False));
    // One round trip for the whole ring and the names the search needs.
    std::vector<std::string> names;
    std::vector<char *> cnames;
    for (size_t i = 0; i < kKeyAtoms; ++i) {
        names.push_back("_KUV_XIM_KEY" + std::to_string(i));
    }
    names.push_back("XIM_SERVERS");
    names.push_back("@server=" + server_);
    names.push_back("TRANSPORT");
    for (std::string &n : names) {
        cnames.push_back(n.data());
    }
    std::vector<Atom> atoms(names.size());
    if (XInternAtoms(x, cnames.data(), static_cast<int>(names.size()), False,
                     atoms.data()) != 0) {
        key_atoms_.assign(atoms.begin(), atoms.begin() + kKeyAtoms);
        servers_atom_ = static_cast<xcb_atom_t>(atoms[kKeyAtoms]);
        server_atom_ = static_cast<xcb_atom_t>(atoms[kKeyAtoms + 1]);
        transport_atom_ = static_cast<xcb_atom_t>(atoms[kKeyAtoms + 2]);
    }
    xcb_compound_text_init();
    std::string modifiers = "@im=" + server_;
    im_ = xcb_xim_create(conn_, screen, modifiers.c_str());
    if (im_ == nullptr) {
        return;
    }
    xcb_xim_set_im_callback(im_, &callbacks_, this);
    xcb_xim_set_use_compound_text(im_, true);
    gdk_window_add_filter(nullptr, filter, this);
    g_signal_connect(display, "closed", G_CALLBACK(on_closed), this);
    // Changes of the list of servers come to the filter.
    GdkWindow *root =
        gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) |
                                        GDK_PROPERTY_CHANGE_MASK));
    // At start-up one round trip, outside the event filter, so that an
    // entry without a server takes plain keys from the first.
    if (servers_atom_ != 0 && still_there()) {
        open_now();
    }
}

XimLink::~XimLink() {
    shut_down();
}

void XimLink::shut_down() {
    if (im_ == nullptr) {
        return;
    }
    g_signal_handlers_disconnect_by_data(display_, this);
    gdk_window_remove_filter(nullptr, filter, this);
    stop_finding();
    if (drain_id_ != 0) {
        g_source_remove(drain_id_);
        drain_id_ = 0;
    }
    queue_.clear();
    pending_.clear();
    {
        Trap trap(*this);
        xcb_xim_close(im_);
    }
    xcb_xim_destroy(im_);
    im_ = nullptr;
    open_ = styles_known_ = false;
    for (XimLinkClient *c : std::vector<XimLinkClient *>(clients_)) {
        c->im_lost();
    }
}

void XimLink::on_closed(GdkDisplay *, gboolean, gpointer self) {
    static_cast<XimLink *>(self)->shut_down();
}

XimLink::Trap::Trap(XimLink &link) : link_(link) {
    gdk_x11_display_error_trap_push(link_.display_);
}

XimLink::Trap::~Trap() {
    Display *x = GDK_DISPLAY_XDISPLAY(link_.display_);
    XNoOp(x);
    XFlush(x);
    gdk_x11_display_error_trap_pop_ignored(link_.display_);
}

// ------------------------------------------------------ finding the server

void XimLink::servers_changed() {
    if (find_ == Find::asking) {
        list_changed_ = true;
        return;
    }
    if (find_ != Find::idle || frame_id_ != 0) {
        return;
    }
    frame_id_ = g_timeout_add(kFrameMs, frame_passed, this);
}

gboolean XimLink::frame_passed(gpointer p) {
    auto *self = static_cast<XimLink *>(p);
    self->frame_id_ = 0;
    if (self->find_ == Find::idle) {
        self->ask();
    }
    return G_SOURCE_REMOVE;
}

// The first names of the list and our name's owner, asked for without
// waiting; the answers are picked up by a short timer.
void XimLink::ask() {
    find_ = Find::asking;
    list_changed_ = false;
    list_asked_ = {xcb_get_property(conn_, 0, root_, servers_atom_,
                                    XCB_ATOM_ATOM, 0, xim::kServersLooked)
                       .sequence,
                   true, nullptr};
    owner_asked_ = {xcb_get_selection_owner(conn_, server_atom_).sequence, true,
                    nullptr};
    xcb_flush(conn_);
    asked_at_ = g_get_monotonic_time();
    poll_id_ = g_timeout_add(2, poll_answers, this);
}

gboolean XimLink::poll_answers(gpointer p) {
    auto *self = static_cast<XimLink *>(p);
    for (Asked *a : {&self->list_asked_, &self->owner_asked_}) {
        xcb_generic_error_t *err = nullptr;
        if (a->waiting &&
            xcb_poll_for_reply(self->conn_, a->seq, &a->reply, &err) != 0) {
            a->waiting = false;
            free(err);
        }
    }
    bool waiting = self->list_asked_.waiting || self->owner_asked_.waiting;
    if (waiting && g_get_monotonic_time() - self->asked_at_ < kAskWaitUs) {
        return G_SOURCE_CONTINUE;
    }
    self->poll_id_ = 0;
    for (Asked *a : {&self->list_asked_, &self->owner_asked_}) {
        if (a->waiting) {
            xcb_discard_reply(self->conn_, a->seq);
            a->waiting = false;
        }
    }
    Handle<xcb_get_property_reply_t, free> list(
        static_cast<xcb_get_property_reply_t *>(
            std::exchange(self->list_asked_.reply, nullptr)));
    Handle<xcb_get_selection_owner_reply_t, free> owner(
        static_cast<xcb_get_selection_owner_reply_t *>(
            std::exchange(self->owner_asked_.reply, nullptr)));
    if (names_ours(list.get(), self->server_atom_) && owner &&
        owner->owner != XCB_NONE) {
        self->open_now();
    } else {
        self->go_idle();
    }
    return G_SOURCE_REMOVE;
}

// Under a server grab nobody else's request is carried out: the library
// reads the list and asks about the names in it as they were just found,
// so that its walk, two round trips a name, stops at ours among the first
// few. It then asks our name's owner for its transport and waits.
void XimLink::open_now() {
    bool opening = false;
    {
        Trap trap(*this);
        xcb_grab_server(conn_);
        if (still_there()) {
            opening = xcb_xim_open(
                im_,
                [](xcb_xim_t *, void *self) {
                    static_cast<XimLink *>(self)->opened();
                },
                false, this);
        }
        xcb_ungrab_server(conn_);
        xcb_flush(conn_);
    }
    if (!opening) {
        go_idle();
        return;
    }
    find_ = Find::opening;
    timeout_id_ = g_timeout_add(kOpenWaitMs, open_timed_out, this);
}

// Our name is among the first of the list, and owned: one round trip.
bool XimLink::still_there() {
    xcb_get_property_cookie_t lc = xcb_get_property(
        conn_, 0, root_, servers_atom_, XCB_ATOM_ATOM, 0, xim::kServersLooked);
    xcb_get_selection_owner_cookie_t oc =
        xcb_get_selection_owner(conn_, server_atom_);
    Handle<xcb_get_property_reply_t, free> list(
        xcb_get_property_reply(conn_, lc, nullptr));
    Handle<xcb_get_selection_owner_reply_t, free> owner(
        xcb_get_selection_owner_reply(conn_, oc, nullptr));
    return names_ours(list.get(), server_atom_) && owner &&
           owner->owner != XCB_NONE;
}

// Our name's owner answered the library's question for its transport: the
// answer is judged outside the event filter before the library sees it.
void XimLink::hold_transport(const xcb_selection_notify_event_t &sn) {
    if (transport_) {
        return; // the first answer is the one judged
    }
    transport_ = sn;
    transport_id_ =
        g_idle_add_full(G_PRIORITY_HIGH, judge_transport, this, nullptr);
}

// A refusal, or a transport the library would not take, would send the
// library on to the next names of the list, two round trips each: the
// attempt ends instead. What the library reads next it reads under the
// grab, as it was judged.
gboolean XimLink::judge_transport(gpointer p) {
    auto *self = static_cast<XimLink *>(p);
    self->transport_id_ = 0;
    std::optional<xcb_selection_notify_event_t> held =
        std::exchange(self->transport_, std::nullopt);
    if (!held || self->find_ != Find::opening) {
        return G_SOURCE_REMOVE;
    }
    bool offered = false;
    if (held->property != XCB_ATOM_NONE) {
        Trap trap(*self);
        xcb_connection_t *c = self->conn_;
        xcb_grab_server(c);
        Handle<xcb_get_property_reply_t, free> r(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, held->requestor, self->transport_atom_,
                             self->transport_atom_, 0, kTransportLongs),
            nullptr));
        if (r && r->type == self->transport_atom_ && r->format == 8) {
            offered = xim::offers_x_transport(std::string_view(
                static_cast<const char *>(xcb_get_property_value(r.get())),
                static_cast<size_t>(xcb_get_property_value_length(r.get()))));
        }
        if (offered) {
            xcb_xim_filter_event(
                self->im_, reinterpret_cast<xcb_generic_event_t *>(&*held));
        }
        xcb_ungrab_server(c);
        xcb_flush(c);
    }
    if (!offered) {
        self->give_up();
    }
    return G_SOURCE_REMOVE;
}

gboolean XimLink::open_timed_out(gpointer p) {
    auto *self = static_cast<XimLink *>(p);
    self->timeout_id_ = 0;
    self->give_up();
    return G_SOURCE_REMOVE;
}

// The server found did not become one to talk to: the library lets go of
// it, and clients of the keys they kept.
void XimLink::give_up() {
    {
        Trap trap(*this);
        xcb_xim_close(im_);
    }
    reset();
    go_idle();
}

void XimLink::go_idle() {
    if (timeout_id_ != 0) {
        g_source_remove(timeout_id_);
        timeout_id_ = 0;
    }
    if (transport_id_ != 0) {
        g_source_remove(transport_id_);
        transport_id_ = 0;
    }
    transport_.reset();
    find_ = Find::idle;
    for (XimLinkClient *c : std::vector<XimLinkClient *>(clients_)) {
        c->im_lost();
    }
    if (list_changed_) {
        servers_changed();
    }
}

void XimLink::stop_finding() {
    for (guint *id : {&frame_id_, &poll_id_, &timeout_id_, &transport_id_}) {
        if (*id != 0) {
            g_source_remove(*id);
            *id = 0;
        }
    }
    for (Asked *a : {&list_asked_, &owner_asked_}) {
        if (a->waiting) {
            xcb_discard_reply(conn_, a->seq);
        }
        free(a->reply);
        *a = {};
    }
    transport_.reset();
    find_ = Find::idle;
}

std::optional<std::string> XimLink::fontset_names(const std::string &pattern) {
    auto it = fontsets_.find(pattern);
    if (it != fontsets_.end()) {
        return it->second;
    }
    Display *x = GDK_DISPLAY_XDISPLAY(display_);
    char **missing = nullptr;
    int n_missing = 0;
    char *def = nullptr;
    x11::FontSetPtr fs(
        XCreateFontSet(x, pattern.c_str(), &missing, &n_missing, &def),
        x11::FontSetFree{x});
    Handle<char *, XFreeStringList> missing_owner(missing);
    bool usable = fs != nullptr;
    for (int i = 0; i < n_missing; ++i) {
        usable = usable && !names_jis0208(missing[i]);
    }
    std::optional<std::string> names;
    if (usable) {
        // Xlib's own XIM sends the resolved names; so do we.
        XFontStruct **structs = nullptr;
        char **font_names = nullptr;
        int n = XFontsOfFontSet(fs.get(), &structs, &font_names);
        names.emplace();
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                *names += ',';
            }
            *names += font_names[i];
        }
        fontset_heights_[pattern] =
            XExtentsOfFontSet(fs.get())->max_logical_extent.height;
    }
    fontsets_.emplace(pattern, names);
    return names;
}

int XimLink::fontset_height(const std::string &pattern) const {
    auto it = fontset_heights_.find(pattern);
    return it != fontset_heights_.end() ? it->second : 0;
}

void XimLink::add(XimLinkClient *client) {
    clients_.push_back(client);
    tickets_.push_back(std::make_unique<XimTicket>(XimTicket{this, client}));
}

void XimLink::remove(XimLinkClient *client) {
    std::erase(clients_, client);
    std::erase_if(pending_, [&](const Op &op) { return op.client == client; });
    for (auto &t : tickets_) {
        if (t->client == client) {
            t->client = nullptr;
        }
    }
    std::erase_if(queue_, [&](const Item &it) { return it.client == client; });
    for (Written &w : written_) {
        if (w.client == client) {
            w.client = nullptr;
        }
    }
    if (own_values_client_ == client) {
        own_values_client_ = nullptr;
    }
}

void *XimLink::token(XimLinkClient *client) const {
    for (const auto &t : tickets_) {
        if (t->client == client) {
            return t.get();
        }
    }
    return nullptr;
}

void XimLink::created(xcb_xim_t *im, xcb_xic_t ic, void *token) {
    auto *t = static_cast<XimTicket *>(token);
    XimLink *link = t->link;
    if (t->client != nullptr) {
        t->client->ic_created(ic);
    } else if (ic != 0) {
        // Its entry went away meanwhile.
        link->request(nullptr, [link, im, ic] {
            Trap trap(*link);
            return xcb_xim_destroy_ic(im, ic, XimLink::destroyed, link);
        });
    }
    link->answered();
}

void XimLink::values_set(xcb_xim_t *, xcb_xic_t, void *token) {
    auto *t = static_cast<XimTicket *>(token);
    if (t->client != nullptr) {
        t->client->ic_values_set();
    }
    t->link->answered();
}

void XimLink::destroyed(xcb_xim_t *, xcb_xic_t, void *link) {
    static_cast<XimLink *>(link)->answered();
}

void XimLink::request(XimLinkClient *client, std::function<bool()> send) {
    pending_.push_back({client, std::move(send)});
    run_pending();
}

void XimLink::forward(XimLinkClient *client, const xcb_key_press_event_t &key) {
    pending_.push_back({client, {}, true, key});
    run_pending();
}

// The library sends a message longer than a client message holds through a
// property with four X round trips (it interns the atom, reads the property,
// and checks two requests); written here it costs none. False when the
// message must wait for the server to acknowledge one of the earlier ones.
bool XimLink::write_message(std::span<const uint8_t> msg) {
    if (written_.size() >= key_atoms_.size()) {
        return false;
    }
    Display *x = GDK_DISPLAY_XDISPLAY(display_);
    Atom prop = key_atoms_[next_atom_];
    next_atom_ = (next_atom_ + 1) % key_atoms_.size();
    XChangeProperty(x, server_window_, prop, XA_STRING, 8, PropModeAppend,
                    msg.data(), static_cast<int>(msg.size()));
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = server_window_;
    ev.xclient.message_type = xim_protocol_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(msg.size());
    ev.xclient.data.l[1] = static_cast<long>(prop);
    XSendEvent(x, server_window_, False, NoEventMask, &ev);
    return true;
}

bool XimLink::sync_key_out(xcb_xic_t ic) const {
    return std::any_of(written_.begin(), written_.end(), [&](const Written &w) {
        return w.ic == ic && w.kind == Written::Kind::synchronous_key;
    });
}

// A key asks for the server's acknowledgement only where the server wants
// every key so, or when none of its IC's keys asking for one is out: while
// one is, the keys typed behind it go without, and its acknowledgement
// covers them too (the server deals with messages in order).
bool XimLink::send_key(const Op &op) {
    xcb_xic_t ic = op.client->ic();
    if (ic == 0) {
        return true; // its IC is gone; the client replays the key
    }
    xcb_key_press_event_t k = op.key;
    Trap trap(*this);
    if (!writes_keys()) {
        xcb_xim_forward_event(im_, ic, &k);
        return true;
    }
    auto asked = keys_synchronous_.find(ic);
    bool synchronous =
        asked == keys_synchronous_.end() || asked->second || !sync_key_out(ic);
    std::vector<uint8_t> msg =
        xim::forward_event(*im_id_, ic, synchronous ? xim::kSynchronous : 0, 0,
                           std::span<const uint8_t, 32>(
                               reinterpret_cast<const uint8_t *>(&k), 32));
    if (!write_message(msg)) {
        return false;
    }
    written_.push_back(
        {op.client, ic,
         synchronous ? Written::Kind::synchronous_key : Written::Kind::key});
    return true;
}

bool XimLink::write_short(uint8_t opcode, xcb_xic_t ic) {
    if (!writes_keys() || ic == 0) {
        return false;
    }
    std::vector<uint8_t> msg = xim::ic_message(opcode, *im_id_, ic);
    Trap trap(*this);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = server_window_;
    ev.xclient.message_type = xim_protocol_;
    ev.xclient.format = 8;
    std::memcpy(ev.xclient.data.b, msg.data(), msg.size());
    XSendEvent(GDK_DISPLAY_XDISPLAY(display_), server_window_, False,
               NoEventMask, &ev);
    return true;
}

bool XimLink::write_values(XimLinkClient *client, std::span<const uint8_t> pre,
                           std::span<const uint8_t> sta) {
    xcb_xic_t ic = client->ic();
    if (!writes_keys() || ic == 0 || !attr_ids_) {
        return false;
    }
    auto id = [&](const char *name) -> std::optional<uint16_t> {
        auto it = attr_ids_->find(name);
        return it == attr_ids_->end() ? std::nullopt
                                      : std::optional(it->second);
    };
    std::vector<xim::IcAttr> attrs;
    for (auto [name, list] : {std::pair{XCB_XIM_XNPreeditAttributes, &pre},
                              std::pair{XCB_XIM_XNStatusAttributes, &sta}}) {
        if (list->empty()) {
            continue;
        }
        std::optional<uint16_t> i = id(name);
        if (!i) {
            return false;
        }
        attrs.push_back({*i, *list});
    }
    std::vector<uint8_t> msg = xim::set_ic_values(*im_id_, ic, attrs);
    // Within the longest message the protocol's length field can say.
    if (attrs.empty() || msg.size() > 0x3fffc) {
        return false;
    }
    {
        Trap trap(*this);
        if (!write_message(msg)) {
            return false;
        }
    }
    written_.push_back({client, ic, Written::Kind::values});
    own_values_out_ = true;
    own_values_client_ = client;
    return true;
}

void XimLink::answered() {
    ++answers_;
    busy_ = false;
    run_pending();
}

// Not re-entered: a request made from inside a send or an answer joins the
// line. An answer can come during the send itself (the library calls back at
// once when it cannot send).
//
// A key we write ourselves need not wait for the answer of the request out
// before it: that request is already on the X connection, so the server
// reads the key after it all the same. Only a key the library writes must
// wait (the library would hold it back).
void XimLink::run_pending() {
    if (running_) {
        return;
    }
    running_ = true;
    while (!pending_.empty() && open_) {
        if (pending_.front().is_key && (!busy_ || writes_keys())) {
            if (!send_key(pending_.front())) {
                break;
            }
            pending_.pop_front();
            continue;
        }
        if (busy_) {
            break;
        }
        Op op = std::move(pending_.front());
        pending_.pop_front();
        uint64_t before = answers_;
        bool expects = op.send();
        busy_ = expects && answers_ == before;
    }
    running_ = false;
}

XimLinkClient *XimLink::client_of_ic(xcb_xic_t ic) const {
    if (ic == 0) {
        return nullptr;
    }
    for (XimLinkClient *c : clients_) {
        if (c->ic() == ic) {
            return c;
        }
    }
    return nullptr;
}

void XimLink::push(Item item) {
    queue_.push_back(std::move(item));
    if (drain_id_ == 0) {
        // Above GDK's event source: what came back is delivered before any
        // key typed after it.
        drain_id_ = g_idle_add_full(G_PRIORITY_HIGH, drain, this, nullptr);
    }
}

void XimLink::queue_key(XimLinkClient *client, EventPtr event) {
    push({client, {}, std::move(event)});
}

void XimLink::queue_commit(XimLinkClient *client, std::string utf8) {
    push({client, std::move(utf8)});
}

bool XimLink::has_queued(const XimLinkClient *client) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const Item &it) { return it.client == client; });
}

gboolean XimLink::drain(gpointer p) {
    auto *self = static_cast<XimLink *>(p);
    self->drain_id_ = 0;
    while (!self->queue_.empty()) {
        Item it = std::move(self->queue_.front());
        self->queue_.pop_front();
        if (it.event) {
            self->reinjecting_ = true;
            it.client->deliver_key(it.event.get());
            self->reinjecting_ = false;
        } else {
            it.client->deliver_commit(it.text);
        }
    }
    return G_SOURCE_REMOVE;
}

void XimLink::opened() {
    find_ = Find::open;
    open_ = true;
    busy_ = false;
    request(nullptr, [this] {
        Trap trap(*this);
        bool asked = xcb_xim_get_im_values(
            im_,
            [](xcb_xim_t *, xcb_im_get_im_values_reply_fr_t *reply,
               void *self) {
                auto *link = static_cast<XimLink *>(self);
                link->styles_arrived(reply);
                link->answered();
            },
            this, XCB_XIM_XNQueryInputStyle, nullptr);
        if (!asked) {
            styles_arrived(nullptr);
        }
        return asked;
    });
}

void XimLink::styles_arrived(xcb_im_get_im_values_reply_fr_t *reply) {
    styles_.clear();
    if (reply != nullptr) {
        for (uint32_t i = 0; i < reply->im_attribute_returned.size; ++i) {
            const auto &a = reply->im_attribute_returned.items[i];
            auto s = xim::parse_styles({a.value, a.value_length});
            styles_.insert(styles_.end(), s.begin(), s.end());
        }
    }
    styles_known_ = true;
    if (timeout_id_ != 0) {
        g_source_remove(timeout_id_);
        timeout_id_ = 0;
    }
    for (XimLinkClient *c : std::vector<XimLinkClient *>(clients_)) {
        c->im_ready();
    }
}

// The server went away: another may have taken its place already.
void XimLink::lost() {
    reset();
    go_idle();
    servers_changed();
}

void XimLink::reset() {
    // The library has dropped its requests: no answer will come.
    pending_.clear();
    busy_ = false;
    open_ = styles_known_ = false;
    server_window_ = 0;
    im_id_.reset();
    written_.clear();
    keys_synchronous_.clear();
    own_values_out_ = false;
    own_values_client_ = nullptr;
    styles_.clear();
    attr_ids_.reset();
}

template <class Match>
bool XimLink::release_through(Match match) {
    auto last = std::find_if(written_.begin(), written_.end(), match);
    if (last == written_.end()) {
        return false;
    }
    std::vector<XimLinkClient *> done;
    for (auto it = written_.begin(); it != last + 1; ++it) {
        if (it->kind != Written::Kind::values && it->client != nullptr) {
            done.push_back(it->client);
        }
    }
    written_.erase(written_.begin(), last + 1);
    for (XimLinkClient *c : done) {
        // A client that key_done() of another removed is no longer one.
        if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) {
            c->key_done();
        }
    }
    return true;
}

// The library keeps the server's attribute IDs and its acknowledgements of
// forwarded keys to itself: read them off the protocol messages first. The
// acknowledgements of what the link wrote itself are the link's alone.
bool XimLink::peek_protocol(const xcb_client_message_event_t &cm) {
    if (cm.format == 8) {
        std::span<const uint8_t> msg(cm.data.data8, sizeof cm.data.data8);
        if (auto ic = xim::sync_reply_ic(msg)) {
            if (!writes_keys()) {
                if (XimLinkClient *c = client_of_ic(*ic)) {
                    c->key_done();
                }
                return false;
            }
            // The oldest key of the IC that asked for it, else (a server
            // that acknowledges what did not ask) its oldest key.
            release_through([&](const Written &w) {
                return w.ic == *ic && w.kind == Written::Kind::synchronous_key;
            }) ||
                release_through([&](const Written &w) {
                    return w.ic == *ic && w.kind != Written::Kind::values;
                });
            run_pending(); // a key may have waited for a free property
            return true;
        }
        // The server's answer to what the link wrote: its reply, or an
        // error that fits a client message.
        std::optional<uint16_t> ic = xim::set_ic_values_reply_ic(msg);
        bool refused = msg[0] == xim::kError;
        if ((ic || refused) && own_values_out_) {
            own_values_out_ = false;
            release_through([](const Written &w) {
                return w.kind == Written::Kind::values;
            });
            if (XimLinkClient *c = std::exchange(own_values_client_, nullptr)) {
                c->ic_values_set();
            }
            answered();
            return true;
        }
        return false;
    }
    if (cm.format != 32 || open_ || attr_ids_) {
        return false;
    }
    // A long message waits in a property of the window: look without
    // deleting it, the library reads it next.
    uint32_t length = cm.data.data32[0];
    xcb_atom_t prop = cm.data.data32[1];
    xcb_get_property_cookie_t ck =
        xcb_get_property(conn_, 0, cm.window, prop, XCB_GET_PROPERTY_TYPE_ANY,
                         0, (length + 3) / 4);
    xcb_generic_error_t *err = nullptr;
    Handle<xcb_get_property_reply_t, free> r(
        xcb_get_property_reply(conn_, ck, &err));
    Handle<xcb_generic_error_t, free> error(err);
    if (!r) {
        return false;
    }
    auto *data = static_cast<const uint8_t *>(xcb_get_property_value(r.get()));
    int n = xcb_get_property_value_length(r.get());
    if (n > 0) {
        if (auto reply =
                xim::parse_open_reply({data, static_cast<size_t>(n)})) {
            attr_ids_ = std::move(reply->ic_attrs);
            im_id_ = reply->im_id;
        }
    }
    return false;
}

GdkFilterReturn XimLink::filter(GdkXEvent *gx, GdkEvent *, gpointer p) {
    auto *self = static_cast<XimLink *>(p);
    const XEvent *x = static_cast<const XEvent *>(gx);
    if (self->im_ == nullptr) {
        return GDK_FILTER_CONTINUE;
    }
    union {
        xcb_generic_event_t g;
        xcb_client_message_event_t cm;
        xcb_selection_notify_event_t sn;
        xcb_destroy_notify_event_t dn;
    } u;
    std::memset(&u, 0, sizeof u);
    switch (x->type) {
    case ClientMessage:
        u.cm.response_type = XCB_CLIENT_MESSAGE;
        u.cm.format = static_cast<uint8_t>(x->xclient.format);
        u.cm.window = static_cast<xcb_window_t>(x->xclient.window);
        u.cm.type = static_cast<xcb_atom_t>(x->xclient.message_type);
        if (x->xclient.format == 32) {
            for (int i = 0; i < 5; ++i) {
                u.cm.data.data32[i] =
                    static_cast<uint32_t>(x->xclient.data.l[i]);
            }
        } else if (x->xclient.format == 16) {
            for (int i = 0; i < 10; ++i) {
                u.cm.data.data16[i] =
                    static_cast<uint16_t>(x->xclient.data.s[i]);
            }
        } else {
            std::memcpy(u.cm.data.data8, x->xclient.data.b, 20);
        }
        break;
    case SelectionNotify:
        u.sn.response_type = XCB_SELECTION_NOTIFY;
        u.sn.time = static_cast<xcb_timestamp_t>(x->xselection.time);
        u.sn.requestor = static_cast<xcb_window_t>(x->xselection.requestor);
        u.sn.selection = static_cast<xcb_atom_t>(x->xselection.selection);
        u.sn.target = static_cast<xcb_atom_t>(x->xselection.target);
        u.sn.property = static_cast<xcb_atom_t>(x->xselection.property);
        break;
    case DestroyNotify:
        u.dn.response_type = XCB_DESTROY_NOTIFY;
        u.dn.event = static_cast<xcb_window_t>(x->xdestroywindow.event);
        u.dn.window = static_cast<xcb_window_t>(x->xdestroywindow.window);
        break;
    case PropertyNotify:
        // The list of servers is the link's to look at, not the library's;
        // a list deleted names no server.
        if (x->xproperty.window == self->root_ &&
            x->xproperty.atom == self->servers_atom_ &&
            x->xproperty.state == PropertyNewValue) {
            self->servers_changed();
        }
        return GDK_FILTER_CONTINUE;
    default:
        return GDK_FILTER_CONTINUE;
    }
    u.g.sequence = static_cast<uint16_t>(x->xany.serial);
    u.g.full_sequence = static_cast<uint32_t>(x->xany.serial);
    if (x->xany.send_event) {
        u.g.response_type |= 0x80;
    }
    if (x->type == SelectionNotify) {
        // GDK's own selections are GDK's. Any other answer is to the
        // library's question for a transport, judged before it sees it.
        if (gdk_x11_window_lookup_for_display(
                self->display_, x->xselection.requestor) != nullptr) {
            return GDK_FILTER_CONTINUE;
        }
        if (self->find_ == Find::opening &&
            u.sn.selection == self->server_atom_ &&
            u.sn.target == self->transport_atom_) {
            self->hold_transport(u.sn);
        }
        return GDK_FILTER_REMOVE;
    }
    if (x->type == ClientMessage && u.cm.type == self->xim_protocol_) {
        if (self->peek_protocol(u.cm)) {
            return GDK_FILTER_REMOVE;
        }
    } else if (x->type == ClientMessage && u.cm.type == self->xim_xconnect_ &&
               u.cm.format == 32 && !self->open_) {
        // The server's answer to the library's connect names its window.
        self->server_window_ = u.cm.data.data32[0];
    }
    bool used;
    {
        Trap trap(*self);
        used = xcb_xim_filter_event(self->im_, &u.g);
    }
    // Transport messages are the library's alone; the rest GDK may want.
    return used && x->type == ClientMessage ? GDK_FILTER_REMOVE
                                            : GDK_FILTER_CONTINUE;
}

} // namespace kuv::gtk
