#pragma once

// The input-method link of one display: one XIM connection (xcb-imdkit's
// asynchronous client on GTK's own X connection) that every GtkKuvEntry
// input context of the display shares. Nothing here waits for the input
// method server: requests are queued by the library and answered through
// callbacks out of the GDK event filter, so a server that hangs or dies
// cannot stall the main loop. The only waits are X server round trips, and
// none of them is made in the event filter for what another client wrote.
//
// Finding the server is the link's own work, not the library's: the root
// window's list of servers is anyone's to write, as long as they like, and
// the library would ask two round trips about every name in it, on every
// change. The link looks at the first names of the list (kServersLooked)
// for ours, without waiting, once per frame at most; it lets the library
// open only under a server grab that holds the list as it was read, so that
// the library's own walk ends at our name; and it judges the answer of our
// name's owner itself, so that a refusal ends the attempt instead of
// sending the library on through the rest of the list.
//
// Keys the server hands back and text it commits go through one queue in
// the order they arrived, drained before GDK dispatches the next event.
//
// What the entries send on every key or move, the link writes itself once
// the connection is open: forwarded keys and set-values requests through a
// ring of properties on the server's window (the library would intern an
// atom, read the property and check two requests: four round trips each),
// focus changes as single client messages (the library checks each with a
// round trip). A key asks for the server's acknowledgement only where the
// server wants every key so, or while no key asking for one is out; an
// acknowledgement covers every key before it, since the server deals with
// messages in order. Until then a key is kept, for the entry if the server
// goes.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <xcb-imdkit/imclient.h>
#include <xcb/xcb.h>

#include "common/base/xim_wire.h"
#include "common/gtk/gobj.h"

namespace kuv::gtk {

struct XimTicket;

// For the programs' start-up, before the toolkit starts: the toolkit's own
// input method for the widgets that are not GtkKuvEntry is its plain one
// instead of its XIM module. While XMODIFIERS names a server, that module
// would open a second, Xlib link to the same server, which waits for
// replies without a time-out and keeps the entries' link from opening;
// without one it would only reach Xlib's own input method, which reads the
// locale's compose tables (twice over) for what the plain one does with
// its own. Another module that GTK_IM_MODULE names is left alone.
void keep_toolkit_im_off_xim();

// One input context of the link (the entry's GtkIMContext).
class XimLinkClient {
public:
    virtual ~XimLinkClient() = default;
    // The input method is open and its styles known.
    virtual void im_ready() = 0;
    // The server went away; every IC of the link is void.
    virtual void im_lost() = 0;
    // The answer to a create request (0: refused).
    virtual void ic_created(xcb_xic_t ic) = 0;
    // The answer to a set-values request.
    virtual void ic_values_set() = 0;
    // The server has dealt with the oldest key forwarded on this IC.
    virtual void key_done() = 0;
    // The server sent back a key; the client returns the event to inject
    // (its own copy of the key when it forwarded it), or nullptr.
    virtual EventPtr key_back(const xcb_key_press_event_t &key) = 0;
    // Deliveries out of the queue, in order.
    virtual void deliver_commit(const std::string &utf8) = 0;
    virtual void deliver_key(GdkEvent *event) = 0;
    // The IC this client holds, 0 when none.
    virtual xcb_xic_t ic() const = 0;
};

class XimLink {
public:
    // The link of display, made on first use; nullptr when XMODIFIERS names
    // no input method ("@im=none" or none at all).
    static XimLink *for_display(GdkDisplay *display);

    XimLink(GdkDisplay *display, std::string server);
    ~XimLink();
    XimLink(const XimLink &) = delete;
    XimLink &operator=(const XimLink &) = delete;

    // Every library call runs inside one: X errors of its requests (windows
    // of a server that just died) are dropped instead of ending the program.
    // GDK's trap needs no round trip; the NoOp before the pop makes Xlib's
    // request count cover the requests xcb sent meanwhile.
    class Trap {
    public:
        explicit Trap(XimLink &link);
        ~Trap();
        Trap(const Trap &) = delete;
        Trap &operator=(const Trap &) = delete;

