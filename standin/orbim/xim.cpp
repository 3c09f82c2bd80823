/*
 * Runs an XIM input-method server on its own XCB connection, with small override-redirect windows
 * for the preedit text and the mode. open() must succeed first; after it the owner's poll loop
 * calls dispatch(), which hands events to the library, and the library calls on_request() for each
 * client request it decodes. Keys go through key() and handle_key(), which either send them back
 * to the client or feed a per-context romaji buffer that ends in commit(). The handlers share
 * focused_, the context whose text is on screen, and kana_, one mode for the whole server. Each
 * step is reported as a JSON line through emit_, and command() lets a script do by hand what keys
 * do.
 */
#include "standin/orbim/xim.h"

#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include <X11/keysym.h>
#include <xcb-imdkit/encoding.h>

#include "common/base/euc_utf8.h"
#include "common/base/handle.h"
#include "standin/orbim/jsonline.h"

namespace kuv::standin::orbim {

namespace {

// The name under which the server registers with the library and which the xim_ready line reports.
constexpr char kServerName[] = "_ORBIM";

struct StyleBit {
    uint32_t bit;
    std::string_view name;
};
// Table order fixes the order of names in the log, preedit before status. The same table serves
// both directions, so what style_name() writes, parse_styles() can read back.
constexpr StyleBit kStyleBits[] = {
    {XCB_IM_PreeditArea, "PreeditArea"},
    {XCB_IM_PreeditCallbacks, "PreeditCallbacks"},
    {XCB_IM_PreeditPosition, "PreeditPosition"},
    {XCB_IM_PreeditNothing, "PreeditNothing"},
    {XCB_IM_PreeditNone, "PreeditNone"},
    {XCB_IM_StatusArea, "StatusArea"},
    {XCB_IM_StatusCallbacks, "StatusCallbacks"},
    {XCB_IM_StatusNothing, "StatusNothing"},
    {XCB_IM_StatusNone, "StatusNone"},
};

// Joins the names of the set bits with "|", so PreeditNothing and StatusNothing together give
// "PreeditNothing|StatusNothing". Bits without a table entry are left out, and 0 gives an empty
// string.
std::string style_name(uint32_t style) {
    std::string s;
    for (const StyleBit &b : kStyleBits) {
        if (style & b.bit) {
            s += s.empty() ? "" : "|";
            s += b.name;
        }
    }
    return s;
}

// "PreeditPosition|StatusArea,PreeditNone|StatusNone" -> styles; empty when
// a name is unknown.
std::vector<uint32_t> parse_styles(std::string_view spec) {
    std::vector<uint32_t> out;
    while (!spec.empty()) {
        std::string_view one = spec.substr(0, spec.find(','));
        // Drops the entry and its comma. The last entry has no comma after it, so size + 1 would
        // run one past the end; the minimum stops it there. The inner loop does the same with "|".
        spec.remove_prefix(std::min(spec.size(), one.size() + 1));
        uint32_t style = 0;
        while (!one.empty()) {
            std::string_view bit = one.substr(0, one.find('|'));
            one.remove_prefix(std::min(one.size(), bit.size() + 1));
            const StyleBit *found = nullptr;
            for (const StyleBit &b : kStyleBits) {
                if (b.name == bit) {
                    found = &b;
                }
            }
            if (found == nullptr) {
                // One bad name discards the styles already parsed as well, so a caller can't end
                // up with part of a list.
                return {};
            }
            style |= found->bit;
        }
        out.push_back(style);
    }
    return out;
}

// The library numbers the attributes it announces in this order, from 0
// (the input-method attribute first, then those of an input context).
enum class Kind { Other, Card32, Window, Nest, FontSet, Rect, Point };
struct AttrInfo {
    std::string_view name;
    Kind kind;
};
// Indexed directly by attribute ID, so the order of the rows matters: row 1 is inputStyle, row 5
// preeditAttributes, row 15 spotLocation. Inserting or moving a row would make log_attrs() decode
// values under the wrong name and type.
constexpr AttrInfo kAttrs[] = {
    {"queryInputStyle", Kind::Other},
    {"inputStyle", Kind::Card32},
    {"clientWindow", Kind::Window},
    {"focusWindow", Kind::Window},
    {"filterEvents", Kind::Card32},
    {"preeditAttributes", Kind::Nest},
    {"statusAttributes", Kind::Nest},
    {"fontSet", Kind::FontSet},
    {"area", Kind::Rect},
    {"areaNeeded", Kind::Rect},
    {"colorMap", Kind::Card32},
    {"stdColorMap", Kind::Card32},
    {"foreground", Kind::Card32},
    {"background", Kind::Card32},
    {"backgroundPixmap", Kind::Card32},
    {"spotLocation", Kind::Point},
    {"lineSpace", Kind::Card32},
    {"separatorofNestedList", Kind::Other},
};
// Must equal the row of inputStyle in kAttrs. log_attrs() uses it to compare a client's raw value
// with the style the library decoded.
constexpr uint16_t kInputStyleId = 1;

// Reads a client's values in its byte order.
struct Reader {
    bool msb;
    uint16_t u16(const uint8_t *p) const {
        return msb ? static_cast<uint16_t>(p[0] << 8 | p[1])
                   : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t u32(const uint8_t *p) const {
        return msb ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 |
                      uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 |
                      uint32_t{p[1]} << 8 | p[0]);
    }
};

// UTF-8 to the JIS X 0208 cells of the server's font: ASCII is shown in
// its full-width form, what EUC-JP cannot hold as the geta mark.
std::vector<xcb_char2b_t> jis_cells(const std::string &utf8) {
    std::string wide;
    for (unsigned char c : utf8) {
        if (c == ' ') {
            wide += "\u3000";
        } else if (c > 0x20 && c < 0x7f) {
            // Full-width forms lie at a fixed distance from ASCII. 'A' (0x41) becomes U+FF21,
            // which the next three lines write as the UTF-8 bytes EF BC A1.
            char32_t u = 0xFF00 + (c - 0x20);
            wide += static_cast<char>(0xE0 | (u >> 12));
            wide += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            wide += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Bytes of multi-byte UTF-8 characters pass through one at a time and stay in order,
            // so the characters survive whole.
            wide += static_cast<char>(c);
        }
    }
    std::string euc = utf8_to_euc_lossy(wide);
    std::vector<xcb_char2b_t> cells;
    // The limit of 255 is there because the image-text request takes its length as one byte;
    // draw() casts the count to uint8_t. Longer text is cut.
    for (size_t i = 0; i + 1 < euc.size() && cells.size() < 255;) {
        auto b1 = static_cast<unsigned char>(euc[i]);
        auto b2 = static_cast<unsigned char>(euc[i + 1]);
        if (b1 >= 0xA1 && b1 <= 0xFE) {
            // Clearing the high bits turns the EUC-JP pair into the font's row and column: A3 C1,
            // the full-width A, becomes 23 41.
            cells.push_back({static_cast<uint8_t>(b1 & 0x7F),
                             static_cast<uint8_t>(b2 & 0x7F)});
            i += 2;
        } else {
            // Steps over a whole character so that the next read starts on a lead byte: 0x8F
            // introduces a three-byte character, 0x8E a two-byte one, and other bytes count as
            // one.
            i += b1 == 0x8F ? 3 : (b1 == 0x8E ? 2 : 1); // not in this font
        }
    }
    return cells;
}

} // namespace

// What the server keeps for one input context. data() creates it and hands it to the library as
// the context's user data, whose free callback deletes it. shown can differ from romaji: the
// preedit command sets shown while romaji is empty.
struct XimServer::Ic {
    XimServer *server;
    xcb_im_input_context_t *ic;
    unsigned serial;
    std::string preedit_fontset, status_fontset;
    Romaji romaji;
    std::string shown; // the preedit on screen

