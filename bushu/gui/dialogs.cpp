/*
 * Builds two hidden message windows and shows them on demand with a GTK grab, which keeps input
 * from the application's other widgets. The buttons and the close box all go through release(), so
 * the grab and the visibility end together. Each init function must run before its show function,
 * which looks up the label stored on the window.
 */
#include "bushu/gui/dialogs.h"

#include <initializer_list>

#include "common/base/euc_utf8.h"
#include "common/gtk/modal.h"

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

// TRUE stops the default handling, which would destroy a window that later shows reuse.
gboolean hide_on_delete(GtkWidget *dialog, GdkEvent *, gpointer) {
    release(dialog);
    return TRUE;
}

void cb_dialog_ok(GtkDialog *dialog, int, gpointer) {
    release(GTK_WIDGET(dialog));
}

// The warning and its grab go first, so end_lookup() runs with input free again.
void cb_warning_ok() {
    release(warning_dialog);
    end_lookup();
}

void cb_warning_cancel() {
    release(warning_dialog);
}

// Any response but OK counts as a cancel, so the lookup ends only on an explicit OK.
void cb_warning_response(GtkDialog *, int response, gpointer) {
    if (response == kResponseOk) {
        cb_warning_ok();
    } else {
        cb_warning_cancel();
    }
}

// A dialog with a label (object data key) and its buttons, placed at the
// centre, over parent; closing it hides it.
GtkWidget *make_dialog(
    GtkWidget *parent, const char *title, const char *label_key,
    std::initializer_list<kuv::gtk::MessageWindowSpec::Button> buttons) {
    kuv::gtk::MessageWindow w = kuv::gtk::message_window_new({
        .frame = kuv::gtk::MessageFrame::dialog,
        .title = title,
        .buttons = buttons,
        .parent = parent,
    });
    // The key must be the one later given to show_with_grab(), which finds the label by it.
    g_object_set_data(G_OBJECT(w.window), label_key, w.label);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(hide_on_delete),
                     nullptr);
    return w.window;
}

void show_with_grab(GtkWidget *dialog, const char *label_key,
                    const char *text) {
    auto *label = static_cast<GtkWidget *>(
        g_object_get_data(G_OBJECT(dialog), label_key));
    gtk_label_set_text(GTK_LABEL(label), text);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    // GTK ignores this when the dialog already holds the grab, so showing it twice still needs
    // only one release().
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
    // Null becomes an empty text; the converted string lives until the call returns.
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
