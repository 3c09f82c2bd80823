#pragma once

// The radical tool's side of orbim: the start conditions, the ready message,
// orbim's messages to the main window, and the answer.
//
// Client messages are 32-bit with the code in the first data word: 2000
// (ready, the main window's X id in the second word) and 2003 (the answer is
// in the root property "_BUSHU_START_PRO_OK") go to the owner of
// "_BUSHU_START_PRO"; 2005 (show the main window) and 2006 (nothing) come
// from orbim.

#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace kuv::bushu {

enum : long {
    kBushuReady = 2000,
    kBushuAnswer = 2003,
    kBushuPopup = 2005,
    kBushuNothing = 2006,
};

// The owner of "_BUSHU_START_PRO".
extern Window orbim_window;

// Returns only when orbim waits for the tool and no other instance runs;
// otherwise "kuvbushu cannot start alone\n" and exit status 1. Then takes
// orbim's messages to the main window; its pop-up message (2005) calls
// popup (the windows' popup_widgets).
void init_communication(GtkWidget *main_window, void (*popup)());
// Marks this instance as the running one ("_KUVBUSHU_START_CHK").
void take_start_check();
void send_ok();
// Handles 2005 and 2006 on the main window; a GdkFilterFunc.
GdkFilterReturn cb_client_event(GdkXEvent *xevent, GdkEvent *event,
                                gpointer data);
// The answer (null: the empty one of a cancel) and the message 2003.
void send_answer_to_orbim(const char *euc);

// The one refusal line of the start conditions, and exit status 1.
[[noreturn]] void refuse_to_start();

} // namespace kuv::bushu
