// GtkKuvEntry: GtkEntry with EUC-JP text at its interface, the programs' length
// rules and key table, and an input-method link of its own.
//
// Length: the entry never holds more than 2047 characters; a maximum of its
// own (1..2047) lowers that. Text that would go beyond is cut silently before
// GtkEntry sees it (GtkEntry would ring the bell).
//
// Input method: the entry has an input context of its own (KuvImContext, an
// XIM link that never waits for the server) in front of GtkEntry's, which is
// pinned to plain keys. Its spot, text area and status area follow the
// cursor, the allocation and the status widget, computed once per idle, in
// the server's pixels (GTK's times the scale factor); the status widget is
// made tall enough for the server's font.
//
// Keys: the Emacs-style keys of the table below are class key bindings, so
// they win over GtkEntry's (Ctrl+A moves to the start instead of selecting
// all). Keys the table leaves to the window (Tab, Escape, other Ctrl and Alt
// letters) are bound to nothing here and so go on to the window.
#define G_LOG_DOMAIN "GtkKuvEntry"

#include "common/gtk/gtkkuventry.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"
#include "common/gtk/kuv_im_context.h"

namespace {

// No entry holds more characters than this.
constexpr guint kEffectiveMax = 2047;

// The maximum length in force for a stored maximum of max.
guint effective_max(guint max) {
    return max == 0 || max > kEffectiveMax ? kEffectiveMax : max;
}

// What the instance holds besides GtkEntry.
struct EntryState {
    guint16 max_length = 0;           // as set; 0 = no limit of its own
    std::string euc;                  // cached EUC-JP form of the text
    bool euc_dirty = true;            // the cache is out of date
    kuv::gtk::GRef<GtkWidget> status; // attached status widget
    kuv::gtk::GRef<GtkIMContext> im;  // our input context
    guint geometry_idle = 0;          // pending spot and area update
};

enum { PROP_0, PROP_MAX_LENGTH, NUM_PROPERTIES };
GParamSpec *entry_props[NUM_PROPERTIES];

GtkEditableInterface *parent_editable_iface;

// GObject methods
void gtk_kuventry_set_property(GObject *object, guint prop_id,
                               const GValue *value, GParamSpec *pspec);
void gtk_kuventry_get_property(GObject *object, guint prop_id, GValue *value,
                               GParamSpec *pspec);
void gtk_kuventry_dispose(GObject *object);
void gtk_kuventry_finalize(GObject *object);

// GtkWidget methods
void gtk_kuventry_realize(GtkWidget *widget);
void gtk_kuventry_unrealize(GtkWidget *widget);
void gtk_kuventry_size_allocate(GtkWidget *widget, GtkAllocation *allocation);
void gtk_kuventry_style_updated(GtkWidget *widget);
gboolean gtk_kuventry_key_press(GtkWidget *widget, GdkEventKey *event);
gboolean gtk_kuventry_key_release(GtkWidget *widget, GdkEventKey *event);
gboolean gtk_kuventry_focus_in(GtkWidget *widget, GdkEventFocus *event);
gboolean gtk_kuventry_focus_out(GtkWidget *widget, GdkEventFocus *event);

// GtkEditable
void gtk_kuventry_editable_init(GtkEditableInterface *iface);
void gtk_kuventry_insert_text(GtkEditable *editable, const gchar *text,
                              gint length, gint *position);
void gtk_kuventry_changed(GtkEditable *editable);

// IM context callbacks
void gtk_kuventry_commit_cb(GtkIMContext *context, const gchar *text,
                            gpointer entry);
void fit_status_widget(GObject *context, GParamSpec *pspec, gpointer entry);

// Internal routines
void queue_geometry(GtkKuvEntry *entry);
void queue_geometry_cb(GObject *object, GParamSpec *pspec, gpointer entry);
gboolean update_geometry(gpointer entry);
void add_key_bindings(GtkWidgetClass *klass);
void apply_inner_border(GtkWidget *widget);

} // namespace

struct _GtkKuvEntry {
    GtkEntry parent_instance;
    EntryState state;
};

