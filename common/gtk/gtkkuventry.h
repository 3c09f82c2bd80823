#pragma once

// GtkKuvEntry: the single-line entry of both programs for text that may be
// Japanese. Editing, selection, clipboard and scrolling are GtkEntry's; this
// class adds EUC-JP text at its interface, the length rules, the key table of
// the programs, and an input-method link of its own (XIM) with over-the-spot
// preedit and a status area that another widget of the window provides.
//
// Text given to and taken from these functions is EUC-JP (the programs'
// inside code) whatever the locale; GTK sees UTF-8.
//
// Object properties: "max-length" (unsigned; see set_max_length) and
// "visibility" (boolean; see set_visibility). "activate" is emitted on
// Return.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define GTK_TYPE_KUVENTRY (gtk_kuventry_get_type())
G_DECLARE_FINAL_TYPE(GtkKuvEntry, gtk_kuventry, GTK, KUVENTRY, GtkEntry)

// A new, empty entry.
GtkWidget *gtk_kuventry_new(void);
// A new entry holding at most max characters (0 or 2048 and above: 2047).
GtkWidget *gtk_kuventry_new_with_max_length(gint max);

// Replaces the whole text; the cursor ends up after it, with no selection.
// Text that is not valid EUC-JP leaves the entry empty.
void gtk_kuventry_set_text(GtkKuvEntry *entry, const gchar *text);
// Inserts at the end; the cursor moves to the new end.
void gtk_kuventry_append_text(GtkKuvEntry *entry, const gchar *text);
// Inserts at the start; the cursor moves to the end of the inserted text.
void gtk_kuventry_prepend_text(GtkKuvEntry *entry, const gchar *text);
// The cursor to position (characters); -1 or beyond the end: the end.
void gtk_kuventry_set_position(GtkKuvEntry *entry, gint position);
// Shows the text, or draws every character as '*'.
void gtk_kuventry_set_visibility(GtkKuvEntry *entry, gboolean visible);
// Allows or forbids changes by the user.
void gtk_kuventry_set_editable(GtkKuvEntry *entry, gboolean editable);
// The text in EUC-JP, owned by the entry and valid until the text changes
// (two calls without a change give the same pointer); "" when empty.
const gchar *gtk_kuventry_get_text(GtkKuvEntry *entry);
// Selects the characters from start to end (-1: the end).
void gtk_kuventry_select_region(GtkKuvEntry *entry, gint start, gint end);
// Stores the maximum number of characters; text beyond a maximum above 0 is
// deleted. 0 and 2048 or more count as 2047.
void gtk_kuventry_set_max_length(GtkKuvEntry *entry, guint16 max);

// Makes widget (for example a label at the bottom of the window) the input
// method's status area for this entry. Call it after the entry's toplevel
// window is realised and before the entry itself is; it takes effect when
// the entry is realised. The widget is referenced, not owned.
void gtk_kuventry_change_stat_area(GtkKuvEntry *entry, GtkWidget *widget);
// The "draw" handler that attaching connects to the status widget: sends the
// widget's current place as the status area. Never stops the drawing
// (returns FALSE). entry is the GtkKuvEntry.
gboolean gtk_kuventry_update_status_area(GtkWidget *widget, cairo_t *cr,
                                         gpointer entry);

G_END_DECLS
