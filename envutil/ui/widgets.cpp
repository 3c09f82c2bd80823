#include "envutil/ui/widgets.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"

namespace kuv::env {

namespace {

// Limit in bytes for comparing labels; row_of_label cuts both sides to it, so overlong labels are
// still compared alike.
constexpr std::size_t kMaxText = 1023;

// Copies at most size - 1 bytes and always terminates: size 4 turns "FALSE" into "FAL". The cut
// counts bytes, not characters. memmove allows text and out to overlap; text must not be null.
void copy_cut(char *out, std::size_t size, const char *text) {
    if (out == nullptr || size == 0) {
        return;
    }
    std::size_t n = strnlen(text, size - 1);
    memmove(out, text, n);
    out[n] = '\0';
}

// An empty shown text matches nothing, because the scan stops at the first empty label. A combo
// without an active row therefore yields nullptr, and the callers write nothing. Of duplicate
// labels the first row wins.
const ItemPtn *row_of_label(const ItemPtn *table, std::string_view shown) {
    shown = shown.substr(0, kMaxText);
    for (const ItemPtn *row = table; row->label[0] != '\0'; ++row) {
        if (std::string_view(row->label).substr(0, kMaxText) == shown) {
            return row;
        }
    }
    return nullptr;
}

void combo_show_label(GtkWidget *combo, const char *label) {
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    int column = gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(combo));
    int index = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), ++index) {
        gchar *raw = nullptr;
        gtk_tree_model_get(model, &it, column, &raw, -1);
        kuv::gtk::GStr text(raw);
        if (text && strcmp(text.get(), label) == 0) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
            return;
        }
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
}

std::string entry_text_euc(GtkWidget *entry) {
    // This text belongs to the entry and must not be freed, unlike the combo's text above.
    const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
    return utf8_to_euc_lossy(text != nullptr ? text : "");
}

} // namespace

std::string combo_text(GtkWidget *combo) {
    if (combo == nullptr || !GTK_IS_COMBO_BOX_TEXT(combo)) {
        return {};
    }
    return kuv::gtk::take_string(
        gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo)));
}

GtkWidget *make_button(const char *label, int border) {
    GtkWidget *button = gtk_button_new_with_label(label);
    gtk_container_set_border_width(GTK_CONTAINER(button), border);
    return button;
}

GtkWidget *make_frame(const char *label, GtkShadowType shadow, int border) {
    GtkWidget *frame = gtk_frame_new(label);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), shadow);
    gtk_container_set_border_width(GTK_CONTAINER(frame), border);
    return frame;
}

GtkWidget *make_combo(const char *const *labels, int count,
                      const char *initial) {
    GtkWidget *combo = gtk_combo_box_text_new();
    for (int i = 0; i < count; ++i) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), labels[i]);
    }
    if (initial != nullptr) {
        combo_show_label(combo, initial);
    }
    gtk_widget_show(combo);
    return combo;
}

GtkWidget *make_combo_from_table(const ItemPtn *table, const char *initial) {
    // Borrows the table's label pointers just for this call; GTK copies the strings as they are
    // appended.
    std::vector<const char *> labels;
    for (const ItemPtn *row = table; row->label[0] != '\0'; ++row) {
        labels.push_back(row->label);
    }
    return make_combo(labels.data(), static_cast<int>(labels.size()), initial);
}

// With rows A=1 and B=2, "2" shows B, while "9" or null falls back to A, so a later save writes 1.
// Changing the active row emits "changed", which mark_changed may take for a user's edit unless a
// ChangeMarkerHold is alive.
void set_combobox(GtkWidget *combo, const char *value, const ItemPtn *table) {
    if (combo == nullptr || table == nullptr || table[0].label[0] == '\0') {
        return;
    }
    const ItemPtn *shown = &table[0];
    for (const ItemPtn *row = table; row->label[0] != '\0'; ++row) {
        if (value != nullptr && strcmp(row->value, value) == 0) {
            shown = row;
            break;
        }
    }
    combo_show_label(combo, shown->label);
}

void set_checkbutton(GtkWidget *check, const char *text) {
    // Only the first byte counts: "true" and "T" switch it on; null, "" or a leading blank switch
    // it off.
    bool on = text != nullptr && (text[0] == 'T' || text[0] == 't');
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), on);
}

