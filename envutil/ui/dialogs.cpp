#include "envutil/ui/dialogs.h"

#include "common/base/euc_utf8.h"
#include "common/gtk/help_view.h"
#include "common/gtk/modal.h"

namespace kuv::env {

gboolean envutil_delete_event(GtkWidget *widget, GdkEvent *, gpointer) {
    if (!gtk_widget_is_sensitive(widget)) {
        return TRUE;
    }
    kuv::gtk::quit_innermost_loop();
    return FALSE;
}

namespace {

void message_dialog(const char *text, const char *detail) {
    kuv::gtk::MessageWindow w = kuv::gtk::message_window_new({
        .title = "Message",
        .text = text,
        .buttons = {{"ＯＫ"}},
        .dialog_hint = true,
        .detail = detail,
    });
    g_signal_connect(w.window, "delete-event", G_CALLBACK(envutil_delete_event),
                     nullptr);
    kuv::gtk::run_message_window(w);
}

} // namespace

void envutil_message_dialog_utf8(const char *text) {
    message_dialog(text, nullptr);
}

void envutil_message_dialog_detail(const char *text, const char *detail) {
    message_dialog(euc_to_utf8_lossy(text != nullptr ? text : "").c_str(),
                   euc_to_utf8_lossy(detail != nullptr ? detail : "").c_str());
}

void envutil_message_dialog(const char *text) {
    envutil_message_dialog_utf8(
        euc_to_utf8_lossy(text != nullptr ? text : "").c_str());
}

void PrintError(const char *text) {
    envutil_message_dialog(text);
}

void dialog_help_clicked(GtkWidget *, gpointer topic) {
    if (topic != nullptr) {
        gtk::kuv_onlinehelp_open(static_cast<const char *>(topic));
    }
}

void dialog_close_clicked(GtkWidget *, gpointer dialog) {
    if (dialog != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
    kuv::gtk::quit_innermost_loop();
}

} // namespace kuv::env