    ~Ic() {
        // Without this, focused_ would keep pointing at a context that is going away, and the next
        // show_preedit() or redraw() would use it.
        if (server->focused_ == ic) {
            server->focused_ = nullptr;
        }
    }
};

// kana_ is taken from opts_, since opts has been moved from by then. That relies on opts_ being
// declared before kana_ in the class.
XimServer::XimServer(XimOptions opts, Emit emit)
    : opts_(std::move(opts)), emit_(std::move(emit)), kana_(opts_.kana) {}

XimServer::~XimServer() {
    // The input method goes before the connection it was created on. Free callbacks that run here
    // reach ~Ic, which still reads focused_; members outlive the destructor body, so that works.
    if (im_ != nullptr) {
        xcb_im_close_im(im_);
        xcb_im_destroy(im_);
    }
    if (keysyms_ != nullptr) {
        xcb_key_symbols_free(keysyms_);
    }
    if (conn_ != nullptr) {
        xcb_disconnect(conn_);
    }
}

// Sets up in order of dependence: styles, connection, screen, atoms, windows, then the input
// method. A failure emits one xim_error line and returns false; what was made so far stays in the
// members for the destructor to release.
bool XimServer::open(const std::string &display) {
    auto fail = [&](const char *why) {
        emit_(JsonLine("xim_error").str("what", why).finish());
        return false;
    };
    // Three preedit kinds times three status kinds, nine styles. Callback styles and PreeditArea
    // aren't among them, as the display code handles a spot, a status area or neither.
    styles_ = {XCB_IM_PreeditPosition | XCB_IM_StatusArea,
               XCB_IM_PreeditPosition | XCB_IM_StatusNothing,
               XCB_IM_PreeditPosition | XCB_IM_StatusNone,
               XCB_IM_PreeditNothing | XCB_IM_StatusArea,
               XCB_IM_PreeditNothing | XCB_IM_StatusNothing,
               XCB_IM_PreeditNothing | XCB_IM_StatusNone,
               XCB_IM_PreeditNone | XCB_IM_StatusArea,
               XCB_IM_PreeditNone | XCB_IM_StatusNothing,
               XCB_IM_PreeditNone | XCB_IM_StatusNone};
    // A list from the options replaces the default instead of adding to it.
    if (!opts_.styles.empty()) {
        styles_ = parse_styles(opts_.styles);
        if (styles_.empty()) {
            return fail("unknown style in --xim-styles");
        }
    }
    int screen_num = 0;
    conn_ =
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_num);
    if (xcb_connection_has_error(conn_)) {
        return fail("cannot connect to the X server");
    }
    // The connection reports its default screen as a number, while setup offers an iterator, so it
    // is advanced that many times. Screen 0 needs no step.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screen_num; ++i) {
        xcb_screen_next(&it);
    }
    screen_ = it.data;
    keysyms_ = xcb_key_symbols_alloc(conn_);
    xim_protocol_ = intern("_XIM_PROTOCOL");
    xim_xconnect_ = intern("_XIM_XCONNECT");
    // A ring of property names for write_back(), interned ahead so that sending a key back needs
    // no round trip for an atom.
    for (int i = 0; i < 64; ++i) {
        back_atoms_.push_back(
            intern(("_KUV_XIM_BACK" + std::to_string(i)).c_str()));
    }
    xcb_compound_text_init();

    // An input-only window is enough: it is never mapped here and serves as the address clients
    // send their messages to. dispatch() compares connect messages with it.
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0,
                      1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Created against the root window, the context can draw on the popups because they copy the
    // root's depth and use its visual.
    gc_ = xcb_generate_id(conn_);
    uint32_t gcv[] = {screen_->black_pixel, screen_->white_pixel};
    xcb_create_gc(conn_, gc_, screen_->root,
                  XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, gcv);

    xcb_im_styles_t styles = {static_cast<uint32_t>(styles_.size()),
                              styles_.data()};
    char compound[] = "COMPOUND_TEXT";
    char *encs[] = {compound};
    xcb_im_encodings_t encodings = {1, encs};
    // No trigger keys are given for switching on or off; handle_key() recognises the toggle keys
    // itself.
    xcb_im_trigger_keys_t none = {0, nullptr};
    im_ = xcb_im_create(conn_, screen_num, window_, kServerName,
                        XCB_IM_ALL_LOCALES, &styles, &none, &none, &encodings,
                        0, on_request, this);
    if (im_ == nullptr) {
        return fail("xcb_im_create failed");
    }
    // Every forwarded key is acknowledged once dealt with; with async keys
    // only those that ask for it (the library then tells clients that key
    // presses need not ask, and acknowledges none itself).
    xcb_im_set_use_sync_event(im_, !opts_.async_keys);
    if (!xcb_im_open_im(im_)) {
        return fail("cannot take the input-method selection");
    }
    xcb_flush(conn_);
    std::vector<long> st(styles_.begin(), styles_.end());
    emit_(JsonLine("xim_ready")
              .str("server", kServerName)
              .nums("styles", st)
              .str("mode", kana_ ? "kana" : "direct")
              .finish());
    return true;
}

