#pragma once

// The link with the input-method server orbim while it runs the utility
// (-w): the announcement, the client messages in both directions, the
// conversion-settings record and the key property on the root window, and
// the Cancel paths that take back what Try sent.

#include <array>
#include <cstdint>
#include <vector>

#include <gdk/gdk.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _XDisplay Display; // as Xlib declares it
union _XEvent;

namespace kuv::env {

struct EnvUtilRecord;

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

// Announces the utility: remembers the display and our window, looks up
// orbim's window, takes the answer selection and sends 3 (or 15 when the
// selection has no owner after taking it). Returns 0.
int DoCallFromOrbim(Display *dpy, unsigned long xid, GtkWidget *window);

// GDK filter for the main window's GdkWindow, data the main record. Takes
// the protocol's messages (format 32, word 0 = 4001) and lets everything
// else, such as the window manager's, through to GTK.
GdkFilterReturn ClientMessageProc(GdkXEvent *xevent, GdkEvent *event,
                                  gpointer data);

// Dispatches one client message; 1 when its code was handled, else 0.
// Code 4 ends the process with status 0 (after closing the catalogue).
int DoClientMessage(EnvUtilRecord *r, const union _XEvent *event);

// Sends one client message to dest (0: orbim's window, looked up again when
// unknown). -1 when there is nowhere to send it or the window is gone.
int SendMessage(Display *dpy, unsigned long dest, long w0, long code);

// Writes the 36-word record into the record property and sends 65.
int wr_to_orbim(EnvUtilRecord *r, Display *dpy, const std::int32_t *henv,
                std::int32_t tankan, std::int32_t jinmei, std::int32_t kousei,
                std::int32_t kuten_chg, std::int32_t fuzoku_cur,
                std::int32_t ichiran_pos, std::int32_t ichiran_layout);

// Reads (and deletes) orbim's record and its list; -1, with the pages and
// the saved record unchanged, when either is missing or malformed.
int ShellFIKuv(Display *dpy, EnvUtilRecord *r);

// Reads (and deletes) the key property: base style code and valid flag, the
// lines handed to keyset, the payload rebuilt for Cancel. 0 or -1.
int GetFepkeyProperty(Display *dpy, int *base, int *valid);

// Key styles and bindings. fk_to_orbim sends the code of a style id;
// fk_list_to_orbim puts a binding payload into the key property and sends
// 68 (-1, with nothing sent, for a length below 1). x_fi_fk_end tells orbim
// the style chosen on the key page and, for a customisation, its bindings.
// orbim_to_fk takes a key-style code from orbim (49, 50, 55, 57, 61, 64).
int fk_to_orbim(Display *dpy, int id);
int fk_list_to_orbim(Display *dpy, const unsigned char *payload, int length);
int x_fi_fk_end(EnvUtilRecord *r);
int orbim_to_fk(Display *dpy, EnvUtilRecord *r, int code);

// Answers 66 with 57, and 69 with 70.
int ShellKBFile(Display *dpy);
int ShellRKFile(Display *dpy);

// Cancel after Try: give orbim back what it announced. For keys, a
// customisation (57) is its saved payload again; when that was dropped
// since, the code of its base style goes instead and nothing is written.
int x_fi_wr_cancel_end(Display *dpy);
int x_fi_fk_cancel_end(Display *dpy);
int x_fi_rk_cancel_end(Display *dpy);

// Fills the settings record from the page models' codes (x_fi_set_henkan_env
// must have run) and sends it with wr_to_orbim on dpy. Returns 0.
int x_fi_wr_end(EnvUtilRecord *r);

} // namespace kuv::env
