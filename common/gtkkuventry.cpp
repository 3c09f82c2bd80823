// GtkKuvEntry: GtkEntry with EUC-JP text at its interface, the programs' length
// rules and key table, and an input-method link of its own.
//
// Length: the entry never holds more than 2047 characters; a maximum of its
// own (1..2047) lowers that. Text that would go beyond is cut silently before
// GtkEntry sees it (GtkEntry would ring the bell).
//
// Keys: the Emacs-style keys of the table below are class key bindings, so
// they win over GtkEntry's (Ctrl+A moves to the start instead of selecting
// all). Keys the table leaves to the window (Tab, Escape, other Ctrl and Alt
// letters) are bound to nothing here and so go on to the window.
#define G_LOG_DOMAIN "GtkKuvEntry"

#include "common/gtkkuventry.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/eucutf8.h"

// GLib's precondition checks, naming the function as C code would (G_STRFUNC
// is the whole C++ signature).
#define KUV_RETURN_IF_FAIL(expr)                                               \
    do {                                                                       \
        if (!(expr)) {                                                         \
            g_return_if_fail_warning(G_LOG_DOMAIN, __func__, #expr);           \
            return;                                                            \
        }                                                                      \
    } while (0)
#define KUV_RETURN_VAL_IF_FAIL(expr, val)                                      \
    do {                                                                       \
        if (!(expr)) {                                                         \
            g_return_if_fail_warning(G_LOG_DOMAIN, __func__, #expr);           \
            return (val);                                                      \
        }                                                                      \
    } while (0)

namespace {

// No entry holds more characters than this.
constexpr guint kEffectiveMax = 2047;

// The maximum length in force for a stored maximum of max.
guint effective_max(guint max) {
    return max == 0 || max > kEffectiveMax ? kEffectiveMax : max;
}

// What the instance holds besides GtkEntry.
struct EntryState {
    guint16 max_length = 0;      // as set; 0 = no limit of its own
    std::string euc;             // cached EUC-JP form of the text
    bool euc_dirty = true;       // the cache is out of date
    GtkWidget *status = nullptr; // attached status widget (referenced)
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

// GtkEditable
void gtk_kuventry_editable_init(GtkEditableInterface *iface);
void gtk_kuventry_insert_text(GtkEditable *editable, const gchar *text,
                              gint length, gint *position);
void gtk_kuventry_changed(GtkEditable *editable);

// Internal routines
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
    if (st.status != nullptr) {
        g_signal_handlers_disconnect_by_data(st.status, object);
        g_clear_object(&st.status);
    }
    G_OBJECT_CLASS(gtk_kuventry_parent_class)->dispose(object);
}

void gtk_kuventry_finalize(GObject *object) {
    state_of(object).~EntryState();
    G_OBJECT_CLASS(gtk_kuventry_parent_class)->finalize(object);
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
}

// Two pixels between frame and text and no theme minimum height, so the
// entry asks for its font's height plus frame and border.
void apply_inner_border(GtkWidget *widget) {
    static GtkCssProvider *provider = [] {
        GtkCssProvider *p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            p, "entry.kuventry { padding: 2px; min-height: 0; }", -1, nullptr);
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
    std::optional<std::string> utf8 = euc_to_utf8(text);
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
        st.euc = utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(entry)));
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
    if (st.status != nullptr) {
        g_signal_handlers_disconnect_by_data(st.status, entry);
        g_object_unref(st.status);
    }
    st.status = GTK_WIDGET(g_object_ref(widget));
    g_signal_connect(widget, "draw",
                     G_CALLBACK(gtk_kuventry_update_status_area), entry);
}

gboolean gtk_kuventry_update_status_area(GtkWidget *widget, cairo_t *cr,
                                         gpointer entry) {
    (void)cr;
    KUV_RETURN_VAL_IF_FAIL(GTK_IS_KUVENTRY(entry), FALSE);
    KUV_RETURN_VAL_IF_FAIL(GTK_IS_WIDGET(widget), FALSE);
    return FALSE;
}
