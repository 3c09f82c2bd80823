#pragma once

// Small helpers that move values between widgets, page models and files.
//
// Texts: labels that are part of the program (button, frame and combo
// labels, the ItemPtn labels) are UTF-8 in the source, as GTK shows them.
// Texts that come from files, the catalogue or a page model are EUC-JP and
// are converted here, at the widget boundary: set_entry,
// envutil_entry_set_text, set_clist and set_label_on_button take EUC-JP, and
// whatever the output_* helpers write to a file is EUC-JP.
//
// A "combo" is a GtkComboBoxText listing labels; it is also the widget of its
// SettingSlot.

#include <stdio.h>

#include <cstddef>
#include <string>

#include <gtk/gtk.h>

#include "envutil/core/settings.h"

namespace kuv::env {

GtkWidget *make_button(const char *label, int border);
GtkWidget *make_frame(const char *label, GtkShadowType shadow, int border);

// A shown combo with count labels, showing initial (nothing when initial is
// not among them).
GtkWidget *make_combo(const char *const *labels, int count,
                      const char *initial);
// The same over the labels of a value table, in table order.
GtkWidget *make_combo_from_table(const ItemPtn *table, const char *initial);

// What the combo shows (UTF-8); empty when nothing is active or it is no
// combo.
std::string combo_text(GtkWidget *combo);

// Shows the label of the first row whose value equals value, or the first
// row's label when none does.
void set_combobox(GtkWidget *combo, const char *value, const ItemPtn *table);
// Active when text begins with "T" or "t".
void set_checkbutton(GtkWidget *check, const char *text);
// The decimal number at the start of text.
void set_value(GtkAdjustment *adj, const char *text);

// Writes "TRUE" or "FALSE" into out (cut to size - 1); returns 0.
int get_value_chkbtn(GtkWidget *check, char *out, std::size_t size);
// Writes the value of the row whose label the combo shows (compared over at
// most 1023 bytes); no match leaves out unchanged.
void get_value_text(GtkWidget *combo, char *out, std::size_t size,
                    const ItemPtn *table);

// Position in group of its first active button, or -1.
int check_radio_button(GSList *group);

// "<key> TRUE" or "<key> FALSE".
void output_checkbutton_true_false(GtkWidget *check, FILE *fp, const char *key);
// "<key> <value>" or, with key NULL, "<value>", for the row the combo shows;
// nothing when no row matches.
void output_combo_data(GtkWidget *combo, FILE *fp, const char *key,
                       const ItemPtn *table);
// "<key>\t\t<text>" with the entry's text, when it is not empty.
void output_entry_data(FILE *fp, GtkWidget *entry, const char *key);
// Copies text into buf (cut to size - 1) and writes "<key>\t\t<text>" when
// it is not empty.
void output_text_data(FILE *fp, const char *text, const char *key, char *buf,
                      std::size_t size);

// Sets the text, shows the entry and puts the cursor at position 0.
void set_entry(GtkWidget *entry, const char *text);
// When both are given: sets the text and puts the cursor at position 0.
void envutil_entry_set_text(GtkWidget *entry, const char *text);
// Appends a one-column row to a GtkTreeView over a GtkListStore.
void set_clist(GtkWidget *list, const char *text);
// Sets the text of the label that is the button's child, when it has one.
void set_label_on_button(GtkWidget *button, const char *text);

// For screen readers: control is labelled by label (a labelled-by relation,
// and the caption without its closing colon as its name, which a combo
// would otherwise take from the value it shows).
void label_widget(GtkWidget *label, GtkWidget *control);
// The name a screen reader gives widget (UTF-8).
void name_widget(GtkWidget *widget, const char *name);

} // namespace kuv::env