G_DEFINE_TYPE_WITH_CODE(GtkKuvEntry, gtk_kuventry, GTK_TYPE_ENTRY,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_EDITABLE,
                                              gtk_kuventry_editable_init))

static void gtk_kuventry_class_init(GtkKuvEntryClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);

    object_class->set_property = gtk_kuventry_set_property;
    object_class->get_property = gtk_kuventry_get_property;
    object_class->dispose = gtk_kuventry_dispose;
    object_class->finalize = gtk_kuventry_finalize;

    widget_class->realize = gtk_kuventry_realize;
    widget_class->unrealize = gtk_kuventry_unrealize;
    widget_class->size_allocate = gtk_kuventry_size_allocate;
    widget_class->style_updated = gtk_kuventry_style_updated;
    widget_class->key_press_event = gtk_kuventry_key_press;
    widget_class->key_release_event = gtk_kuventry_key_release;
    widget_class->focus_in_event = gtk_kuventry_focus_in;
    widget_class->focus_out_event = gtk_kuventry_focus_out;

    // Shadows GtkEntry's property of the same name: unsigned, and 0 is the
    // stored "no limit of its own" rather than GtkEntry's "unlimited".
    entry_props[PROP_MAX_LENGTH] = g_param_spec_uint(
        "max-length", "Maximum length", "Maximum number of characters", 0,
        G_MAXUINT16, 0,
        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                 G_PARAM_EXPLICIT_NOTIFY));
    g_object_class_install_properties(object_class, NUM_PROPERTIES,
                                      entry_props);

    gtk_widget_class_set_css_name(widget_class, "entry");
    add_key_bindings(widget_class);
}

static void gtk_kuventry_init(GtkKuvEntry *self) {
    new (&self->state) EntryState();
    GtkEntry *entry = GTK_ENTRY(self);
    gtk_entry_set_max_length(entry, static_cast<gint>(kEffectiveMax));
    gtk_entry_set_invisible_char(entry, '*');
    // GtkEntry's own input method only takes plain keys; whatever
    // GTK_IM_MODULE says, no toolkit module opens a link to the server.
    g_object_set(self, "im-module", "gtk-im-context-none", nullptr);
    apply_inner_border(GTK_WIDGET(self));

    EntryState &st = self->state;
    st.im = kuv::gtk::GRef<GtkIMContext>::adopt(kuv_im_context_new());
    g_signal_connect(st.im.get(), "commit", G_CALLBACK(gtk_kuventry_commit_cb),
                     self);
    g_signal_connect(st.im.get(), "notify::status-height",
                     G_CALLBACK(fit_status_widget), self);
    for (const char *prop : {"notify::cursor-position", "notify::scroll-offset",
                             "notify::text", "notify::scale-factor"}) {
        g_signal_connect(self, prop, G_CALLBACK(queue_geometry_cb), self);
    }
}

