#pragma once

// The window's side of the link with orbim: the messages that reach the main
// window, handed to the link and then shown through the page table.

#include <gtk/gtk.h>

#include "envutil/link/link.h"

namespace kuv::env {

// GDK filter for the main window's GdkWindow, data the main record (GTK 3
// has no client-event signal). Takes the protocol's messages and lets
// everything else, such as the window manager's, through to GTK.
GdkFilterReturn ClientMessageProc(GdkXEvent *xevent, GdkEvent *event,
                                  gpointer data);

// What the window does after the link handled a message: the pages show
// what it filled (which fires their change handlers), the window comes up
// at the page asked for, and since the pages now show what orbim has in
// force, Apply goes insensitive and the change bits are cleared.
void envutil_after_orbim_message(EnvUtilRecord *r, const OrbimMessage &m);

} // namespace kuv::env
