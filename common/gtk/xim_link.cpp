#include "common/gtk/xim_link.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <xcb-imdkit/encoding.h>

#include "common/base/handle.h"
#include "common/x11/xhandle.h"

namespace kuv::gtk {

namespace {

constexpr char kLinkKey[] = "kuv-xim-link";

// Property names for forwarded keys: as many keys may wait unread at the
// server; the next waits for an acknowledgement.
constexpr size_t kKeyAtoms = 32;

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
    std::string name = im_name(getenv("XMODIFIERS"));
    if (name.empty() || name == "none") {
        return;
    }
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
    // One round trip for the whole ring.
    std::vector<std::string> names;
    std::vector<char *> cnames;
    for (size_t i = 0; i < kKeyAtoms; ++i) {
        names.push_back("_KUV_XIM_KEY" + std::to_string(i));
    }
    for (std::string &n : names) {
        cnames.push_back(n.data());
    }
    std::vector<Atom> atoms(kKeyAtoms);
    if (XInternAtoms(x, cnames.data(), static_cast<int>(kKeyAtoms), False,
                     atoms.data()) != 0) {
        key_atoms_.assign(atoms.begin(), atoms.end());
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
    // The library re-opens by itself when a server (re)registers.
    Trap trap(*this);
    xcb_xim_open(
        im_,
        [](xcb_xim_t *, void *self) { static_cast<XimLink *>(self)->opened(); },
        true, this);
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

bool XimLink::server_present() {
    Display *x = GDK_DISPLAY_XDISPLAY(display_);
    std::string sel = "@server=" + server_;
    return XGetSelectionOwner(x, XInternAtom(x, sel.c_str(), False)) != None;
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

// The library sends a message this long through a property with four X
// round trips (it interns the atom, reads the property, and checks two
// requests); written here it costs none. False when the key must wait for
// the server to read one of the earlier ones.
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
    if (unacked_ >= key_atoms_.size()) {
        return false;
    }
    std::vector<uint8_t> msg =
        xim::forward_event(*im_id_, ic, xim::kSynchronous, 0,
                           std::span<const uint8_t, 32>(
                               reinterpret_cast<const uint8_t *>(&k), 32));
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
    ++unacked_;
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
    for (XimLinkClient *c : std::vector<XimLinkClient *>(clients_)) {
        c->im_ready();
    }
}

void XimLink::lost() {
    // The library has dropped its requests: no answer will come.
    pending_.clear();
    busy_ = false;
    open_ = styles_known_ = false;
    server_window_ = 0;
    im_id_.reset();
    unacked_ = 0;
    styles_.clear();
    attr_ids_.reset();
    for (XimLinkClient *c : std::vector<XimLinkClient *>(clients_)) {
        c->im_lost();
    }
}

// The library keeps the server's attribute IDs and its acknowledgements of
// forwarded keys to itself: read them off the protocol messages first.
void XimLink::peek_protocol(const xcb_client_message_event_t &cm) {
    if (cm.format == 8) {
        std::span<const uint8_t> msg(cm.data.data8, sizeof cm.data.data8);
        if (auto ic = xim::sync_reply_ic(msg)) {
            if (unacked_ > 0) {
                --unacked_;
            }
            if (XimLinkClient *c = client_of_ic(*ic)) {
                c->key_done();
            }
            run_pending(); // a key may have waited for a free property
        }
        return;
    }
    if (cm.format != 32 || open_ || attr_ids_) {
        return;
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
        return;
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
}

// GDK read the event through Xlib: give the library the xcb form of the
// kinds it watches (transport messages, selection answers, the server
// window's end, the server list on the root window).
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
        xcb_property_notify_event_t pn;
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
        // Only the server list on the root window matters to the library.
        if (x->xproperty.window != self->root_) {
            return GDK_FILTER_CONTINUE;
        }
        u.pn.response_type = XCB_PROPERTY_NOTIFY;
        u.pn.window = static_cast<xcb_window_t>(x->xproperty.window);
        u.pn.atom = static_cast<xcb_atom_t>(x->xproperty.atom);
        u.pn.time = static_cast<xcb_timestamp_t>(x->xproperty.time);
        u.pn.state = static_cast<uint8_t>(x->xproperty.state);
        break;
    default:
        return GDK_FILTER_CONTINUE;
    }
    u.g.sequence = static_cast<uint16_t>(x->xany.serial);
    u.g.full_sequence = static_cast<uint32_t>(x->xany.serial);
    if (x->xany.send_event) {
        u.g.response_type |= 0x80;
    }
    if (x->type == ClientMessage && u.cm.type == self->xim_protocol_) {
        self->peek_protocol(u.cm);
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