namespace {

EntryState &state_of(gpointer p) {
    return GTK_KUVENTRY(p)->state;
}

// ------------------------------------------------------------ GObject

void gtk_kuventry_set_property(GObject *object, guint prop_id,
                               const GValue *value, GParamSpec *pspec) {
    switch (prop_id) {
    case PROP_MAX_LENGTH:
        gtk_kuventry_set_max_length(
            GTK_KUVENTRY(object),
            static_cast<guint16>(g_value_get_uint(value)));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

void gtk_kuventry_get_property(GObject *object, guint prop_id, GValue *value,
                               GParamSpec *pspec) {
    switch (prop_id) {
    case PROP_MAX_LENGTH:
        g_value_set_uint(value, state_of(object).max_length);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

void gtk_kuventry_dispose(GObject *object) {
    EntryState &st = state_of(object);
    if (st.geometry_idle != 0) {
        g_source_remove(st.geometry_idle);
        st.geometry_idle = 0;
    }
    if (st.im) {
        g_signal_handlers_disconnect_by_data(st.im.get(), object);
        gtk_im_context_set_client_window(st.im.get(), nullptr);
        st.im.reset();
    }
    if (st.status) {
        g_signal_handlers_disconnect_by_data(st.status.get(), object);
        st.status.reset();
    }
    G_OBJECT_CLASS(gtk_kuventry_parent_class)->dispose(object);
}

void gtk_kuventry_finalize(GObject *object) {
    state_of(object).~EntryState();
    G_OBJECT_CLASS(gtk_kuventry_parent_class)->finalize(object);
}

// ----------------------------------------------------------- GtkWidget

// A pixel value of colour for the toplevel's visual (true colour).
guint32 pixel_of(GdkVisual *visual, const GdkRGBA &c) {
    auto part = [](double v,
                   void (*details)(GdkVisual *, guint32 *, gint *, gint *),
                   GdkVisual *vis) {
        guint32 mask = 0;
        gint shift = 0, precision = 0;
        details(vis, &mask, &shift, &precision);
        auto level = static_cast<guint32>(
            CLAMP(v, 0.0, 1.0) * ((1u << precision) - 1) + 0.5);
        return (level << shift) & mask;
    };
    return part(c.red, gdk_visual_get_red_pixel_details, visual) |
           part(c.green, gdk_visual_get_green_pixel_details, visual) |
           part(c.blue, gdk_visual_get_blue_pixel_details, visual);
}

// The preedit colours: the entry's text colour on its background.
std::pair<guint32, guint32> preedit_colors(GtkWidget *widget) {
    GtkStyleContext *sc = gtk_widget_get_style_context(widget);
    GtkStateFlags state = gtk_style_context_get_state(sc);
    GdkRGBA fg;
    gtk_style_context_get_color(sc, state, &fg);
    GdkRGBA *bg = nullptr;
    gtk_style_context_get(sc, state, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &bg,
                          nullptr);
    GdkRGBA white = {1, 1, 1, 1};
    GdkVisual *visual = gtk_widget_get_visual(widget);
    std::pair<guint32, guint32> px{
        pixel_of(visual, fg),
        pixel_of(visual, bg != nullptr && bg->alpha > 0 ? *bg : white)};
    if (bg != nullptr) {
        gdk_rgba_free(bg);
    }
    return px;
}

void gtk_kuventry_realize(GtkWidget *widget) {
    GTK_WIDGET_CLASS(gtk_kuventry_parent_class)->realize(widget);
    EntryState &st = state_of(widget);
    auto [fg, bg] = preedit_colors(widget);
    kuv_im_context_set_wants(KUV_IM_CONTEXT(st.im.get()),
                             static_cast<bool>(st.status), fg, bg);
    gtk_im_context_set_client_window(st.im.get(),
                                     gtk_widget_get_window(widget));
    queue_geometry(GTK_KUVENTRY(widget));
}

void gtk_kuventry_unrealize(GtkWidget *widget) {
    EntryState &st = state_of(widget);
    gtk_im_context_set_client_window(st.im.get(), nullptr);
    GTK_WIDGET_CLASS(gtk_kuventry_parent_class)->unrealize(widget);
}

void gtk_kuventry_size_allocate(GtkWidget *widget, GtkAllocation *allocation) {
    GTK_WIDGET_CLASS(gtk_kuventry_parent_class)
        ->size_allocate(widget, allocation);
    queue_geometry(GTK_KUVENTRY(widget));
}

void gtk_kuventry_style_updated(GtkWidget *widget) {
    GTK_WIDGET_CLASS(gtk_kuventry_parent_class)->style_updated(widget);
    if (gtk_widget_get_realized(widget)) {
        auto [fg, bg] = preedit_colors(widget);
        kuv_im_context_set_colors(KUV_IM_CONTEXT(state_of(widget).im.get()), fg,
                                  bg);
    }
}

// Our input context sees every key first; what it lets pass goes to
// GtkEntry (its own plain-key context, then the key bindings). A read-only
// entry takes no key, not even a movement: each goes on to the window.
gboolean gtk_kuventry_key_press(GtkWidget *widget, GdkEventKey *event) {
    if (!gtk_editable_get_editable(GTK_EDITABLE(widget))) {
        return FALSE;
    }
    if (gtk_im_context_filter_keypress(state_of(widget).im.get(), event)) {
        return TRUE;
    }
    return GTK_WIDGET_CLASS(gtk_kuventry_parent_class)
        ->key_press_event(widget, event);
}

gboolean gtk_kuventry_key_release(GtkWidget *widget, GdkEventKey *event) {
    if (!gtk_editable_get_editable(GTK_EDITABLE(widget))) {
        return FALSE;
    }
    if (gtk_im_context_filter_keypress(state_of(widget).im.get(), event)) {
        return TRUE;
    }
    return GTK_WIDGET_CLASS(gtk_kuventry_parent_class)
        ->key_release_event(widget, event);
}

gboolean gtk_kuventry_focus_in(GtkWidget *widget, GdkEventFocus *event) {
    gboolean r = GTK_WIDGET_CLASS(gtk_kuventry_parent_class)
                     ->focus_in_event(widget, event);
    // The input context is made with the spot and areas of now.
    EntryState &st = state_of(widget);
    if (st.geometry_idle != 0) {
        g_source_remove(st.geometry_idle);
    }
    update_geometry(widget);
    gtk_im_context_focus_in(st.im.get());
    return r;
}

gboolean gtk_kuventry_focus_out(GtkWidget *widget, GdkEventFocus *event) {
    gboolean r = GTK_WIDGET_CLASS(gtk_kuventry_parent_class)
                     ->focus_out_event(widget, event);
    gtk_im_context_focus_out(state_of(widget).im.get());
    return r;
}

// --------------------------------------------------------- IM context

void gtk_kuventry_commit_cb(GtkIMContext *, const gchar *text, gpointer entry) {
    GtkEditable *ed = GTK_EDITABLE(entry);
    if (!gtk_editable_get_editable(ed)) {
        return;
    }
    gtk_editable_delete_selection(ed);
    gint pos = gtk_editable_get_position(ed);
    gtk_editable_insert_text(ed, text, -1, &pos);
    gtk_editable_set_position(ed, pos);
}

// The status widget is at least as tall as the server's font set needs;
// it may be taller.
void fit_status_widget(GObject *context, GParamSpec *, gpointer entry) {
    GtkWidget *status = state_of(entry).status.get();
    int need = kuv_im_context_get_status_height(KUV_IM_CONTEXT(context));
    if (status == nullptr || need <= 0) {
        return;
    }
    int scale = gtk_widget_get_scale_factor(status);
    int height = (need + scale - 1) / scale;
    int w = -1, h = -1;
    gtk_widget_get_size_request(status, &w, &h);
    if (height > h) {
        gtk_widget_set_size_request(status, w, height);
    }
}

// The widget's allocation in the coordinates of its native toplevel (the
// input method's client window), in the server's pixels: GTK's are
// logical ones, scale times smaller.
GdkRectangle rect_in_toplevel(GtkWidget *w) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    GdkWindow *win = gtk_widget_get_window(w);
    if (win != nullptr && gtk_widget_get_has_window(w)) {
        win = gdk_window_get_parent(win);
    }
    double x = a.x, y = a.y;
    while (win != nullptr &&
           gdk_window_get_window_type(win) == GDK_WINDOW_CHILD) {
        gdk_window_coords_to_parent(win, x, y, &x, &y);
        win = gdk_window_get_parent(win);
    }
    int scale = gtk_widget_get_scale_factor(w);
    return {static_cast<int>(x) * scale, static_cast<int>(y) * scale,
            a.width * scale, a.height * scale};
}

void queue_geometry(GtkKuvEntry *entry) {
    EntryState &st = entry->state;
    if (st.geometry_idle == 0 && gtk_widget_get_realized(GTK_WIDGET(entry))) {
        st.geometry_idle = g_idle_add(update_geometry, entry);
    }
}

void queue_geometry_cb(GObject *, GParamSpec *, gpointer entry) {
    queue_geometry(GTK_KUVENTRY(entry));
}

// Spot (the cursor's baseline), text area and status area, to the context;
// it sends only what changed.
gboolean update_geometry(gpointer p) {
    GtkKuvEntry *self = GTK_KUVENTRY(p);
    GtkEntry *entry = GTK_ENTRY(p);
    EntryState &st = self->state;
    st.geometry_idle = 0;
    if (!gtk_widget_get_realized(GTK_WIDGET(entry))) {
        return G_SOURCE_REMOVE;
    }
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(entry));
    GdkRectangle er = rect_in_toplevel(GTK_WIDGET(entry));
    GdkRectangle ta;
    gtk_entry_get_text_area(entry, &ta);
    GdkRectangle area = {er.x + ta.x * scale, er.y + ta.y * scale,
                         ta.width * scale, ta.height * scale};
    PangoLayout *layout = gtk_entry_get_layout(entry);
    gint lx = 0, ly = 0;
    gtk_entry_get_layout_offsets(entry, &lx, &ly);
    const gchar *text = gtk_entry_get_text(entry);
    gint pos = gtk_editable_get_position(GTK_EDITABLE(entry));
    gint index = static_cast<gint>(g_utf8_offset_to_pointer(text, pos) - text);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(
        layout, gtk_entry_text_index_to_layout_index(entry, index), &strong,
        nullptr);
    KuvImContext *ctx = KUV_IM_CONTEXT(st.im.get());
    kuv_im_context_set_spot(
        ctx, er.x + (lx + PANGO_PIXELS(strong.x)) * scale,
        er.y + (ly + PANGO_PIXELS(pango_layout_get_baseline(layout))) * scale,
        &area);
    if (st.status && gtk_widget_get_realized(st.status.get())) {
        GdkRectangle sr = rect_in_toplevel(st.status.get());
        kuv_im_context_set_status_area(ctx, &sr, FALSE);
    }
    return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------- GtkEditable

void gtk_kuventry_editable_init(GtkEditableInterface *iface) {
    parent_editable_iface = static_cast<GtkEditableInterface *>(
        g_type_interface_peek_parent(iface));
    iface->insert_text = gtk_kuventry_insert_text;
    iface->changed = gtk_kuventry_changed;
}

// Cuts what would go beyond the maximum, then lets GtkEntry insert the rest.
void gtk_kuventry_insert_text(GtkEditable *editable, const gchar *text,
                              gint length, gint *position) {
    if (length < 0) {
        length = static_cast<gint>(strlen(text));
    }
    guint max = effective_max(state_of(editable).max_length);
    guint have = gtk_entry_get_text_length(GTK_ENTRY(editable));
    glong room = have >= max ? 0 : static_cast<glong>(max - have);
    if (length == 0 || room == 0) {
        return;
    }
    if (g_utf8_strlen(text, length) > room) {
        length = static_cast<gint>(g_utf8_offset_to_pointer(text, room) - text);
    }
    parent_editable_iface->insert_text(editable, text, length, position);
}

void gtk_kuventry_changed(GtkEditable *editable) {
    state_of(editable).euc_dirty = true;
    if (parent_editable_iface->changed != nullptr) {
        parent_editable_iface->changed(editable);
    }
}

// ------------------------------------------------------------- keys

void bind_move(GtkBindingSet *set, guint key, GdkModifierType mods,
               GtkMovementStep step, gint count) {
    for (bool extend : {false, true}) {
        auto m =
            static_cast<GdkModifierType>(mods | (extend ? GDK_SHIFT_MASK : 0));
        gtk_binding_entry_add_signal(
            set, key, m, "move-cursor", 3, GTK_TYPE_MOVEMENT_STEP, step,
            G_TYPE_INT, count, G_TYPE_BOOLEAN, static_cast<gboolean>(extend));
    }
}

void bind_delete(GtkBindingSet *set, guint key, GdkModifierType mods,
                 GtkDeleteType type, gint count) {
    gtk_binding_entry_add_signal(set, key, mods, "delete-from-cursor", 2,
                                 GTK_TYPE_DELETE_TYPE, type, G_TYPE_INT, count);
}

// The Emacs-style part of the key table; Home, End, arrows, BackSpace,
// Delete, Shift+Delete, Shift/Ctrl+Insert, Ctrl+C/V/X and Return are
// GtkEntry's own bindings already.
void add_key_bindings(GtkWidgetClass *klass) {
    GtkBindingSet *set = gtk_binding_set_by_class(klass);
    const auto ctrl = GDK_CONTROL_MASK;
    const auto alt = GDK_MOD1_MASK;
    bind_move(set, GDK_KEY_a, ctrl, GTK_MOVEMENT_DISPLAY_LINE_ENDS, -1);
    bind_move(set, GDK_KEY_e, ctrl, GTK_MOVEMENT_DISPLAY_LINE_ENDS, 1);
    bind_move(set, GDK_KEY_b, ctrl, GTK_MOVEMENT_LOGICAL_POSITIONS, -1);
    bind_move(set, GDK_KEY_f, ctrl, GTK_MOVEMENT_LOGICAL_POSITIONS, 1);
    bind_move(set, GDK_KEY_b, alt, GTK_MOVEMENT_WORDS, -1);
    bind_move(set, GDK_KEY_f, alt, GTK_MOVEMENT_WORDS, 1);
    bind_delete(set, GDK_KEY_d, ctrl, GTK_DELETE_CHARS, 1);
    gtk_binding_entry_add_signal(set, GDK_KEY_h, ctrl, "backspace", 0);
    bind_delete(set, GDK_KEY_k, ctrl, GTK_DELETE_PARAGRAPH_ENDS, 1);
    bind_delete(set, GDK_KEY_u, ctrl, GTK_DELETE_PARAGRAPHS, 1);
    bind_delete(set, GDK_KEY_w, ctrl, GTK_DELETE_WORD_ENDS, -1);
    bind_delete(set, GDK_KEY_d, alt, GTK_DELETE_WORD_ENDS, 1);
    bind_delete(set, GDK_KEY_Clear, static_cast<GdkModifierType>(0),
                GTK_DELETE_PARAGRAPHS, 1);
    // Plain Insert is not ours to take (GtkEntry toggles overwrite on it).
    gtk_binding_entry_skip(set, GDK_KEY_Insert,
                           static_cast<GdkModifierType>(0));
    gtk_binding_entry_skip(set, GDK_KEY_KP_Insert,
                           static_cast<GdkModifierType>(0));
    // Nor are GtkEntry's emoji keys: EUC-JP has no emoji.
    gtk_binding_entry_skip(set, GDK_KEY_period, ctrl);
    gtk_binding_entry_skip(set, GDK_KEY_semicolon, ctrl);
}

// Two pixels between frame and text on either side. Height is the theme's,
// as for plain entries: the font's height plus a border of our own would make
// it shorter (or with the theme's minimum taller) than the entries, combos
// and buttons beside it; the text is centred in it either way.
void apply_inner_border(GtkWidget *widget) {
    static GtkCssProvider *provider = [] {
        GtkCssProvider *p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            p, "entry.kuventry { padding-left: 2px; padding-right: 2px; }", -1,
            nullptr);
        return p;
    }();
    GtkStyleContext *ctx = gtk_widget_get_style_context(widget);
    gtk_style_context_add_class(ctx, "kuventry");
    gtk_style_context_add_provider(ctx, GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Inserts EUC-JP text at pos (characters), moving pos past it; text that is
// not EUC-JP inserts nothing.
void insert_euc(GtkKuvEntry *entry, const gchar *text, gint *pos) {
    std::optional<std::string> utf8 = kuv::euc_to_utf8(text);
    if (!utf8 || utf8->empty()) {
        return;
    }
    gtk_editable_insert_text(GTK_EDITABLE(entry), utf8->c_str(),
                             static_cast<gint>(utf8->size()), pos);
}

} // namespace

// --------------------------------------------------------- public API

GtkWidget *gtk_kuventry_new(void) {
    return GTK_WIDGET(g_object_new(GTK_TYPE_KUVENTRY, nullptr));
}

GtkWidget *gtk_kuventry_new_with_max_length(gint max) {
    GtkWidget *w = gtk_kuventry_new();
    gtk_kuventry_set_max_length(
        GTK_KUVENTRY(w), static_cast<guint16>(CLAMP(max, 0, G_MAXUINT16)));
    return w;
}

void gtk_kuventry_set_text(GtkKuvEntry *entry, const gchar *text) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    KUV_RETURN_IF_FAIL(text != nullptr);
    GtkEditable *ed = GTK_EDITABLE(entry);
    gtk_editable_delete_text(ed, 0, -1);
    gint pos = 0;
    insert_euc(entry, text, &pos);
    gtk_editable_set_position(ed, pos);
    gtk_editable_select_region(ed, pos, pos);
}

void gtk_kuventry_append_text(GtkKuvEntry *entry, const gchar *text) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    KUV_RETURN_IF_FAIL(text != nullptr);
    gint pos = static_cast<gint>(gtk_entry_get_text_length(GTK_ENTRY(entry)));
    insert_euc(entry, text, &pos);
    gtk_editable_set_position(GTK_EDITABLE(entry), pos);
}

void gtk_kuventry_prepend_text(GtkKuvEntry *entry, const gchar *text) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    KUV_RETURN_IF_FAIL(text != nullptr);
    gint pos = 0;
    insert_euc(entry, text, &pos);
    gtk_editable_set_position(GTK_EDITABLE(entry), pos);
}

void gtk_kuventry_set_position(GtkKuvEntry *entry, gint position) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    gint len = static_cast<gint>(gtk_entry_get_text_length(GTK_ENTRY(entry)));
    gtk_editable_set_position(GTK_EDITABLE(entry),
                              position < 0 || position > len ? len : position);
}

