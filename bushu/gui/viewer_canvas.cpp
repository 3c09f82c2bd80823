/*
 * Defines two GObject types: a drawing area that carries one string, and the accessible that GTK
 * makes for it, which serves that string to assistive technology through AtkText. The string lives
 * in the canvas alone, and the accessible looks it up again at each query, so there is no second
 * copy to keep in step. A setter swaps the string and then emits the ATK signals for the change.
 * Offsets and lengths on the ATK side count characters, while the string is UTF-8 bytes.
 */
#include "bushu/gui/viewer_canvas.h"

#include <new>
#include <string>
#include <utility>

#include <gtk/gtk-a11y.h>

namespace kuv::bushu {

namespace {

struct KuvViewerCanvas {
    GtkDrawingArea parent_instance;
    // GObject allocates the instance as raw memory and runs no C++ constructor or destructor, so
    // instance init and finalize must do both for this member.
    std::string speech;
};

struct KuvViewerCanvasClass {
    GtkDrawingAreaClass parent_class;
};

struct KuvViewerCanvasAccessible {
    GtkWidgetAccessible parent_instance;
};

struct KuvViewerCanvasAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

GType kuv_viewer_canvas_get_type();
GType kuv_viewer_canvas_accessible_get_type();
// Declared ahead because the type definition below names it before its body appears.
void kuv_viewer_canvas_text_init(AtkTextIface *iface);

G_DEFINE_TYPE(KuvViewerCanvas, kuv_viewer_canvas, GTK_TYPE_DRAWING_AREA)
G_DEFINE_TYPE_WITH_CODE(KuvViewerCanvasAccessible, kuv_viewer_canvas_accessible,
                        GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT,
                                              kuv_viewer_canvas_text_init))

KuvViewerCanvas *canvas_of(GtkWidget *w) {
    return G_TYPE_CHECK_INSTANCE_CAST(w, kuv_viewer_canvas_get_type(),
                                      KuvViewerCanvas);
}

void kuv_viewer_canvas_finalize(GObject *object) {
    // Must come before the parent's finalize, as the instance's memory is released once that chain
    // ends.
    canvas_of(GTK_WIDGET(object))->speech.~basic_string();
    G_OBJECT_CLASS(kuv_viewer_canvas_parent_class)->finalize(object);
}

void kuv_viewer_canvas_class_init(KuvViewerCanvasClass *klass) {
    G_OBJECT_CLASS(klass)->finalize = kuv_viewer_canvas_finalize;
    // Makes gtk_widget_get_accessible() on a canvas create our accessible rather than the parent
    // class's.
    gtk_widget_class_set_accessible_type(
        GTK_WIDGET_CLASS(klass), kuv_viewer_canvas_accessible_get_type());
}

void kuv_viewer_canvas_init(KuvViewerCanvas *self) {
    // Placement new starts the string's lifetime; assigning to it without this would be undefined.
    new (&self->speech) std::string();
}

// ------------------------------------------------------ the accessible

void kuv_viewer_canvas_accessible_initialize(AtkObject *obj, gpointer data) {
    ATK_OBJECT_CLASS(kuv_viewer_canvas_accessible_parent_class)
        ->initialize(obj, data);
    // Set after the parent's initialize, so that a role set there cannot replace it.
    obj->role = ATK_ROLE_LIST;
}

void kuv_viewer_canvas_accessible_class_init(
    KuvViewerCanvasAccessibleClass *klass) {
    ATK_OBJECT_CLASS(klass)->initialize =
        kuv_viewer_canvas_accessible_initialize;
}

void kuv_viewer_canvas_accessible_init(KuvViewerCanvasAccessible *) {}

// The text of the canvas behind an accessible; "" once it is gone.
const std::string &speech_of(AtkText *text) {
    static const std::string none;
    GtkWidget *w = gtk_accessible_get_widget(GTK_ACCESSIBLE(text));
    return w != nullptr ? canvas_of(w)->speech : none;
}

// Characters from start to end (-1: the end), clamped to the text.
gchar *slice(const std::string &s, gint start, gint end) {
    glong n = g_utf8_strlen(s.c_str(), -1);
    if (end < 0 || end > n) {
        end = static_cast<gint>(n);
    }
    // Clamped against the end already corrected, so start never passes it; otherwise the
    // difference below would be negative and wrap to a huge gsize. Start 12 with end 4 gives an
    // empty string.
    start = CLAMP(start, 0, end);
    const char *from = g_utf8_offset_to_pointer(s.c_str(), start);
    const char *to = g_utf8_offset_to_pointer(s.c_str(), end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

gchar *text_get_text(AtkText *text, gint start, gint end) {
    return slice(speech_of(text), start, end);
}

gint text_get_character_count(AtkText *text) {
    return static_cast<gint>(g_utf8_strlen(speech_of(text).c_str(), -1));
}

gint text_get_caret_offset(AtkText *) {
    return 0;
}

gboolean text_set_caret_offset(AtkText *, gint) {
    return FALSE;
}

gunichar text_get_character_at_offset(AtkText *text, gint offset) {
    const std::string &s = speech_of(text);
    // An offset equal to the length is one past the last character and yields 0 as well.
    if (offset < 0 || offset >= g_utf8_strlen(s.c_str(), -1)) {
        return 0;
    }
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// One character, or for any larger unit the whole text: it is one line.
gchar *piece_at(AtkText *text, gint offset, bool one_char, gint *start,
                gint *end) {
    // With 9 characters, offset 8 gives the range 8 to 9, and offset 9 gives the empty range 9 to
    // 9.
    gint n = text_get_character_count(text);
    if (one_char) {
        *start = CLAMP(offset, 0, n);
        *end = MIN(*start + 1, n);
    } else {
        *start = 0;
        *end = n;
    }
    return slice(speech_of(text), *start, *end);
}

gchar *text_get_string_at_offset(AtkText *text, gint offset,
                                 AtkTextGranularity granularity, gint *start,
                                 gint *end) {
    return piece_at(text, offset, granularity == ATK_TEXT_GRANULARITY_CHAR,
                    start, end);
}

gchar *text_get_text_at_offset(AtkText *text, gint offset,
                               AtkTextBoundary boundary, gint *start,
                               gint *end) {
    return piece_at(text, offset, boundary == ATK_TEXT_BOUNDARY_CHAR, start,
                    end);
}

gint text_get_n_selections(AtkText *) {
    return 0;
}

gchar *text_get_selection(AtkText *, gint, gint *start, gint *end) {
    *start = *end = 0;
    return nullptr;
}

void kuv_viewer_canvas_text_init(AtkTextIface *iface) {
    iface->get_text = text_get_text;
    iface->get_character_count = text_get_character_count;
    iface->get_caret_offset = text_get_caret_offset;
    iface->set_caret_offset = text_set_caret_offset;
    iface->get_character_at_offset = text_get_character_at_offset;
    iface->get_string_at_offset = text_get_string_at_offset;
    iface->get_text_at_offset = text_get_text_at_offset;
    iface->get_n_selections = text_get_n_selections;
    iface->get_selection = text_get_selection;
}

} // namespace

GtkWidget *viewer_canvas_new() {
    GtkWidget *w =
        GTK_WIDGET(g_object_new(kuv_viewer_canvas_get_type(), nullptr));
    // A plain drawing area takes no focus, and without it key presses would not reach the canvas.
    gtk_widget_set_can_focus(w, TRUE);
    return w;
}

void viewer_canvas_set_speech(GtkWidget *canvas, const char *utf8) {
    std::string &speech = canvas_of(canvas)->speech;
    // Setting the same text again emits nothing, so a redraw does not make a reader repeat itself.
    if (speech == utf8) {
        return;
    }
    // The new text is in place before the first signal, so a listener that queries during the
    // removal already reads it; the old one is kept for that signal's arguments.
    std::string old = std::exchange(speech, utf8);
    AtkObject *acc = gtk_widget_get_accessible(canvas);
    // The old text goes and the new one comes in its place, the caret at
    // its start: what a reader hears when a list's item changes.
    if (!old.empty()) {
        g_signal_emit_by_name(acc, "text-remove::system", 0,
                              static_cast<gint>(g_utf8_strlen(old.c_str(), -1)),
                              old.c_str());
    }
    if (!speech.empty()) {
        g_signal_emit_by_name(
            acc, "text-insert::system", 0,
            static_cast<gint>(g_utf8_strlen(speech.c_str(), -1)),
            speech.c_str());
    }
    // Sent even when the new text is empty; the offset agrees with text_get_caret_offset().
    g_signal_emit_by_name(acc, "text-caret-moved", 0);
}

// The pointer is into the canvas's own string: it holds until the text is next changed or the
// canvas is finalized.
const char *viewer_canvas_get_speech(GtkWidget *canvas) {
    return canvas_of(canvas)->speech.c_str();
}

} // namespace kuv::bushu
