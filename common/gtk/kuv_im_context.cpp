#define G_LOG_DOMAIN "GtkKuvEntry"

#include "common/gtk/kuv_im_context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <gdk/gdkx.h>

#include "common/gtk/gobj.h"
#include "common/gtk/xim_link.h"

namespace {

using kuv::gtk::XimLink;
namespace xim = kuv::xim;

// Fonts for the server's drawing: 14-pixel fixed faces cover ISO 8859-1,
// JIS X 0201 and JIS X 0208 (k14) with Debian's xfonts-base; the second
// element catches the other charsets a ja_JP locale lists, "*" the rest.
// At a larger scale the same faces are asked for that many times larger
// (the X server scales its bitmaps), so the preedit has the size of the
// text around it.
constexpr int kFontsetPixels = 14;

std::string fontset_pattern(int scale) {
    const char *env = getenv("KUV_XIM_FONTSET");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    const std::string px = std::to_string(kFontsetPixels * std::max(scale, 1));
    return "-misc-fixed-medium-r-normal--" + px + "-*-*-*-*-*-*-*," +
           "-*-*-medium-r-normal--" + px + "-*-*-*-*-*-*-*,*";
}

// Keys forwarded and not yet acknowledged are kept: a server that dies
// with them would lose them otherwise. A server that stops reading holds
// them all; past this many a key is refused with the bell, so that none
// typed before it is dropped.
constexpr size_t kMaxInFlight = 4096;

bool same_rect(const xcb_rectangle_t &a, const xcb_rectangle_t &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height;
}

kuv::gtk::EventPtr copy_of(GdkEventKey *event) {
    return kuv::gtk::EventPtr(
        gdk_event_copy(reinterpret_cast<GdkEvent *>(event)));
}

xcb_rectangle_t to_xcb(const GdkRectangle &r) {
    return {static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
            static_cast<uint16_t>(std::max(r.width, 0)),
            static_cast<uint16_t>(std::max(r.height, 0))};
}

// What has been sent to the IC, to send only what changed.
struct Sent {
    std::optional<xcb_point_t> spot;
    std::optional<xcb_rectangle_t> preedit_area;
    std::optional<xcb_rectangle_t> status_area;
    std::optional<std::pair<uint32_t, uint32_t>> colors;
};

struct InFlight {
    xcb_key_press_event_t key;
    kuv::gtk::EventPtr copy; // the event as GTK had it
    bool answered = false;   // the server sent it back already
};

class ImState final : public kuv::gtk::XimLinkClient {
public:
    explicit ImState(KuvImContext *self) : self_(self) {}
    ~ImState() override { detach(); }

    // Back to no link: the IC destroyed, keys in flight given to the entry,
    // the window and its frame clock let go.
    void detach();

    void set_client_window(GdkWindow *window);
    void focus_in();
    void focus_out();
    bool filter(GdkEventKey *event);

    bool status_wanted = false;
    uint32_t fg = 0, bg = 0;
    xcb_point_t spot{};
    xcb_rectangle_t preedit_area{};
    std::optional<xcb_rectangle_t> status_area;
    bool status_force = false;

    uint32_t style() const { return ic_ != 0 ? style_ : 0; }
    int status_height() const { return status_height_; }
    void send_changes();

    // XimLinkClient
    void im_ready() override { maybe_create(); }
    void im_lost() override;
    void ic_created(xcb_xic_t ic) override;
    void ic_values_set() override;
    void key_done() override;
    kuv::gtk::EventPtr key_back(const xcb_key_press_event_t &key) override;
    void deliver_commit(const std::string &utf8) override;
    void deliver_key(GdkEvent *event) override;
    xcb_xic_t ic() const override { return ic_; }

private:
    void maybe_create();
    void stop_waiting_for_paint();
    static void after_paint(GdkFrameClock *clock, gpointer data);
    void cannot_create();
    void send_lists(bool create, const xim::NestedList &pre,
                    const xim::NestedList &sta);
    void drop_in_flight();
    void forward_press(GdkEventKey *event);
    void give_back_early();
    void set_status_height(int height);
    // The font set for the client window's scale.
    std::string pattern() const {
        return fontset_pattern(gdk_window_get_scale_factor(client_.get()));
    }
    kuv::gtk::EventPtr event_from(const xcb_key_press_event_t &key) const;