void set_value(GtkAdjustment *adj, const char *text) {
    // atoi reads "12px" as 12 and "abc" as 0; the adjustment then clamps the number to its own
    // range.
    gtk_adjustment_set_value(adj, text != nullptr ? atoi(text) : 0);
}

int get_value_chkbtn(GtkWidget *check, char *out, std::size_t size) {
    bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    copy_cut(out, size, on ? "TRUE" : "FALSE");
    return 0;
}

void get_value_text(GtkWidget *combo, char *out, std::size_t size,
                    const ItemPtn *table) {
    // Without a match out is not even terminated, so the caller has to give it a valid value
    // beforehand.
    if (const ItemPtn *row = row_of_label(table, combo_text(combo))) {
        copy_cut(out, size, row->value);
    }
}

// GTK puts each new radio button at the head of its group. For buttons created as A, B, C the list
// runs C, B, A, so an active A gives 2.
int check_radio_button(GSList *group) {
    int pos = 0;
    for (GSList *l = group; l != nullptr; l = l->next, ++pos) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(l->data))) {
            return pos;
        }
    }
    return -1;
}

void output_checkbutton_true_false(GtkWidget *check, FILE *fp,
                                   const char *key) {
    bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    fprintf(fp, on ? "%s TRUE\n" : "%s FALSE\n", key);
}

void output_combo_data(GtkWidget *combo, FILE *fp, const char *key,
                       const ItemPtn *table) {
    const ItemPtn *row = row_of_label(table, combo_text(combo));
    if (row == nullptr) {
        return;
    }
    // A null key is for files that hold the bare value on a line.
    if (key != nullptr) {
        fprintf(fp, "%s %s\n", key, row->value);
    } else {
        fprintf(fp, "%s\n", row->value);
    }
}

void output_entry_data(FILE *fp, GtkWidget *entry, const char *key) {
    std::string text = entry_text_euc(entry);
    // An empty entry leaves its key out of the file altogether.
    if (!text.empty()) {
        fprintf(fp, "%s\t\t%s\n", key, text.c_str());
    }
}

void output_text_data(FILE *fp, const char *text, const char *key, char *buf,
                      std::size_t size) {
    // Only the copy in buf is cut: with size 4 and a separate text "abcdef", buf gets "abc" and
    // the file "abcdef". Null text empties buf and writes no line.
    copy_cut(buf, size, text != nullptr ? text : "");
    if (text != nullptr && text[0] != '\0') {
        fprintf(fp, "%s\t\t%s\n", key, text);
    }
}

void set_entry(GtkWidget *entry, const char *text) {
    gtk_entry_set_text(GTK_ENTRY(entry),
                       euc_to_utf8_lossy(text != nullptr ? text : "").c_str());
    gtk_widget_show(entry);
    // With the cursor at the start, a long text shows its beginning rather than its end.
    gtk_editable_set_position(GTK_EDITABLE(entry), 0);
}

void envutil_entry_set_text(GtkWidget *entry, const char *text) {
    // Null leaves the present text alone here, whereas set_entry clears the entry.
    if (entry == nullptr || text == nullptr) {
        return;
    }
    gtk_entry_set_text(GTK_ENTRY(entry), euc_to_utf8_lossy(text).c_str());
    gtk_editable_set_position(GTK_EDITABLE(entry), 0);
}

void set_clist(GtkWidget *list, const char *text) {
    // The view's model must be a GtkListStore itself, with strings in column 0; a sort or filter
    // model around one would not pass the cast.
    GtkListStore *store =
        GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0,
                       euc_to_utf8_lossy(text != nullptr ? text : "").c_str(),
                       -1);
}

void set_label_on_button(GtkWidget *button, const char *text) {
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(button));
    // A button whose child is something else, such as an image or a box, is left as it is.
    if (child != nullptr && GTK_IS_LABEL(child)) {
        gtk_label_set_text(
            GTK_LABEL(child),
            euc_to_utf8_lossy(text != nullptr ? text : "").c_str());
    }
}

void name_widget(GtkWidget *widget, const char *name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

void label_widget(GtkWidget *label, GtkWidget *control) {
    // The relation only: a mnemonic needs an underline in the text, and the
    // captions have none.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
    std::string name = gtk_label_get_text(GTK_LABEL(label));
    for (std::string_view colon : {"：", ":"}) {
        if (name.size() > colon.size() && name.ends_with(colon)) {
            name.resize(name.size() - colon.size());
        }
    }
    name_widget(control, name.c_str());
}

} // namespace kuv::env