// Blocks for the server's answer and creates the atom if it doesn't exist yet. A failed request
// gives XCB_ATOM_NONE, which write_back() tests for.
xcb_atom_t XimServer::intern(const char *name) {
    kuv::Handle<xcb_intern_atom_reply_t, free> r(xcb_intern_atom_reply(
        conn_,
        xcb_intern_atom(conn_, 0, static_cast<uint16_t>(strlen(name)), name),
        nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

int XimServer::fd() const {
    // After the connection is lost, -1 takes the descriptor out of the owner's poll, which would
    // otherwise keep waking up for it.
    return conn_ != nullptr && !lost_ ? xcb_get_file_descriptor(conn_) : -1;
}

// Drains the queue until no event is left. Calls that wait for a reply, such as to_root(), can
// make XCB read events into its own queue, where poll() on the descriptor won't see them; hence
// the need to come here before each poll.
void XimServer::dispatch() {
    if (conn_ == nullptr || lost_) {
        return;
    }
    while (xcb_generic_event_t *raw = xcb_poll_for_event(conn_)) {
        // Owns the event for this round, so it is freed on the continue path as well.
        kuv::Handle<xcb_generic_event_t, free> ev(raw);
        // The top bit marks an event sent by another client with SendEvent, as XIM messages are.
        // It has to be masked off before comparing the type.
        if ((raw->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            auto *cm = reinterpret_cast<xcb_client_message_event_t *>(raw);
            // A client's connect names the window it reads messages on.
            if (cm->type == xim_xconnect_ && cm->window == window_ &&
                cm->format == 32) {
                // Noted before the library filters the event, because the later connect request
                // carries no window. on_request() pairs this value with the client at
                // XCB_XIM_CONNECT.
                last_client_window_ = cm->data.data32[0];
            }
        }
        if (im_ != nullptr && xcb_im_filter_event(im_, raw)) {
            continue;
        }
        uint8_t type = raw->response_type & ~0x80;
        if (type == XCB_EXPOSE) {
            redraw(reinterpret_cast<xcb_expose_event_t *>(raw)->window);
        } else if (type == XCB_MAPPING_NOTIFY) {
            // Keeps the key symbol table in step with the server's layout; otherwise handle_key()
            // would go on translating key codes by the old one.
            xcb_refresh_keyboard_mapping(
                keysyms_, reinterpret_cast<xcb_mapping_notify_event_t *>(raw));
        }
    }
    xcb_flush(conn_);
    // Checked after the flush, so that a write failing there is noticed too. Setting lost_ ends
    // later calls at the top, which keeps the error line to a single one.
    if (xcb_connection_has_error(conn_)) {
        lost_ = true;
        emit_(JsonLine("xim_error").str("what", "X connection lost").finish());
    }
}

// Returns the record of a context, creating it with the next serial on first use. Callers must
// pass a real context. The serial identifies the context in the log lines.
XimServer::Ic &XimServer::data(xcb_im_input_context_t *ic) {
    if (auto *d = static_cast<Ic *>(xcb_im_input_context_get_data(ic))) {
        return *d;
    }
    auto d = std::make_unique<Ic>(Ic{this, ic, next_serial_++, {}, {}, {}, {}});
    // Ownership passes to the library here; the callback wraps the pointer in a unique_ptr again
    // just to delete it.
    Ic *p = d.release();
    xcb_im_input_context_set_data(
        ic, p, [](void *q) { std::unique_ptr<Ic>(static_cast<Ic *>(q)); });
    return *p;
}

// The library's callback for client requests, static, with the server passed as p. The type behind
// frame depends on the opcode, so each case casts it to its own structure. The flush at the end
// sends whatever a case has queued.
void XimServer::on_request(xcb_im_t *, xcb_im_client_t *client,
                           xcb_im_input_context_t *ic,
                           const xcb_im_packet_header_fr_t *hdr, void *frame,
                           void *arg, void *p) {
    auto *self = static_cast<XimServer *>(p);
    switch (hdr->major_opcode) {
    case XCB_XIM_CONNECT: {
        auto *f = static_cast<xcb_im_connect_fr_t *>(frame);
        // Any entry left from an earlier client at the same address is dropped first. Client
        // pointers can be reused, and a stale entry would give wrong byte order or window and
        // spoil the single-client test in write_back().
        std::erase_if(self->byte_order_,
                      [&](const auto &e) { return e.first == client; });
        self->byte_order_.emplace_back(client, f->byte_order == 'B');
        std::erase_if(self->client_windows_,
                      [&](const auto &e) { return e.first == client; });
        self->client_windows_.emplace_back(client, self->last_client_window_);
        self->emit_(JsonLine("xim_connect")
                        .str("byte_order",
                             std::string(1, static_cast<char>(f->byte_order)))
                        .finish());
        break;
    }
    case XCB_XIM_CREATE_IC: {
        auto *f = static_cast<xcb_im_create_ic_fr_t *>(frame);
        Ic &d = self->data(ic);
        // Runs before the create line is emitted, so the attributes of a new context appear in the
        // log ahead of its xim_create_ic.
        self->log_attrs(client, ic, "create_ic", f->ic_attributes.size,
                        f->ic_attributes.items);
        self->emit_(
            JsonLine("xim_create_ic")
                .num("ic", d.serial)
                .num("style", xcb_im_input_context_get_input_style(ic))
                .str("style_name",
                     style_name(xcb_im_input_context_get_input_style(ic)))
                .finish());
        break;
    }
    case XCB_XIM_SET_IC_VALUES: {
        auto *f = static_cast<xcb_im_set_ic_values_fr_t *>(frame);
        self->log_attrs(client, ic, "set_ic_values", f->ic_attribute.size,
                        f->ic_attribute.items);
        // A new spot, area or font matters on screen just for the focused context; others are
        // drawn from their current values when they gain focus. The log call comes first because
        // it also stores the font set names used for drawing.
        if (ic == self->focused_) {
            self->show_preedit();
            self->show_status();
        }
        break;
    }
    case XCB_XIM_DESTROY_IC:
        self->unfocus(ic, "xim_destroy_ic");
        break;
    case XCB_XIM_SET_IC_FOCUS:
        // Set before the two show calls, as both draw for whatever focused_ points to.
        self->focused_ = ic;
        self->emit_(
            JsonLine("xim_focus_in").num("ic", self->data(ic).serial).finish());
        self->show_preedit();
        self->show_status();
        break;
    case XCB_XIM_UNSET_IC_FOCUS:
        self->unfocus(ic, "xim_focus_out");
        break;
    case XCB_XIM_FORWARD_EVENT:
        if (ic != nullptr && arg != nullptr && frame != nullptr) {
            self->key(client, ic,
                      *static_cast<xcb_im_forward_event_fr_t *>(frame),
                      static_cast<xcb_key_press_event_t *>(arg));
        }
        break;
    case XCB_XIM_DISCONNECT:
        // A client's end: its XIM_DISCONNECT, or its window destroyed. What
        // we keep of it goes here. xcb-imdkit (1.0.4, and its sources since)
        // puts the client's record (168 bytes) on a free list for the next
        // client, which takes the first and drops the rest of the list (it
        // clears the first before reading where the rest is): of several
        // clients gone before the next comes, all records but one stay
        // allocated for good. The list is private to the library and out of
        // reach of its interface, so nothing here can free them; one client
        // after another leaves nothing.
        std::erase_if(self->byte_order_,
                      [&](const auto &e) { return e.first == client; });
        std::erase_if(self->client_windows_,
                      [&](const auto &e) { return e.first == client; });
        self->emit_(JsonLine("xim_disconnect").finish());
        break;
    default:
        break;
    }
    xcb_flush(self->conn_);
}

// Logs ev; the preedit and the status go when ic had the focus.
void XimServer::unfocus(xcb_im_input_context_t *ic, const char *ev) {
    emit_(JsonLine(ev).num("ic", data(ic).serial).finish());
    if (ic == focused_) {
        // Cleared before the show calls, which hide their windows when there is no focused
        // context.
        focused_ = nullptr;
        show_preedit();
        show_status();
    }
}

// One line per attribute, nested lists opened, in the client's byte order.
// The IDs are the library's own numbering; the input style it decoded
// itself checks that numbering before anything is logged by it.
void XimServer::log_attrs(xcb_im_client_t *client, xcb_im_input_context_t *ic,
                          const char *req, uint32_t n,
                          const xcb_im_xicattribute_fr_t *items) {
    Ic &d = data(ic);
    bool msb = false;
    for (const auto &e : byte_order_) {
        if (e.first == client) {
            msb = e.second;
        }
    }
    Reader rd{msb};
    // Goes through the whole list before a line is written, so a mismatch yields one error instead
    // of some attributes logged under wrong names.
    for (uint32_t i = 0; i < n; ++i) {
        if (items[i].attribute_ID == kInputStyleId &&
            items[i].value_length == 4 &&
            rd.u32(items[i].value) !=
                xcb_im_input_context_get_input_style(ic)) {
            emit_(JsonLine("xim_error")
                      .str("what", "attribute numbering not understood")
                      .finish());
            return;
        }
    }
    auto one = [&](const char *list, uint16_t id, std::span<const uint8_t> v) {
        JsonLine line("xim_attr");
        line.num("ic", d.serial).str("req", req).str("list", list);
        // An ID beyond the table is still reported, by number and length, as there is no type to
        // decode it with.
        if (id >= std::size(kAttrs)) {
            emit_(line.num("id", id)
                      .num("len", static_cast<long long>(v.size()))
                      .finish());
            return;
        }
        const AttrInfo &a = kAttrs[id];
        line.str("name", a.name);
        switch (a.kind) {
        case Kind::Card32:
        case Kind::Window:
            if (v.size() == 4) {
                line.num("value", rd.u32(v.data()));
                if (id == kInputStyleId) {
                    line.str("style", style_name(rd.u32(v.data())));
                }
            }
            break;
        case Kind::Point:
            if (v.size() == 4) {
                // Coordinates are signed on the wire: the cast makes 0xFFFF into -1 instead of
                // 65535. In the rectangle below, x and y are signed and width and height are not.
                long xy[] = {static_cast<int16_t>(rd.u16(v.data())),
                             static_cast<int16_t>(rd.u16(v.data() + 2))};
                line.nums("value", xy);
            }
            break;
        case Kind::Rect:
            if (v.size() == 8) {
                long r[] = {static_cast<int16_t>(rd.u16(v.data())),
                            static_cast<int16_t>(rd.u16(v.data() + 2)),
                            rd.u16(v.data() + 4), rd.u16(v.data() + 6)};
                line.nums("value", r);
            }
            break;
        case Kind::FontSet:
            // CARD16 length and the base font name list.
            if (v.size() >= 2 && rd.u16(v.data()) <= v.size() - 2) {
                std::string names(reinterpret_cast<const char *>(v.data() + 2),
                                  rd.u16(v.data()));
                line.str("value", names);
                (std::string_view(list) == "status" ? d.status_fontset
                                                    : d.preedit_fontset) =
                    names;
            }
            break;
        default:
            line.num("len", static_cast<long long>(v.size()));
            break;
        }
        emit_(line.finish());
    };
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t id = items[i].attribute_ID;
        std::span<const uint8_t> v(items[i].value, items[i].value_length);
        if (id >= std::size(kAttrs) || kAttrs[id].kind != Kind::Nest) {
            one("ic", id, v);
            continue;
        }
        const char *list =
            kAttrs[id].name == "preeditAttributes" ? "preedit" : "status";
        // ID, length, value, padding to 4; a bad length ends the list.
        size_t off = 0;
        while (off + 4 <= v.size()) {
            uint16_t nid = rd.u16(v.data() + off);
            size_t len = rd.u16(v.data() + off + 2);
            if (off + 4 + len > v.size()) {
                break;
            }
            one(list, nid, v.subspan(off + 4, len));
            // The outer % 4 turns a padding of 4 into 0. A value of 6 bytes advances by 4 + 6 + 2
            // = 12, one of 8 bytes by 4 + 8 + 0 = 12.
            off += 4 + len + (4 - len % 4) % 4;
        }
    }
}

// A key sent back as the library would send it, without its round trips:
// only with a single client (whose window is then known for sure) in our
// own byte order.
bool XimServer::write_back(xcb_im_client_t *client,
                           const xcb_im_forward_event_fr_t &frame,
                           const xcb_key_press_event_t &ev) {
    if (client_windows_.size() != 1 || client_windows_[0].first != client ||
        client_windows_[0].second == 0 || byte_order_.size() != 1 ||
        byte_order_[0].second != (std::endian::native == std::endian::big) ||
        back_atoms_.empty() || back_atoms_[0] == XCB_ATOM_NONE) {
        // False makes the caller fall back on the library's own forwarding, so no key is lost when
        // a condition fails.
        return false;
    }
    // A 4-byte header, 8 bytes of IDs, flag and sequence number, and the 32-byte X event: 44 in
    // all. The header gives the length in 4-byte units without itself, here 10. Plain memcpy is
    // right because the client's byte order has been checked to equal ours.
    uint8_t msg[4 + 8 + 32] = {XCB_XIM_FORWARD_EVENT, 0};
    uint16_t words = (8 + 32) / 4, flag = 0;
    std::memcpy(msg + 2, &words, 2);
    std::memcpy(msg + 4, &frame.input_method_ID, 2);
    std::memcpy(msg + 6, &frame.input_context_ID, 2);
    // A zero flag leaves out the synchronous bit, so the client isn't asked to acknowledge the
    // key.
    std::memcpy(msg + 8, &flag, 2);
    std::memcpy(msg + 10, &frame.sequence_number, 2);
    std::memcpy(msg + 12, &ev, 32);
    xcb_window_t to = client_windows_[0].second;
    xcb_atom_t prop = back_atoms_[next_back_];
    // Moves round the ring, 63 back to 0, so keys in quick succession use different properties.
    // Append mode keeps an unread message intact if the ring comes round to its property.
    next_back_ = (next_back_ + 1) % back_atoms_.size();
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, to, prop, XCB_ATOM_STRING,
                        8, sizeof msg, msg);
    xcb_client_message_event_t cm{};
    cm.response_type = XCB_CLIENT_MESSAGE;
    cm.format = 32;
    cm.window = to;
    cm.type = xim_protocol_;
    // The message itself is too long for a client message, so the event carries its length, 44,
    // and the property that holds it.
    cm.data.data32[0] = sizeof msg;
    cm.data.data32[1] = prop;
    xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&cm));
    xcb_flush(conn_);
    return true;
}

