#pragma once

// What the conversion, input and display, learning and environment pages
// share: slot widgets wired to the change marker, the page dialogs' frame,
// the layout of the two style pages (key, romaji), and reading an installed
// default file for a reset.

#include <span>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "envutil/core/settings.h"
#include "envutil/pages/table.h"

namespace kuv::env {

struct EnvUtilRecord;

// A left-aligned, vertically centred label.
GtkWidget *page_label(const char *text);

// A combo over table showing the slot's value, stored in widget, marking
// entry of change_flag_table on "changed".
GtkWidget *slot_combo(GtkWidget *&widget, const SettingSlot &slot,
                      const ItemPtn *table, int entry);
// A check showing the slot's value, stored in widget, marking entry on
// "clicked".
GtkWidget *slot_check(GtkWidget *&widget, const SettingSlot &slot,
                      const char *label, int entry);

// A labelled combo of a page: its label, slot, value table and the entry of
// change_flag_table it marks.
struct SlotComboRow {
    const char *label;
    int slot;
    const ItemPtn *table;
    int entry;
};
// Puts each row's label and combo (over slots, stored in widgets under the
// same slot number) into the two columns of grid, from row first on; gives
// the next free row.
int attach_combo_rows(GtkWidget *grid, GtkWidget **widgets,
                      const SettingSlot *slots,
                      std::span<const SlotComboRow> rows, int first = 0);
// The value table of slot among rows, or nullptr (a check).
const ItemPtn *table_in(std::span<const SlotComboRow> rows, int slot);

// The slot's value in its widget (a combo when table is given, else a
// check), when the widget exists.
void slot_show(GtkWidget *widget, const SettingSlot &slot,
               const ItemPtn *table);
// The widget's state into the slot, when the widget exists.
void slot_pull(GtkWidget *widget, SettingSlot &slot, const ItemPtn *table);

// A page dialog: a top-level window, not resizable, 40 pixels right of and
// below the main window, titled after the mode ("KuvEnvUtil <what>" or
// "KuvSysEnv_Client <what>"), border 5. The main window is insensitive while
// it runs.
GtkWidget *page_dialog_new(EnvUtilRecord *r, const char *what);
// Shows the dialog and runs its nested loop until it is closed; then the main
// window is sensitive again. Return in any of its text fields presses the
// default button.
void page_dialog_run(EnvUtilRecord *r, GtkWidget *dialog);
// The same over another window (a dialog of a page dialog): placed from
// parent's origin, parent insensitive while it runs.
GtkWidget *page_dialog_new(GtkWidget *parent, const char *what);
void page_dialog_run(GtkWidget *parent, GtkWidget *dialog);
// The OK / Cancel / Help row of a page dialog, its OK the default and its
// Cancel the one Escape presses.
GtkWidget *page_dialog_buttons(GtkWidget *dialog, GCallback ok,
                               gpointer ok_data, const char *help_topic);

// A double click or Return on a row of the list presses button (its 変更)
// when that is sensitive; the button lives as long as the list.
void row_activation_clicks(GtkWidget *list, GtkWidget *button);

// A grid of equal rows and columns, border 5.
GtkWidget *page_grid();

// A scrolled window for a list, both bars always shown (never drawn over
// the list only while the pointer moves).
GtkWidget *page_list_scroll();

// A vertical button box, border 5, its buttons at the start or the end.
GtkWidget *page_button_box(GtkButtonBoxStyle layout);

// The layout of the key and romaji pages: the style in force, a frame of
// one radio button a style (in one group, in the order of labels), the
// base style's row and the customise button under them, and the page's
// reset button at the right. forget is the "destroy" handler of the
// contents, given the record.
struct StylePageLayout {
    const char *current_caption;
    const char *frame_title;
    std::span<const char *const> labels;
    int label_columns; // grid columns a radio button spans
    const char *customise;
    GCallback customise_clicked;
    GCallback forget;
};
struct StylePageWidgets {
    GtkWidget *current_label;
    std::vector<GtkWidget *> radio;
    GtkWidget *base_caption;
    GtkWidget *base_label;
};
StylePageWidgets build_style_page(EnvUtilRecord *r, GtkWidget *page,
                                  PageIndex reset_page,
                                  const StylePageLayout &layout);

// Reads an installed default for a reset; when it cannot be read, shows its
// path followed by message 62 and returns false.
bool read_default_file(const std::string &path, std::string &bytes);

} // namespace kuv::env
