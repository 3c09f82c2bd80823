#pragma once

// KuvImContext: the input context of a GtkKuvEntry, an XIM input context on
// the display's XimLink. It negotiates over-the-spot preedit (with a font
// set the server draws in) and a status area (when the entry has a status
// widget), forwards every key press to the server exactly once and in
// order, and hands back to GTK what the server returns: keys through the
// toolkit's event path, text as "commit". Without a server it filters
// nothing, so the entry takes plain keyboard input. The IC is made on the
// first focus-in after realize (and again after the server came back).
//
// Coordinates are in the client window, the entry's toplevel, in the
// server's (device) pixels: GTK 3 has no native text-area window.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KUV_TYPE_IM_CONTEXT (kuv_im_context_get_type())
G_DECLARE_FINAL_TYPE(KuvImContext, kuv_im_context, KUV, IM_CONTEXT,
                     GtkIMContext)

GtkIMContext *kuv_im_context_new(void);

// What the entry asks for; call before the client window is set. fg and bg
// are pixel values for the preedit.
void kuv_im_context_set_wants(KuvImContext *ctx, gboolean status_area,
                              guint32 fg, guint32 bg);
// The preedit colours after a style change (sent when they changed).
void kuv_im_context_set_colors(KuvImContext *ctx, guint32 fg, guint32 bg);
// The cursor's baseline point and the text area; sent when changed.
void kuv_im_context_set_spot(KuvImContext *ctx, gint x, gint y,
                             const GdkRectangle *preedit_area);
// The status widget's place; sent when changed, or always (each expose of
// the status widget).
void kuv_im_context_set_status_area(KuvImContext *ctx, const GdkRectangle *area,
                                    gboolean always);
// Height the status area needs for the server's font set, in the server's
// pixels: the "status-height" property, 0 until a status area was chosen
// with a font set the server can be given.
gint kuv_im_context_get_status_height(KuvImContext *ctx);
// The style of the current IC; 0 while there is none.
guint32 kuv_im_context_get_style(KuvImContext *ctx);

G_END_DECLS