// The acknowledgement of a key that asked for one, when the library does
// not send it: a client message in the client's byte order.
void XimServer::acknowledge(xcb_im_client_t *client,
                            const xcb_im_forward_event_fr_t &frame) {
    xcb_window_t to = 0;
    for (const auto &[c, w] : client_windows_) {
        to = c == client ? w : to;
    }
    // Our own byte order stands in when the client has no entry. The window has no such
    // substitute: without one there is nowhere to send, and the function returns.
    bool msb = std::endian::native == std::endian::big;
    for (const auto &[c, b] : byte_order_) {
        msb = c == client ? b : msb;
    }
    if (to == 0) {
        return;
    }
    // Writes the high byte first for a big-endian client, else second: 0x0102 goes out as 01 02 or
    // 02 01.
    auto put16 = [msb](uint8_t *at, uint16_t v) {
        at[msb ? 0 : 1] = static_cast<uint8_t>(v >> 8);
        at[msb ? 1 : 0] = static_cast<uint8_t>(v);
    };
    xcb_client_message_event_t cm{};
    cm.response_type = XCB_CLIENT_MESSAGE;
    cm.format = 8;
    cm.window = to;
    cm.type = xim_protocol_;
    cm.data.data8[0] = XCB_XIM_SYNC_REPLY;
    // The body length in 4-byte units: the two 16-bit IDs that follow make one.
    put16(cm.data.data8 + 2, 1);
    put16(cm.data.data8 + 4, frame.input_method_ID);
    put16(cm.data.data8 + 6, frame.input_context_ID);
    xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&cm));
    xcb_flush(conn_);
}