void gtk_kuventry_set_visibility(GtkKuvEntry *entry, gboolean visible) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    gtk_entry_set_visibility(GTK_ENTRY(entry), visible);
}

void gtk_kuventry_set_editable(GtkKuvEntry *entry, gboolean editable) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    gtk_editable_set_editable(GTK_EDITABLE(entry), editable);
}

const gchar *gtk_kuventry_get_text(GtkKuvEntry *entry) {
    KUV_RETURN_VAL_IF_FAIL(GTK_IS_KUVENTRY(entry), nullptr);
    EntryState &st = entry->state;
    if (st.euc_dirty) {
        st.euc = kuv::utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(entry)));
        st.euc_dirty = false;
    }
    return st.euc.c_str();
}

void gtk_kuventry_select_region(GtkKuvEntry *entry, gint start, gint end) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    gtk_editable_select_region(GTK_EDITABLE(entry), start, end);
}

void gtk_kuventry_set_max_length(GtkKuvEntry *entry, guint16 max) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    // GtkEntry cuts text beyond its new maximum itself.
    gtk_entry_set_max_length(GTK_ENTRY(entry),
                             static_cast<gint>(effective_max(max)));
    if (entry->state.max_length != max) {
        entry->state.max_length = max;
        g_object_notify_by_pspec(G_OBJECT(entry), entry_props[PROP_MAX_LENGTH]);
    }
}