    private:
        XimLink &link_;
    };

    xcb_xim_t *im() const { return im_; }
    xcb_window_t root() const { return root_; }
    // Open, with its style list and attribute IDs.
    bool ready() const { return open_ && styles_known_; }
    const std::vector<uint32_t> &styles() const { return styles_; }
    // IC attribute IDs of the server; nullptr when they could not be read.
    const xim::AttrIds *attr_ids() const {
        return attr_ids_ ? &*attr_ids_ : nullptr;
    }
    // About to look at a changed list of servers, or on its way to a server
    // it found: clients keep the keys typed meanwhile (a frame and a round
    // trip when there is none). When it gives up they hear im_lost().
    bool connecting() const {
        return frame_id_ != 0 || find_ == Find::asking ||
               find_ == Find::opening || (open_ && !styles_known_);
    }
    // The resolved font names of a font set for the locale from pattern, or
    // nullopt when the fonts for Japanese are missing. Cached; the first
    // look-up has the X server open every font the pattern matches.
    std::optional<std::string> fontset_names(const std::string &pattern);
    bool fontset_cached(const std::string &pattern) const {
        return fontsets_.count(pattern) != 0;
    }
    // The height of the largest logical extent of that font set, in the
    // server's pixels; 0 when it was not looked up or is not usable.
    int fontset_height(const std::string &pattern) const;

    void add(XimLinkClient *client);
    void remove(XimLinkClient *client);
    // The user data that routes the answer of a create or set-values
    // request to its client (which may be gone when it comes), and the
    // callbacks that take it.
    void *token(XimLinkClient *client) const;
    static void created(xcb_xim_t *im, xcb_xic_t ic, void *token);
    static void values_set(xcb_xim_t *im, xcb_xic_t ic, void *token);
    // For destroy requests; the user data is the link.
    static void destroyed(xcb_xim_t *im, xcb_xic_t ic, void *link);

    // Requests the server answers go out one at a time, in order: the
    // library holds back whatever is sent behind an unanswered one and (in
    // 1.0.4) lets it out only with the next call, so nothing is handed to it
    // while one is out. send makes the library call (inside a Trap) and
    // returns whether an answer will come.
    void request(XimLinkClient *client, std::function<bool()> send);
    // A key for the server, in order with the requests: at once when the
    // link writes the message itself (see send_key), even while a request
    // waits for its answer; else right after that answer. Keys never wait
    // for each other.
    void forward(XimLinkClient *client, const xcb_key_press_event_t &key);
    // For a set-values request: writes the message itself, as it writes
    // keys, when it can (the client's IC and the attribute IDs known); the
    // answer then comes to the client's ic_values_set() as the library's
    // would. False: nothing sent, the caller asks the library.
    bool write_values(XimLinkClient *client, std::span<const uint8_t> pre,
                      std::span<const uint8_t> sta);
    // A message of the IC's that fits one client message and asks for no
    // answer (focus in, focus out), written at once as one; the library
    // would check the request with a round trip. False: nothing sent.
    bool write_short(uint8_t opcode, xcb_xic_t ic);

    void queue_key(XimLinkClient *client, EventPtr event);
    void queue_commit(XimLinkClient *client, std::string utf8);
    bool has_queued(const XimLinkClient *client) const;
    // True while a queued key is being handed to GTK: input contexts let it
    // pass.
    bool reinjecting() const { return reinjecting_; }

private:
    struct Op {
        XimLinkClient *client; // null: the link's own
        std::function<bool()> send;
        bool is_key = false;
        xcb_key_press_event_t key{};
    };
    struct Item {
        XimLinkClient *client;
        std::string text; // a commit when event is null
        EventPtr event = nullptr;
    };

    // A message written by the link that the server has not acknowledged
    // yet, oldest first: it holds its property name until then.
    struct Written {
        XimLinkClient *client; // null once the client has gone
        xcb_xic_t ic;
        enum class Kind { key, synchronous_key, values } kind;
    };

