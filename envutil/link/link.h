#pragma once

// The link with the input-method server orbim while it runs the utility
// (-w): the announcement, the client messages in both directions, the
// conversion-settings record and the key property on the root window, and
// the Cancel paths that take back what Try sent.

#include <array>
#include <cstdint>
#include <vector>

#include <gtk/gtk.h>

#include "envutil/core/record.h"

typedef struct _XDisplay Display; // as Xlib declares it
union _XEvent;

namespace kuv::env {

// The X connection: the program's own for the running check, then the
// toolkit's once it is initialised (start-up sets it); the announcement,
// the message handlers and Cancel use it.
extern Display *dpy;

// Process-wide values of the link; all start at 0.
extern unsigned long window_orbim; // orbim's window; 0 while unknown
extern unsigned long window_top;   // ours, the owner of the answer selection
// The record orbim last sent, in the outgoing layout, for Cancel.
extern std::array<std::int32_t, 61> fikuv_orbim;
extern int fikuvlen_orbim;
// Length of the key payload in ky_orbim (settings.h) that Cancel writes.
extern int kylen_orbim;
// Style codes orbim last announced, sent back on Cancel (kept by the key and
// romaji modules).
extern int kystyle_orbim;
extern int rkstyle_orbim;

// Announces the utility: remembers the display (in dpy) and our window,
// looks up orbim's window, takes the answer selection and sends 3 (or 15
// when the selection has no owner after taking it). Returns 0.
int DoCallFromOrbim(Display *display, unsigned long xid, GtkWidget *window);

// True when an X event is a message of the protocol (a client message of
// format 32 whose word 0 is 4001).
bool is_orbim_message(const union _XEvent *event);

// What one message from orbim leaves for the window to do.
struct OrbimMessage {
    bool handled = false; // a code of the protocol's table
    unsigned fill = 0;    // what it put into the models (Fill), to show
    int front = -1;       // the page to show the window at, or -1
};

// Dispatches one client message into the models. A handled code means that
// the pages, once they show what it filled, show what orbim has in force:
// the window then makes Apply insensitive and clears the change bits. Code
// 4 ends the process with status 0 (after closing the catalogue).
OrbimMessage DoClientMessage(EnvUtilRecord *r, const union _XEvent *event);

// Sends one client message to dest (0: orbim's window, looked up again when
// unknown). -1 when there is nowhere to send it or the window is gone.
int SendMessage(Display *display, unsigned long dest, long w0, long code);

// Writes the 36-word record into the record property and sends 65.
int wr_to_orbim(EnvUtilRecord *r, Display *display, const std::int32_t *henv_v,
                std::int32_t tankan_v, std::int32_t jinmei_v,
                std::int32_t kousei_v, std::int32_t kuten_chg_v,
                std::int32_t fuzoku_cur_v, std::int32_t ichiran_pos_v,
                std::int32_t ichiran_layout_v);

// Reads (and deletes) orbim's record and its list; -1, with the pages and
// the saved record unchanged, when either is missing or malformed.
int ShellFIKuv(Display *display, EnvUtilRecord *r);

// Reads (and deletes) the key property: base style code and valid flag, the
// lines handed to keyset, the payload rebuilt for Cancel. 0 or -1.
int GetFepkeyProperty(Display *display, int *base, int *valid);

// Key styles and bindings. fk_to_orbim sends the code of a style id;
// fk_list_to_orbim puts a binding payload into the key property and sends
// 68 (-1, with nothing sent, for a length below 1). x_fi_fk_end tells orbim
// the style chosen on the key page and, for a customisation, its bindings.
// orbim_to_fk takes a key-style code from orbim (49, 50, 55, 57, 61, 64)
// into the key page model.
int fk_to_orbim(Display *display, int id);
int fk_list_to_orbim(Display *display, const unsigned char *payload,
                     int length);
int x_fi_fk_end(EnvUtilRecord *r);
int orbim_to_fk(Display *display, EnvUtilRecord *r, int code);

// Answers 66 with 57, and 69 with 70.
int ShellKBFile(Display *display);
int ShellRKFile(Display *display);

// Cancel after Try: give orbim back what it announced. For keys, a
// customisation (57) is its saved payload again; when that was dropped
// since, the code of its base style goes instead and nothing is written.
int x_fi_wr_cancel_end(Display *display);
int x_fi_fk_cancel_end(Display *display);
int x_fi_rk_cancel_end(Display *display);

// Fills the settings record from the page models' codes (x_fi_set_henkan_env
// must have run) and sends it with wr_to_orbim on dpy. Returns 0.
int x_fi_wr_end(EnvUtilRecord *r);

} // namespace kuv::env