void gtk_kuventry_change_stat_area(GtkKuvEntry *entry, GtkWidget *widget) {
    KUV_RETURN_IF_FAIL(GTK_IS_KUVENTRY(entry));
    KUV_RETURN_IF_FAIL(GTK_IS_WIDGET(widget));
    EntryState &st = entry->state;
    if (st.status) {
        g_signal_handlers_disconnect_by_data(st.status.get(), entry);
    }
    st.status = kuv::gtk::GRef<GtkWidget>::ref(widget);
    g_signal_connect(widget, "draw",
                     G_CALLBACK(gtk_kuventry_update_status_area), entry);
}

gboolean gtk_kuventry_update_status_area(GtkWidget *widget, cairo_t *cr,
                                         gpointer entry) {
    (void)cr;
    KUV_RETURN_VAL_IF_FAIL(GTK_IS_KUVENTRY(entry), FALSE);
    KUV_RETURN_VAL_IF_FAIL(GTK_IS_WIDGET(widget), FALSE);
    if (gtk_widget_get_realized(widget)) {
        GdkRectangle sr = rect_in_toplevel(widget);
        kuv_im_context_set_status_area(
            KUV_IM_CONTEXT(GTK_KUVENTRY(entry)->state.im.get()), &sr, TRUE);
    }
    return FALSE;
}