    static GdkFilterReturn filter(GdkXEvent *xev, GdkEvent *, gpointer self);
    static void on_closed(GdkDisplay *, gboolean, gpointer self);
    static gboolean drain(gpointer self);
    void shut_down();
    // True when the message was the link's own business and the library
    // must not see it.
    bool peek_protocol(const xcb_client_message_event_t &cm);
    // The server has dealt with the written messages up to the first that
    // matches, and with it; keys among them are done.
    template <class Match>
    bool release_through(Match match);
    bool sync_key_out(xcb_xic_t ic) const;
    void opened();
    void styles_arrived(xcb_im_get_im_values_reply_fr_t *reply);
    void lost();
    void reset();
    XimLinkClient *client_of_ic(xcb_xic_t ic) const;
    void push(Item item);
    void answered();
    void run_pending();
    bool send_key(const Op &op);
    // One message to the server through a property of the ring.
    bool write_message(std::span<const uint8_t> msg);
    // Whether keys are written here rather than by the library.
    bool writes_keys() const {
        return server_window_ != 0 && im_id_ && !key_atoms_.empty();
    }

    // Finding the server (see the top of this file).
    enum class Find {
        idle,    // until the list names ours
        asking,  // the list and our name's owner asked for
        opening, // the library opens to the server found
        open,
    };
    void servers_changed();
    static gboolean frame_passed(gpointer self);
    void ask();
    static gboolean poll_answers(gpointer self);
    void open_now();
    bool still_there();
    void hold_transport(const xcb_selection_notify_event_t &sn);
    static gboolean judge_transport(gpointer self);
    static gboolean open_timed_out(gpointer self);
    void give_up();
    void go_idle();
    void stop_finding();

    static const xcb_xim_im_callback callbacks_;

    GdkDisplay *display_;
    xcb_connection_t *conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t xim_protocol_ = 0;
    std::string server_;
    xcb_xim_t *im_ = nullptr;
    bool open_ = false;
    bool styles_known_ = false;
    std::vector<uint32_t> styles_;
    std::optional<xim::AttrIds> attr_ids_;
    // For writing forwarded keys ourselves: the server's window and our
    // input-method ID on it, a ring of property names (one message each
    // until the server has acknowledged it) and what it has not.
    xcb_window_t server_window_ = 0;
    std::optional<uint16_t> im_id_;
    std::vector<xcb_atom_t> key_atoms_;
    size_t next_atom_ = 0;
    std::deque<Written> written_;
    // Per IC: the server asks for key presses to be forwarded
    // synchronously (its XIM_SET_EVENT_MASK); until it says, it does.
    std::map<xcb_xic_t, bool> keys_synchronous_;
    // A set-values request the link wrote itself is out, and for whom (null
    // once that client has gone).
    bool own_values_out_ = false;
    XimLinkClient *own_values_client_ = nullptr;
    xcb_atom_t xim_xconnect_ = 0;
    std::map<std::string, std::optional<std::string>> fontsets_;
    std::map<std::string, int> fontset_heights_;
    std::vector<XimLinkClient *> clients_;
    // One per add(), kept for the link's life: an answer may still come
    // for a client that has gone.
    std::vector<std::unique_ptr<XimTicket>> tickets_;
    std::deque<Op> pending_;
    bool busy_ = false; // a request is out
    bool running_ = false;
    uint64_t answers_ = 0;
    std::deque<Item> queue_;
    guint drain_id_ = 0;
    bool reinjecting_ = false;

    xcb_atom_t servers_atom_ = 0;   // XIM_SERVERS
    xcb_atom_t server_atom_ = 0;    // "@server=" + our server's name
    xcb_atom_t transport_atom_ = 0; // TRANSPORT
    Find find_ = Find::idle;
    bool list_changed_ = false; // while the list was being asked for
    guint frame_id_ = 0, poll_id_ = 0, timeout_id_ = 0, transport_id_ = 0;
    struct Asked {
        unsigned seq = 0;
        bool waiting = false;
        void *reply = nullptr; // malloc'ed by xcb
    } list_asked_, owner_asked_;
    gint64 asked_at_ = 0;
    // The owner's answer, held back from the library until it is judged.
    std::optional<xcb_selection_notify_event_t> transport_;
};

} // namespace kuv::gtk