void XimServer::key(xcb_im_client_t *client, xcb_im_input_context_t *ic,
                    const xcb_im_forward_event_fr_t &frame,
                    xcb_key_press_event_t *ev) {
    // Comes before the acknowledgement, so a commit or returned key caused by this key is queued
    // ahead of it.
    handle_key(client, ic, frame, ev);
    // With async keys the library acknowledges none: one that asked is
    // acknowledged here, once dealt with.
    if (opts_.async_keys && (frame.flag & XCB_XIM_SYNCHRONOUS)) {
        acknowledge(client, frame);
    }
}

void XimServer::handle_key(xcb_im_client_t *client, xcb_im_input_context_t *ic,
                           const xcb_im_forward_event_fr_t &frame,
                           xcb_key_press_event_t *ev) {
    Ic &d = data(ic);
    bool press = (ev->response_type & ~0x80) == XCB_KEY_PRESS;
    // Shift picks the second keysym column. A shifted letter therefore arrives as a capital, falls
    // outside 'a' to 'z' below, and goes to the client instead of into the romaji buffer.
    int col = (ev->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
    xcb_keysym_t sym = xcb_key_symbols_get_keysym(keysyms_, ev->detail, col);
    emit_(JsonLine("xim_key")
              .num("ic", d.serial)
              .flag("press", press)
              .flag("sync", (frame.flag & XCB_XIM_SYNCHRONOUS) != 0)
              .num("keycode", ev->detail)
              .num("keysym", sym)
              .num("state", ev->state)
              .finish());
    // A key counts as proof of focus, even if no focus request came before it; the preedit and
    // status follow this context from here on.
    focused_ = ic;
    auto back = [&] {
        if (!write_back(client, frame, *ev)) {
            xcb_im_forward_event(im_, ic, ev);
        }
    };
    if (!press) {
        // Releases go back in either mode, including those of keys whose press was consumed here.
        back();
        return;
    }
    bool ctrl = ev->state & XCB_MOD_MASK_CONTROL;
    bool alt = ev->state & XCB_MOD_MASK_1;
    if ((ctrl && sym == XK_space) || sym == XK_Zenkaku_Hankaku ||
        sym == XK_Kanji) {
        // Pending text is committed before the mode changes, so switching to direct input doesn't
        // lose it.
        if (kana_ && !d.romaji.empty()) {
            commit(ic, d.romaji.take());
        }
        kana_ = !kana_;
        show_status();
        return;
    }
    if (!kana_) {
        back();
        return;
    }
    // Looks at the romaji buffer, not at shown. With text put up by the preedit command alone,
    // Return, space, BackSpace and Escape go to the client as usual.
    bool editing = !d.romaji.empty();
    if (!ctrl && !alt && ((sym >= 'a' && sym <= 'z') || sym == '-')) {
        // The cast works because keysyms of these characters have the same values as their ASCII
        // codes.
        d.romaji.feed(static_cast<char>(sym));
    } else if (editing && sym == XK_BackSpace) {
        d.romaji.back();
    } else if (editing && (sym == XK_Return || sym == XK_space)) {
        commit(ic, d.romaji.take());
        return;
    } else if (editing && sym == XK_Escape) {
        d.romaji.clear();
    } else {
        // Other keys end the composition: the text is committed first and the key sent after it,
        // so that typing "ka" and then Ctrl+C delivers them in that order.
        if (editing) {
            commit(ic, d.romaji.take());
        }
        back();
        return;
    }
    // Reached when the buffer changed. After Escape, or a BackSpace that empties it, text() has
    // nothing left to show and show_preedit() hides the window.
    d.shown = d.romaji.text();
    show_preedit();
}

// Ends the composition, then sends the text as COMPOUND_TEXT, the encoding announced in open().
// Used by both keys and the commit command. The preedit is taken down first, so it doesn't cover
// the inserted text, and stays down even if the conversion fails.
void XimServer::commit(xcb_im_input_context_t *ic, const std::string &utf8) {
    Ic &d = data(ic);
    d.romaji.clear();
    d.shown.clear();
    show_preedit();
    size_t len = 0;
    kuv::Handle<char, free> ct(
        xcb_utf8_to_compound_text(utf8.data(), utf8.size(), &len));
    if (!ct) {
        emit_(JsonLine("xim_error")
                  .str("what", "not representable in COMPOUND_TEXT")
                  .finish());
        return;
    }
    xcb_im_commit_string(im_, ic, XCB_XIM_LOOKUP_CHARS, ct.get(),
                         static_cast<uint32_t>(len), 0);
    xcb_flush(conn_);
    emit_(
        JsonLine("xim_commit").num("ic", d.serial).str("text", utf8).finish());
}

// Asks the X server where a window's point lies on the root, waiting for the reply. Returns false,
// leaving rx and ry untouched, when there is no reply, for instance because the client's window is
// gone.
bool XimServer::to_root(xcb_window_t from, int x, int y, int &rx, int &ry) {
    kuv::Handle<xcb_translate_coordinates_reply_t, free> r(
        xcb_translate_coordinates_reply(
            conn_,
            xcb_translate_coordinates(conn_, from, screen_->root,
                                      static_cast<int16_t>(x),
                                      static_cast<int16_t>(y)),
            nullptr));
    if (!r) {
        return false;
    }
    rx = r->dst_x;
    ry = r->dst_y;
    return true;
}

// Makes an unmapped 1x1 window with a one-pixel border; callers size it before mapping.
// Override-redirect keeps the window manager from placing or decorating it.
xcb_window_t XimServer::popup() {
    xcb_window_t w = xcb_generate_id(conn_);
    // The values must stand in the order of the mask bits, lowest first: background, border,
    // override-redirect, event mask. Exposure events lead to redraw().
    uint32_t vals[] = {screen_->white_pixel, screen_->black_pixel, 1,
                       XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, 1, 1,
                      1, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL |
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      vals);
    return w;
}

// The JIS X 0208 face of the client's font set (else the usual one).
void XimServer::use_font(const std::string &fontset) {
    std::string want;
    for (size_t start = 0; start < fontset.size();) {
        size_t end = fontset.find(',', start);
        std::string name = fontset.substr(start, end - start);
        // The first matching name in the comma-separated list wins.
        if (name.find("jisx0208") != std::string::npos && want.empty()) {
            want = name;
        }
        start = end == std::string::npos ? fontset.size() : end + 1;
    }
    // A font already open is kept when the client names none for this character set or names the
    // same one, which spares a round trip for each redraw.
    if (font_ != 0 && (want.empty() || want == font_name_)) {
        return;
    }
    for (const std::string &cand :
         {want,
          std::string(
              "-misc-fixed-medium-r-normal--14-*-*-*-*-*-jisx0208.1983-0"),
          std::string("k14")}) {
        if (cand.empty()) {
            continue;
        }
        xcb_font_t f = xcb_generate_id(conn_);
        // The checked request waits for the outcome, so a name the server doesn't know shows up
        // here and the next candidate is tried.
        kuv::Handle<xcb_generic_error_t, free> err(xcb_request_check(
            conn_,
            xcb_open_font_checked(conn_, f, static_cast<uint16_t>(cand.size()),
                                  cand.c_str())));
        if (err) {
            continue;
        }
        if (font_ != 0) {
            // The old font is closed once its successor has opened; if no candidate opens, the
            // previous font and metrics stay in use.
            xcb_close_font(conn_, font_);
        }
        font_ = f;
        font_name_ = cand;
        xcb_change_gc(conn_, gc_, XCB_GC_FONT, &font_);
        kuv::Handle<xcb_query_font_reply_t, free> q(
            xcb_query_font_reply(conn_, xcb_query_font(conn_, f), nullptr));
        if (q) {
            // These metrics size the preedit window and place the baseline, so use_font() has to
            // run before a caller computes any geometry from them.
            ascent_ = q->font_ascent;
            descent_ = q->font_descent;
            char_width_ = q->max_bounds.character_width;
        }
        return;
    }
}

void XimServer::draw(xcb_window_t w, const std::string &utf8) {
    std::vector<xcb_char2b_t> cells = jis_cells(utf8);
    if (!cells.empty() && font_ != 0) {
        // Text starts 2 pixels in, with its baseline at ascent + 1, matching the margins in
        // show_preedit(). Image text also paints the background of each cell.
        xcb_image_text_16(conn_, static_cast<uint8_t>(cells.size()), w, gc_, 2,
                          static_cast<int16_t>(ascent_ + 1), cells.data());
    }
}

// The preedit over the spot (or, for root-window styles, at the bottom of
// the screen).
void XimServer::show_preedit() {
    // Safe to call with or without focus: no focused context, or one with nothing to show, means
    // the window is unmapped but kept for reuse.
    Ic *d = focused_ != nullptr ? &data(focused_) : nullptr;
    if (d == nullptr || d->shown.empty()) {
        if (preedit_win_ != 0) {
            xcb_unmap_window(conn_, preedit_win_);
        }
        xcb_flush(conn_);
        return;
    }
    uint32_t style = xcb_im_input_context_get_input_style(focused_);
    use_font(d->preedit_fontset);
    int n = static_cast<int>(jis_cells(d->shown).size());
    // Leaves 2 pixels at either side and 1 above and below. Three cells of width 14 with ascent 12
    // and descent 2 give a window of 46 by 16.
    int w = n * char_width_ + 4, h = ascent_ + descent_ + 2;
    // Default place for styles without a spot. The 2 pixels are the top and bottom border: with
    // height 16 on a screen 768 high, y is 750 and the outer edge ends at 768.
    int x = 0, y = static_cast<int>(screen_->height_in_pixels) - h - 2;
    if (style & XCB_IM_PreeditPosition) {
        xcb_window_t fw = xcb_im_input_context_get_focus_window(focused_);
        // A client may leave the focus window unset; the spot is then taken relative to its client
        // window.
        if (fw == 0) {
            fw = xcb_im_input_context_get_client_window(focused_);
        }
        const xcb_im_preedit_attr_t *pa =
            xcb_im_input_context_get_preedit_attr(focused_);
        // The spot is the baseline at the start of the preedit.
        if (!to_root(fw, pa->spot_location.x, pa->spot_location.y - ascent_ - 1,
                     x, y)) {
            return;
        }
    }
    if (preedit_win_ == 0) {
        preedit_win_ = popup();
    }
    // Values follow the order of the mask bits, as configure requests need. Raising the window
    // each time keeps it above the client.
    uint32_t geo[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                      static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                      XCB_STACK_MODE_ABOVE};
    xcb_configure_window(
        conn_, preedit_win_,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
            XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
        geo);
    xcb_map_window(conn_, preedit_win_);
    // A width and height of 0 clear the whole window, removing leftovers of a longer earlier text.
    xcb_clear_area(conn_, 0, preedit_win_, 0, 0, 0, 0);
    draw(preedit_win_, d->shown);
    xcb_flush(conn_);
    emit_(JsonLine("xim_preedit")
              .num("ic", d->serial)
              .str("text", d->shown)
              .num("x", x)
              .num("y", y)
              .finish());
}

// The mode over the client's status area (client window coordinates).
void XimServer::show_status() {
    xcb_im_input_context_t *ic = focused_;
    uint32_t style =
        ic != nullptr ? xcb_im_input_context_get_input_style(ic) : 0;
    const xcb_im_status_attr_t *sa =
        ic != nullptr ? xcb_im_input_context_get_status_attr(ic) : nullptr;
    // The null test has to stay first, since sa is null without a context. The area must have been
    // set by the client and be at least 3 by 3, because 2 pixels go to the border and a window
    // can't have size 0.
    if (ic == nullptr || !(style & XCB_IM_StatusArea) ||
        !(xcb_im_input_context_get_status_attr_mask(ic) &
          XCB_XIM_XNArea_MASK) ||
        sa->area.width < 3 || sa->area.height < 3) {
        if (status_win_ != 0) {
            xcb_unmap_window(conn_, status_win_);
        }
        xcb_flush(conn_);
        return;
    }
    Ic &d = data(ic);
    // Falls back on the preedit's font set when the client gave none for the status.
    use_font(d.status_fontset.empty() ? d.preedit_fontset : d.status_fontset);
    int x, y;
    if (!to_root(xcb_im_input_context_get_client_window(ic), sa->area.x,
                 sa->area.y, x, y)) {
        return;
    }
    if (status_win_ == 0) {
        status_win_ = popup();
    }
    uint32_t geo[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                      sa->area.width - 2u, sa->area.height - 2u,
                      XCB_STACK_MODE_ABOVE};
    xcb_configure_window(
        conn_, status_win_,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
            XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
        geo);
    xcb_map_window(conn_, status_win_);
    xcb_clear_area(conn_, 0, status_win_, 0, 0, 0, 0);
    const char *mode = kana_ ? "かな" : "英数";
    draw(status_win_, mode);
    xcb_flush(conn_);
    long area[] = {sa->area.x, sa->area.y, sa->area.width, sa->area.height};
    emit_(JsonLine("xim_status")
              .num("ic", d.serial)
              .str("text", mode)
              .nums("area", area)
              .num("x", x)
              .num("y", y)
              .finish());
}

// Repaints a popup's current text after an exposure; the window background is restored by the X
// server. Windows other than the two popups are ignored.
void XimServer::redraw(xcb_window_t w) {
    if (w == preedit_win_ && focused_ != nullptr) {
        draw(w, data(focused_).shown);
    } else if (w == status_win_) {
        draw(w, kana_ ? "かな" : "英数");
    }
    xcb_flush(conn_);
}

// Sends the single answer to a command: ok for a null error, else the error text. tok must hold at
// least the command word.
void XimServer::reply(const std::vector<std::string> &tok, const char *error) {
    if (error == nullptr) {
        emit_(JsonLine("ok").str("cmd", tok[0]).finish());
    } else {
        emit_(JsonLine("error").str("cmd", tok[0]).str("what", error).finish());
    }
}

bool XimServer::command(const std::vector<std::string> &tok) {
    const std::string &cmd = tok[0];
    if (cmd != "preedit" && cmd != "commit" && cmd != "mode") {
        // False, without a reply, leaves the command to whoever is asked next; from here on each
        // path replies and returns true.
        return false;
    }
    if (im_ == nullptr || lost_) {
        reply(tok, "no XIM server");
        return true;
    }
    if (cmd == "mode") {
        if (tok.size() != 2 || (tok[1] != "kana" && tok[1] != "direct")) {
            reply(tok, "usage: mode kana|direct");
            return true;
        }
        // The mode can be set without a focused context, as it belongs to the server;
        // show_status() then just keeps the window hidden.
        kana_ = tok[1] == "kana";
        show_status();
        reply(tok, nullptr);
        return true;
    }
    if (focused_ == nullptr) {
        reply(tok, "no focused input context");
        return true;
    }
    if (cmd == "commit") {
        if (tok.size() != 2) {
            reply(tok, "usage: commit TEXT");
            return true;
        }
        commit(focused_, tok[1]);
    } else {
        Ic &d = data(focused_);
        // Romaji typed so far is dropped, so the next letter key starts afresh and replaces the
        // scripted text. Without a TEXT word the preedit is hidden.
        d.romaji.clear();
        d.shown = tok.size() > 1 ? tok[1] : "";
        show_preedit();
    }
    reply(tok, nullptr);
    return true;
}

} // namespace kuv::standin::orbim
