#include "bushu/gui/dialogs.h"

#include <initializer_list>
#include <utility>

#include "common/base/euc_utf8.h"

namespace kuv::bushu {

GtkWidget *err_dialog = nullptr;
GtkWidget *warning_dialog = nullptr;

namespace {

enum { kResponseOk = 1, kResponseCancel = 2 };

void (*end_lookup)() = nullptr;

void release(GtkWidget *dialog) {
    gtk_grab_remove(dialog);
    gtk_widget_hide(dialog);
}

gboolean hide_on_delete(GtkWidget *dialog, GdkEvent *, gpointer) {
    release(dialog);
    return TRUE;
}

void cb_dialog_ok(GtkDialog *dialog, int, gpointer) {
    release(GTK_WIDGET(dialog));
}

void cb_warning_ok() {
    release(warning_dialog);
    end_lookup();
}

void cb_warning_cancel() {
    release(warning_dialog);
}

void cb_warning_response(GtkDialog *, int response, gpointer) {
    if (response == kResponseOk) {
        cb_warning_ok();
    } else {
        cb_warning_cancel();
    }
}

// A dialog with a label (object data key) and its buttons, placed at the
// centre, over parent.
GtkWidget *
make_dialog(GtkWidget *parent, const char *title, const char *label_key,
            std::initializer_list<std::pair<const char *, int>> buttons) {
    GtkWidget *dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
    }
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 5);
    GtkWidget *label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 5);
    g_object_set_data(G_OBJECT(dialog), label_key, label);
    for (const auto &[text, response] : buttons) {
        GtkWidget *b =
            gtk_dialog_add_button(GTK_DIALOG(dialog), text, response);
        gtk_widget_set_margin_start(b, 5);
        gtk_widget_set_margin_end(b, 5);
        // GTK 3 puts the buttons at the right end; they belong under the
        // centred text.
        gtk_button_box_set_layout(GTK_BUTTON_BOX(gtk_widget_get_parent(b)),
                                  GTK_BUTTONBOX_CENTER);
    }
    g_signal_connect(dialog, "delete-event", G_CALLBACK(hide_on_delete),
                     nullptr);
    gtk_widget_show_all(content);
    return dialog;
}

void show_with_grab(GtkWidget *dialog, const char *label_key,
                    const char *text) {
    auto *label = static_cast<GtkWidget *>(
        g_object_get_data(G_OBJECT(dialog), label_key));
    gtk_label_set_text(GTK_LABEL(label), text);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_grab_add(dialog);
}

} // namespace

void init_dialog(GtkWidget *parent) {
    err_dialog = make_dialog(parent, "kuvbushu - error", "err_label",
                             {{"OK", kResponseOk}});
    gtk_window_set_default_size(GTK_WINDOW(err_dialog), 200, 100);
    g_signal_connect(err_dialog, "response", G_CALLBACK(cb_dialog_ok), nullptr);
}

void show_dialog(const char *euc) {
    show_dialog_utf8(euc_to_utf8_lossy(euc != nullptr ? euc : "").c_str());
}

void show_dialog_utf8(const char *text) {
    show_with_grab(err_dialog, "err_label", text);
}

void init_warning_dialog(GtkWidget *parent, void (*end_without_text)()) {
    end_lookup = end_without_text;
    warning_dialog =
        make_dialog(parent, "kuvbushu - warning", "warning_label",
                    {{"OK", kResponseOk}, {"キャンセル", kResponseCancel}});
    g_signal_connect(warning_dialog, "response",
                     G_CALLBACK(cb_warning_response), nullptr);
}

void show_warning_dialog(const char *text) {
    show_with_grab(warning_dialog, "warning_label", text);
}

} // namespace kuv::bushu