    KuvImContext *self_;
    XimLink *link_ = nullptr;
    kuv::gtk::GRef<GdkWindow> client_;
    xcb_window_t xid_ = 0;
    // While the font set waits for the window's next frame.
    kuv::gtk::GRef<GdkFrameClock> paint_clock_;
    gulong after_paint_ = 0;
    bool focused_ = false;
    bool creating_ = false;
    bool opening_ = false; // the link is opening to a server that is there
    bool setting_ = false; // a set-values request is out
    bool dirty_ = false;   // something changed meanwhile
    bool warned_ = false;  // "Can't create input context." said once
    bool status_warned_ = false; // and "status_area style requires fontset"
    xcb_xic_t ic_ = 0;
    uint32_t style_ = 0;
    int status_height_ = 0;
    Sent sent_;
    std::deque<InFlight> in_flight_;
    // Keys pressed while the IC was being made, for it.
    std::deque<kuv::gtk::EventPtr> early_;
};

} // namespace

struct _KuvImContext {
    GtkIMContext parent_instance;
    ImState state;
};

G_DEFINE_TYPE(KuvImContext, kuv_im_context, GTK_TYPE_IM_CONTEXT)

namespace {

ImState &state_of(GtkIMContext *c) {
    return KUV_IM_CONTEXT(c)->state;
}

// The window and the frame clock go with the first dispose: a context that
// is kept after its entry has no window to hold.
void kuv_im_context_dispose(GObject *object) {
    KUV_IM_CONTEXT(object)->state.detach();
    G_OBJECT_CLASS(kuv_im_context_parent_class)->dispose(object);
}

void kuv_im_context_finalize(GObject *object) {
    KUV_IM_CONTEXT(object)->state.~ImState();
    G_OBJECT_CLASS(kuv_im_context_parent_class)->finalize(object);
}

void kuv_im_context_set_client_window(GtkIMContext *c, GdkWindow *window) {
    state_of(c).set_client_window(window);
}

gboolean kuv_im_context_filter_keypress(GtkIMContext *c, GdkEventKey *event) {
    return state_of(c).filter(event);
}

void kuv_im_context_focus_in(GtkIMContext *c) {
    state_of(c).focus_in();
}

void kuv_im_context_focus_out(GtkIMContext *c) {
    state_of(c).focus_out();
}

// ------------------------------------------------------------ ImState

void ImState::set_client_window(GdkWindow *window) {
    GdkWindow *top =
        window != nullptr ? gdk_window_get_toplevel(window) : nullptr;
    if (top == client_.get()) {
        return;
    }
    detach();
    if (top == nullptr) {
        return;
    }
    link_ = XimLink::for_display(gdk_window_get_display(top));
    if (link_ == nullptr) {
        return;
    }
    client_ = kuv::gtk::GRef<GdkWindow>::ref(top);
    xid_ = static_cast<xcb_window_t>(GDK_WINDOW_XID(top));
    warned_ = status_warned_ = false;
    link_->add(this);
}

void ImState::detach() {
    if (link_ == nullptr) {
        return;
    }
    link_->remove(this);
    if (ic_ != 0) {
        XimLink *link = link_;
        link->request(nullptr, [link, ic = ic_] {
            XimLink::Trap trap(*link);
            return xcb_xim_destroy_ic(link->im(), ic, XimLink::destroyed, link);
        });
    }
    ic_ = 0;
    creating_ = opening_ = setting_ = dirty_ = false;
    sent_ = {};
    drop_in_flight();
    stop_waiting_for_paint();
    link_ = nullptr;
    client_.reset();
    xid_ = 0;
}

void ImState::drop_in_flight() {
    in_flight_.clear();
    early_.clear();
}

// No IC came for the keys typed while it was being made: they are the
// entry's, in order.
void ImState::give_back_early() {
    for (kuv::gtk::EventPtr &e : early_) {
        link_->queue_key(this, std::move(e));
    }
    early_.clear();
}

void ImState::focus_in() {
    focused_ = true;
    if (ic_ == 0) {
        maybe_create();
    } else if (!link_->write_short(xim::kSetIcFocus, ic_)) {
        XimLink::Trap trap(*link_);
        xcb_xim_set_ic_focus(link_->im(), ic_);
    }
}

void ImState::focus_out() {
    focused_ = false;
    if (ic_ != 0 && !link_->write_short(xim::kUnsetIcFocus, ic_)) {
        XimLink::Trap trap(*link_);
        xcb_xim_unset_ic_focus(link_->im(), ic_);
    }
}

void ImState::cannot_create() {
    if (!warned_) {
        warned_ = true;
        g_warning("Can't create input context.");
    }
}

void ImState::stop_waiting_for_paint() {
    if (after_paint_ != 0) {
        g_signal_handler_disconnect(paint_clock_.get(), after_paint_);
        after_paint_ = 0;
    }
    paint_clock_.reset();
}

void ImState::after_paint(GdkFrameClock *, gpointer data) {
    auto *st = static_cast<ImState *>(data);
    st->stop_waiting_for_paint();
    // Now, into the link's cache.
    st->link_->fontset_names(st->pattern());
    st->opening_ = false;
    st->maybe_create();
}

void ImState::maybe_create() {
    if (link_ == nullptr || !focused_ || ic_ != 0 || creating_) {
        return;
    }
    if (!link_->ready()) {
        // Keys wait while the link opens to a server that is there. With no
        // server at all there is no input method to make a context with:
        // plain keys, and nothing to say.
        opening_ = link_->connecting();
        return;
    }
    const std::string pattern = this->pattern();
    if (!link_->fontset_cached(pattern)) {
        // Resolving the font set has the X server open each font the
        // pattern matches, tens of milliseconds with the large CJK faces:
        // done after the window's next frame, so that a window being shown
        // is drawn first. Keys that come before it wait as they do while the
        // link opens; those that come during the look-up wait, in order, in
        // the X queue.
        GdkFrameClock *clock = gdk_window_get_frame_clock(client_.get());
        if (clock != nullptr) {
            opening_ = true;
            if (after_paint_ == 0) {
                paint_clock_ = kuv::gtk::GRef<GdkFrameClock>::ref(clock);
                after_paint_ = g_signal_connect(clock, "after-paint",
                                                G_CALLBACK(after_paint), this);
                gdk_frame_clock_request_phase(
                    clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
            }
            return;
        }
    }
    opening_ = false;
    const std::optional<std::string> fontset = link_->fontset_names(pattern);
    const xim::AttrIds *ids = link_->attr_ids();
    auto id = [&](const char *name) -> std::optional<uint16_t> {
        if (ids == nullptr) {
            return std::nullopt;
        }
        auto it = ids->find(name);
        return it == ids->end() ? std::nullopt : std::optional(it->second);
    };
    // Over the spot and a status area only with a font set the server can
    // be given.
    bool fontset_ok = fontset.has_value() && id(XCB_XIM_XNFontSet) &&
                      id(XCB_XIM_XNArea) && id(XCB_XIM_XNSpotLocation);
    uint32_t allowed = xim::kPreeditNothing | xim::kPreeditNone |
                       xim::kStatusNothing | xim::kStatusNone;
    if (fontset_ok) {
        allowed |= xim::kPreeditPosition;
    }
    if (status_wanted) {
        allowed |= xim::kStatusArea;
    }
    style_ = xim::choose_style(link_->styles(), allowed);
    if (style_ == 0) {
        cannot_create();
        return;
    }
    xim::NestedList pre, sta;
    Sent sent;
    if (auto f = id(XCB_XIM_XNForeground), b = id(XCB_XIM_XNBackground);
        f && b) {
        pre.card32(*f, fg);
        pre.card32(*b, bg);
        sent.colors = {fg, bg};
    }
    if (style_ & xim::kPreeditPosition) {
        pre.rect(*id(XCB_XIM_XNArea), preedit_area.x, preedit_area.y,
                 preedit_area.width, preedit_area.height);
        pre.point(*id(XCB_XIM_XNSpotLocation), spot.x, spot.y);
        pre.fontset(*id(XCB_XIM_XNFontSet), *fontset);
        sent.spot = spot;
        sent.preedit_area = preedit_area;
    }
    // Said only when the status area was chosen and cannot be given its
    // font set; the IC is made without both.
    if ((style_ & xim::kStatusArea) && !fontset && !status_warned_) {
        status_warned_ = true;
        g_warning("status_area style requires fontset");
    }
    if ((style_ & xim::kStatusArea) && fontset_ok) {
        // Two pixels above and below the text, as servers inset it.
        set_status_height(link_->fontset_height(pattern) + 4);
    }
    if ((style_ & xim::kStatusArea) && fontset_ok && status_area) {
        const xcb_rectangle_t &a = *status_area;
        sta.rect(*id(XCB_XIM_XNArea), a.x, a.y, a.width, a.height);
        sta.fontset(*id(XCB_XIM_XNFontSet), *fontset);
        sent.status_area = a;
    }
    creating_ = true;
    sent_ = sent;
    status_force = false;
    send_lists(true, pre, sta);
}

void ImState::set_status_height(int height) {
    if (height != status_height_) {
        status_height_ = height;
        g_object_notify(G_OBJECT(self_), "status-height");
    }
}

// One create or set-values request with the non-empty lists (the library
// refuses an empty one), in the link's line of requests; a request that
// cannot go out clears the flag its caller set.
void ImState::send_lists(bool create, const xim::NestedList &pre,
                         const xim::NestedList &sta) {
    link_->request(this, [this, create, pre = pre.bytes(),
                          sta = sta.bytes()]() mutable {
        // Changes are written by the link itself where it can.
        if (!create && link_->write_values(this, pre, sta)) {
            return true;
        }
        // The library copies what the lists point to.
        xcb_xim_nested_list p{pre.data(), pre.size()},
            s{sta.data(), sta.size()};
        xcb_xim_t *im = link_->im();
        void *token = link_->token(this);
        bool ok;
        {
            XimLink::Trap trap(*link_);
            if (create) {
                auto make = [&](auto... more) {
                    return xcb_xim_create_ic(
                        im, XimLink::created, token, XCB_XIM_XNInputStyle,
                        &style_, XCB_XIM_XNClientWindow, &xid_,
                        XCB_XIM_XNFocusWindow, &xid_, more..., nullptr);
                };
                ok = !pre.empty() && !sta.empty()
                         ? make(XCB_XIM_XNPreeditAttributes, &p,
                                XCB_XIM_XNStatusAttributes, &s)
                     : !pre.empty() ? make(XCB_XIM_XNPreeditAttributes, &p)
                     : !sta.empty() ? make(XCB_XIM_XNStatusAttributes, &s)
                                    : make();
            } else {
                auto set = [&](auto... attrs) {
                    return xcb_xim_set_ic_values(im, ic_, XimLink::values_set,
                                                 token, attrs..., nullptr);
                };
                ok = !pre.empty() && !sta.empty()
                         ? set(XCB_XIM_XNPreeditAttributes, &p,
                               XCB_XIM_XNStatusAttributes, &s)
                     : !pre.empty() ? set(XCB_XIM_XNPreeditAttributes, &p)
                                    : set(XCB_XIM_XNStatusAttributes, &s);
            }
        }
        if (!ok && create) {
            creating_ = false;
            give_back_early();
            cannot_create();
        } else if (!ok) {
            setting_ = false; // given up; the next change tries again
        }
        return ok;
    });
}

void ImState::ic_created(xcb_xic_t ic) {
    creating_ = false;
    if (ic == 0) {
        give_back_early();
        cannot_create();
        return;
    }
    ic_ = ic;
    if (focused_ && !link_->write_short(xim::kSetIcFocus, ic_)) {
        XimLink::Trap trap(*link_);
        xcb_xim_set_ic_focus(link_->im(), ic_);
    }
    for (const kuv::gtk::EventPtr &e : std::exchange(early_, {})) {
        forward_press(&e->key);
    }
    send_changes(); // what moved while the IC was being made
}

// One set-values request out at a time, with what changed since the last;
// changes made meanwhile go when it is answered.
void ImState::send_changes() {
    if (ic_ == 0) {
        return;
    }
    if (setting_) {
        dirty_ = true;
        return;
    }
    dirty_ = false;
    const xim::AttrIds *ids = link_->attr_ids();
    if (ids == nullptr) {
        return;
    }
    auto id = [&](const char *name) -> std::optional<uint16_t> {
        auto it = ids->find(name);
        return it == ids->end() ? std::nullopt : std::optional(it->second);
    };
    xim::NestedList pre, sta;
    Sent next = sent_;
    if (style_ & xim::kPreeditPosition) {
        if (!sent_.preedit_area ||
            !same_rect(*sent_.preedit_area, preedit_area)) {
            pre.rect(*id(XCB_XIM_XNArea), preedit_area.x, preedit_area.y,
                     preedit_area.width, preedit_area.height);
            next.preedit_area = preedit_area;
        }
        if (!sent_.spot || sent_.spot->x != spot.x || sent_.spot->y != spot.y) {
            pre.point(*id(XCB_XIM_XNSpotLocation), spot.x, spot.y);
            next.spot = spot;
        }
    }
    auto f = id(XCB_XIM_XNForeground), b = id(XCB_XIM_XNBackground);
    if (f && b && sent_.colors != std::pair(fg, bg)) {
        pre.card32(*f, fg);
        pre.card32(*b, bg);
        next.colors = {fg, bg};
    }
    if ((style_ & xim::kStatusArea) && status_area && id(XCB_XIM_XNArea) &&
        (status_force || !sent_.status_area ||
         !same_rect(*sent_.status_area, *status_area))) {
        const xcb_rectangle_t &a = *status_area;
        sta.rect(*id(XCB_XIM_XNArea), a.x, a.y, a.width, a.height);
        next.status_area = a;
    }
    if (pre.empty() && sta.empty()) {
        return;
    }
    setting_ = true;
    sent_ = next;
    status_force = false;
    send_lists(false, pre, sta);
}

void ImState::ic_values_set() {
    setting_ = false;
    if (dirty_) {
        send_changes();
    }
}

void ImState::im_lost() {
    ic_ = 0;
    style_ = 0;
    creating_ = opening_ = setting_ = dirty_ = false;
    sent_ = {};
    // What the server never dealt with still belongs to the entry, in order.
    for (InFlight &k : in_flight_) {
        if (!k.answered) {
            link_->queue_key(this, std::move(k.copy));
        }
    }
    in_flight_.clear();
    give_back_early();
}

void ImState::key_done() {
    if (!in_flight_.empty()) {
        in_flight_.pop_front();
    }
}

bool ImState::filter(GdkEventKey *event) {
    if (link_ == nullptr || link_->reinjecting()) {
        return false;
    }
    if (ic_ == 0) {
        // Keys of a server that went away are still to be delivered:
        // later keys wait behind them.
        if (link_->has_queued(this)) {
            link_->queue_key(this, copy_of(event));
            return true;
        }
        // Typed right after focus-in, before the server made the IC.
        if ((creating_ || opening_) && event->type == GDK_KEY_PRESS) {
            kuv::gtk::EventPtr copy = copy_of(event);
            if (early_.size() < kMaxInFlight) {
                early_.push_back(std::move(copy));
            } else {
                // Too many: the entry's, and later keys queue behind them.
                give_back_early();
                link_->queue_key(this, std::move(copy));
            }
            return true;
        }
        return false;
    }
    if (event->type != GDK_KEY_PRESS) {
        return false;
    }
    if (in_flight_.size() >= kMaxInFlight) {
        gdk_window_beep(client_.get());
        return true;
    }
    forward_press(event);
    return true;
}

void ImState::forward_press(GdkEventKey *event) {
    xcb_key_press_event_t k{};
    k.response_type = XCB_KEY_PRESS;
    k.detail = static_cast<xcb_keycode_t>(event->hardware_keycode);
    k.time = event->time;
    k.root = link_->root();
    k.event = xid_;
    k.state = static_cast<uint16_t>(
        (event->state & 0x1fff) | (static_cast<unsigned>(event->group) << 13));
    k.same_screen = 1;
    link_->forward(this, k);
    in_flight_.push_back({k, copy_of(event)});
}

kuv::gtk::EventPtr ImState::key_back(const xcb_key_press_event_t &key) {
    for (InFlight &k : in_flight_) {
        if (!k.answered && k.key.detail == key.detail &&
            k.key.time == key.time && k.key.state == key.state) {
            k.answered = true;
            return kuv::gtk::EventPtr(gdk_event_copy(k.copy.get()));
        }
    }
    return event_from(key);
}

// A key the server made up itself, as GDK would have made it.
kuv::gtk::EventPtr ImState::event_from(const xcb_key_press_event_t &key) const {
    if (!client_) {
        return nullptr;
    }
    GdkDisplay *display = gdk_window_get_display(client_.get());
    bool press = (key.response_type & ~0x80) == XCB_KEY_PRESS;
    kuv::gtk::EventPtr owned(
        gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE));
    GdkEvent *ev = owned.get();
    ev->key.window = GDK_WINDOW(g_object_ref(client_.get()));
    ev->key.time = key.time;
    ev->key.state = key.state & 0x1fff;
    ev->key.group = static_cast<guint8>((key.state >> 13) & 3);
    ev->key.hardware_keycode = key.detail;
    GdkKeymap *keymap = gdk_keymap_get_for_display(display);
    guint keyval = GDK_KEY_VoidSymbol;
    gdk_keymap_translate_keyboard_state(
        keymap, key.detail, static_cast<GdkModifierType>(ev->key.state),
        ev->key.group, &keyval, nullptr, nullptr, nullptr);
    ev->key.keyval = keyval;
    ev->key.is_modifier = gdk_x11_keymap_key_is_modifier(keymap, key.detail);
    char buf[8] = {};
    gunichar c = gdk_keyval_to_unicode(keyval);
    if (c != 0 && g_unichar_isprint(c)) {
        g_unichar_to_utf8(c, buf);
    }
    ev->key.string = g_strdup(buf);
    ev->key.length = static_cast<gint>(strlen(buf));
    gdk_event_set_device(
        ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    return owned;
}

void ImState::deliver_commit(const std::string &utf8) {
    g_signal_emit_by_name(self_, "commit", utf8.c_str());
}

void ImState::deliver_key(GdkEvent *event) {
    gtk_main_do_event(event);
}

} // namespace

static void kuv_im_context_get_property(GObject *object, guint prop_id,
                                        GValue *value, GParamSpec *pspec) {
    if (prop_id == 1) {
        g_value_set_int(value, KUV_IM_CONTEXT(object)->state.status_height());
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    }
}

static void kuv_im_context_class_init(KuvImContextClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GtkIMContextClass *im_class = GTK_IM_CONTEXT_CLASS(klass);
    object_class->dispose = kuv_im_context_dispose;
    object_class->finalize = kuv_im_context_finalize;
    object_class->get_property = kuv_im_context_get_property;
    g_object_class_install_property(
        object_class, 1,
        g_param_spec_int("status-height", "Status height",
                         "Height the status area needs, in the server's "
                         "pixels (0: not known)",
                         0, G_MAXINT, 0,
                         static_cast<GParamFlags>(G_PARAM_READABLE |
                                                  G_PARAM_STATIC_STRINGS |
                                                  G_PARAM_EXPLICIT_NOTIFY)));
    im_class->set_client_window = kuv_im_context_set_client_window;
    im_class->filter_keypress = kuv_im_context_filter_keypress;
    im_class->focus_in = kuv_im_context_focus_in;
    im_class->focus_out = kuv_im_context_focus_out;
}

static void kuv_im_context_init(KuvImContext *self) {
    new (&self->state) ImState(self);
}

GtkIMContext *kuv_im_context_new(void) {
    return GTK_IM_CONTEXT(g_object_new(KUV_TYPE_IM_CONTEXT, nullptr));
}

void kuv_im_context_set_wants(KuvImContext *ctx, gboolean status_area,
                              guint32 fg, guint32 bg) {
    KUV_RETURN_IF_FAIL(KUV_IS_IM_CONTEXT(ctx));
    ctx->state.status_wanted = status_area;
    ctx->state.fg = fg;
    ctx->state.bg = bg;
}

void kuv_im_context_set_colors(KuvImContext *ctx, guint32 fg, guint32 bg) {
    KUV_RETURN_IF_FAIL(KUV_IS_IM_CONTEXT(ctx));
    ctx->state.fg = fg;
    ctx->state.bg = bg;
    ctx->state.send_changes();
}

void kuv_im_context_set_spot(KuvImContext *ctx, gint x, gint y,
                             const GdkRectangle *preedit_area) {
    KUV_RETURN_IF_FAIL(KUV_IS_IM_CONTEXT(ctx));
    ImState &st = ctx->state;
    st.spot = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    st.preedit_area = to_xcb(*preedit_area);
    st.send_changes();
}

void kuv_im_context_set_status_area(KuvImContext *ctx, const GdkRectangle *area,
                                    gboolean always) {
    KUV_RETURN_IF_FAIL(KUV_IS_IM_CONTEXT(ctx));
    ImState &st = ctx->state;
    st.status_area = to_xcb(*area);
    st.status_force = st.status_force || always;
    st.send_changes();
}

guint32 kuv_im_context_get_style(KuvImContext *ctx) {
    KUV_RETURN_VAL_IF_FAIL(KUV_IS_IM_CONTEXT(ctx), 0);
    return ctx->state.style();
}

gint kuv_im_context_get_status_height(KuvImContext *ctx) {
    KUV_RETURN_VAL_IF_FAIL(KUV_IS_IM_CONTEXT(ctx), 0);
    return ctx->state.status_height();
}
