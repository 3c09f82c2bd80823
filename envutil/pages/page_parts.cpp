#include "envutil/pages/page_parts.h"

#include "common/base/euc_utf8.h"
#include "common/gtk/modal.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/record.h"
#include "envutil/files/line_reader.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"
#include "envutil/ui/window.h"

namespace kuv::env {

GtkWidget *page_label(const char *text) {
    GtkWidget *label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0);
    return label;
}

int attach_combo_rows(GtkWidget *grid, GtkWidget **widgets,
                      const SettingSlot *slots,
                      std::span<const SlotComboRow> rows, int first) {
    int row = first;
    for (const SlotComboRow &c : rows) {
        GtkWidget *label = page_label(c.label);
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        GtkWidget *combo =
            slot_combo(widgets[c.slot], slots[c.slot], c.table, c.entry);
        gtk_grid_attach(GTK_GRID(grid), combo, 1, row, 1, 1);
        label_widget(label, combo);
        ++row;
    }
    return row;
}

const ItemPtn *table_in(std::span<const SlotComboRow> rows, int slot) {
    for (const SlotComboRow &c : rows) {
        if (c.slot == slot) {
            return c.table;
        }
    }
    return nullptr;
}

GtkWidget *slot_combo(GtkWidget *&widget, const SettingSlot &slot,
                      const ItemPtn *table, int entry) {
    GtkWidget *combo = make_combo_from_table(table, nullptr);
    widget = combo;
    set_combobox(combo, slot.value.data(), table);
    g_signal_connect(combo, "changed", G_CALLBACK(mark_changed),
                     change_flag(entry));
    return combo;
}

GtkWidget *slot_check(GtkWidget *&widget, const SettingSlot &slot,
                      const char *label, int entry) {
    GtkWidget *check = gtk_check_button_new_with_label(label);
    widget = check;
    set_checkbutton(check, slot.value.data());
    g_signal_connect(check, "clicked", G_CALLBACK(mark_changed),
                     change_flag(entry));
    return check;
}

void slot_show(GtkWidget *widget, const SettingSlot &slot,
               const ItemPtn *table) {
    if (widget == nullptr) {
        return;
    }
    if (table != nullptr) {
        set_combobox(widget, slot.value.data(), table);
    } else {
        set_checkbutton(widget, slot.value.data());
    }
}

void slot_pull(GtkWidget *widget, SettingSlot &slot, const ItemPtn *table) {
    if (widget == nullptr) {
        return;
    }
    if (table != nullptr) {
        get_value_text(widget, slot.value.data(), slot.value.size(), table);
    } else {
        get_value_chkbtn(widget, slot.value.data(), slot.value.size());
    }
}

namespace {

// Return in any text field of the dialog presses its default button.
void entries_activate_default(GtkWidget *widget, gpointer) {
    if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), entries_activate_default,
                             nullptr);
    }
}

} // namespace

GtkWidget *page_dialog_new(GtkWidget *parent, const char *what) {
    gtk_widget_set_sensitive(parent, FALSE);
    GtkWidget *dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    make_dialog_window(dialog, parent);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(envutil_delete_event),
                     nullptr);
    gint x = 0;
    gint y = 0;
    if (GdkWindow *w = gtk_widget_get_window(parent)) {
        gdk_window_get_root_origin(w, &x, &y);
    }
    gtk_window_move(GTK_WINDOW(dialog), x + 40, y + 40);
    std::string title = system_flg != 0 ? "KuvSysEnv_Client " : "KuvEnvUtil ";
    title += what;
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 5);
    return dialog;
}

GtkWidget *page_dialog_new(EnvUtilRecord *r, const char *what) {
    return page_dialog_new(main_window(r).window, what);
}

void page_dialog_run(GtkWidget *parent, GtkWidget *dialog) {
    entries_activate_default(dialog, nullptr);
    gtk_widget_show_all(dialog);
    kuv::gtk::run_nested_loop();
    gtk_widget_set_sensitive(parent, TRUE);
}

void page_dialog_run(EnvUtilRecord *r, GtkWidget *dialog) {
    page_dialog_run(main_window(r).window, dialog);
}

GtkWidget *page_dialog_buttons(GtkWidget *dialog, GCallback ok,
                               gpointer ok_data, const char *help_topic) {
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    GtkWidget *ok_button = make_button("ＯＫ", 5);
    g_signal_connect(ok_button, "clicked", ok, ok_data);
    GtkWidget *cancel = make_button("キャンセル", 5);
    g_signal_connect(cancel, "clicked", G_CALLBACK(dialog_close_clicked),
                     dialog);
    GtkWidget *help = make_button("ヘルプ", 5);
    g_signal_connect(help, "clicked", G_CALLBACK(dialog_help_clicked),
                     const_cast<char *>(help_topic));
    gtk_box_pack_start(GTK_BOX(bbox), ok_button, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(bbox), cancel, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(bbox), help, TRUE, TRUE, 0);
    dialog_keys(dialog, ok_button, cancel);
    return bbox;
}

namespace {

void row_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *,
                   gpointer button) {
    if (gtk_widget_is_sensitive(GTK_WIDGET(button))) {
        gtk_button_clicked(GTK_BUTTON(button));
    }
}

} // namespace

void row_activation_clicks(GtkWidget *list, GtkWidget *button) {
    g_signal_connect(list, "row-activated", G_CALLBACK(row_activated), button);
}

GtkWidget *page_grid() {
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    return grid;
}

GtkWidget *page_list_scroll() {
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll),
                                   GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll),
                                              FALSE);
    return scroll;
}

GtkWidget *page_button_box(GtkButtonBoxStyle layout) {
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_VERTICAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), layout);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    return bbox;
}

StylePageWidgets build_style_page(EnvUtilRecord *r, GtkWidget *page,
                                  PageIndex reset_page,
                                  const StylePageLayout &layout) {
    StylePageWidgets w{};
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    g_signal_connect(hbox, "destroy", layout.forget, r);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 5);

    GtkWidget *current = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(left), current, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(current), gtk_label_new(layout.current_caption),
                       FALSE, FALSE, 0);
    w.current_label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(current), w.current_label, FALSE, FALSE, 0);

    GtkWidget *frame = make_frame(layout.frame_title, GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), frame, FALSE, FALSE, 0);
    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    GSList *group = nullptr;
    int row = 0;
    for (const char *label : layout.labels) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        gtk_grid_attach(GTK_GRID(grid), b, 0, row++, layout.label_columns, 1);
        w.radio.push_back(b);
    }
    w.base_caption = page_label("基本スタイル：");
    gtk_grid_attach(GTK_GRID(grid), w.base_caption, 0, row, 1, 1);
    w.base_label = page_label("");
    gtk_grid_attach(GTK_GRID(grid), w.base_label, 1, row, 1, 1);
    GtkWidget *custom = make_button(layout.customise, 5);
    g_signal_connect(custom, "clicked", layout.customise_clicked, r);
    gtk_grid_attach(GTK_GRID(grid), custom, 1, row + 1, 1, 1);

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    page_reset_button(bbox, r, reset_page);
    return w;
}

bool read_default_file(const std::string &path, std::string &bytes) {
    if (read_whole_file(path, bytes) == ReadResult::ok) {
        return true;
    }
    std::string text = path + envutil_msg(kMsgCannotOpen);
    text.resize(std::min<std::size_t>(text.size(), kPathBufSize - 1));
    envutil_message_dialog(text.c_str());
    return false;
}

} // namespace kuv::env
