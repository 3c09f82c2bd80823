#pragma once

// The stand-in's XIM server (xcb-imdkit) under the name "_ORBIM", on an X
// connection of its own. It offers over-the-spot and root-window preedit with
// or without a status area, logs one JSON line per input-context attribute a
// client sends, and draws what it shows in windows of its own: the preedit
// at the client's spot, the mode ("かな" or "英数") over the status area.
// In kana mode typed romaji becomes hiragana preedit (Return or space
// commits it, BackSpace takes back, Escape drops); Ctrl+space,
// Zenkaku_Hankaku and Kanji switch the mode. Commands show a preedit and
// commit text on the focused input context.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <xcb-imdkit/imdkit.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "standin/orbim/romaji.h"
#include "standin/orbim/standin.h"

namespace kuv::standin::orbim {

struct XimOptions {
    bool enabled = true;
    std::string styles; // "PreeditPosition|StatusArea,..."; empty: all nine
    bool kana = false;  // start in kana mode
    // Let clients forward key presses without asking for an acknowledgement;
    // only those that ask for one get it.
    bool async_keys = false;
};

class XimServer final : public Service {
public:
    using Emit = std::function<void(const std::string &)>;

    XimServer(XimOptions opts, Emit emit);
    ~XimServer() override;
    XimServer(const XimServer &) = delete;
    XimServer &operator=(const XimServer &) = delete;

    // False (after logging why) when it cannot serve.
    bool open(const std::string &display);
    int fd() const override;
    // Handles what arrived on the connection.
    void dispatch() override;
    // preedit [TEXT] | commit TEXT | mode kana|direct; true when it was one
    // of these (it has replied).
    bool command(const std::vector<std::string> &tok) override;

    // Per input context; freed by the library with the IC.
    struct Ic;

private:
    static void on_request(xcb_im_t *im, xcb_im_client_t *client,
                           xcb_im_input_context_t *ic,
                           const xcb_im_packet_header_fr_t *hdr, void *frame,
                           void *arg, void *self);
    Ic &data(xcb_im_input_context_t *ic);
    void log_attrs(xcb_im_client_t *client, xcb_im_input_context_t *ic,
                   const char *req, uint32_t n,
                   const xcb_im_xicattribute_fr_t *items);
    void key(xcb_im_client_t *client, xcb_im_input_context_t *ic,
             const xcb_im_forward_event_fr_t &frame, xcb_key_press_event_t *ev);
    void handle_key(xcb_im_client_t *client, xcb_im_input_context_t *ic,
                    const xcb_im_forward_event_fr_t &frame,
                    xcb_key_press_event_t *ev);
    void acknowledge(xcb_im_client_t *client,
                     const xcb_im_forward_event_fr_t &frame);
    bool write_back(xcb_im_client_t *client,
                    const xcb_im_forward_event_fr_t &frame,
                    const xcb_key_press_event_t &ev);
    xcb_atom_t intern(const char *name);
    void commit(xcb_im_input_context_t *ic, const std::string &utf8);
    void unfocus(xcb_im_input_context_t *ic, const char *ev);
    void show_preedit();
    void show_status();
    void redraw(xcb_window_t w);
    bool to_root(xcb_window_t from, int x, int y, int &rx, int &ry);
    xcb_window_t popup();
    void use_font(const std::string &fontset);
    void draw(xcb_window_t w, const std::string &utf8);
    void reply(const std::vector<std::string> &tok, const char *error);

    XimOptions opts_;
    Emit emit_;
    xcb_connection_t *conn_ = nullptr;
    xcb_screen_t *screen_ = nullptr;
    xcb_key_symbols_t *keysyms_ = nullptr;
    xcb_im_t *im_ = nullptr;
    std::vector<uint32_t> styles_;
    xcb_window_t window_ = 0;
    xcb_window_t preedit_win_ = 0, status_win_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_font_t font_ = 0;
    std::string font_name_;
    int ascent_ = 12, descent_ = 2, char_width_ = 14;
    bool kana_ = false;
    unsigned next_serial_ = 1;
    bool lost_ = false;
    friend struct Ic;
    xcb_im_input_context_t *focused_ = nullptr;
    std::vector<std::pair<xcb_im_client_t *, bool>> byte_order_; // client, MSB
    // Keys sent back are written here when one client is connected: the
    // library's own writing costs four X round trips a message.
    xcb_atom_t xim_protocol_ = 0, xim_xconnect_ = 0;
    xcb_window_t last_client_window_ = 0; // from the latest connect
    std::vector<std::pair<xcb_im_client_t *, xcb_window_t>> client_windows_;
    std::vector<xcb_atom_t> back_atoms_;
    size_t next_back_ = 0;
};

} // namespace kuv::standin::orbim
