#include "envutil/ui/dialogs.h"

#include <string_view>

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

constexpr const char *kCancelData = "kuv-cancel";

// The window manager keeps the dialog over its parent and treats it as
// modal; GTK's own modality would also take the input grab, and the help
// viewer opened from the dialog has to stay usable beside it.
void hint_modal(GtkWidget *dialog, gpointer) {
    if (GdkWindow *w = gtk_widget_get_window(dialog)) {
        gdk_window_set_modal_hint(w, TRUE);
    }
}

// Escape is the Cancel button. Connected after the window's own handling,
// so a control that uses Escape, or a key capture that stopped the press,
// comes first.
gboolean escape_cancels(GtkWidget *dialog, GdkEventKey *event, gpointer) {
    if (event->keyval != GDK_KEY_Escape ||
        (event->state & gtk_accelerator_get_default_mod_mask()) != 0) {
        return FALSE;
    }
    auto *cancel = static_cast<GtkWidget *>(
        g_object_get_data(G_OBJECT(dialog), kCancelData));
    if (cancel != nullptr && gtk_widget_is_sensitive(cancel)) {
        gtk_button_clicked(GTK_BUTTON(cancel));
        return TRUE;
    }
    return FALSE;
}

} // namespace

void make_dialog_window(GtkWidget *dialog, GtkWidget *parent) {
    GtkWidget *top =
        parent != nullptr ? gtk_widget_get_toplevel(parent) : nullptr;
    if (top != nullptr && GTK_IS_WINDOW(top) && top != dialog) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(top));
    }
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    atk_object_set_role(gtk_widget_get_accessible(dialog), ATK_ROLE_DIALOG);
    g_signal_connect(dialog, "realize", G_CALLBACK(hint_modal), nullptr);
    g_signal_connect_after(dialog, "key-press-event",
                           G_CALLBACK(escape_cancels), nullptr);
}

void dialog_keys(GtkWidget *dialog, GtkWidget *ok, GtkWidget *cancel) {
    if (ok != nullptr) {
        gtk_widget_set_can_default(ok, TRUE);
        gtk_window_set_default(GTK_WINDOW(dialog), ok);
    }
    g_object_set_data(G_OBJECT(dialog), kCancelData, cancel);
}

namespace {

// The window a message is about: the innermost dialog that is open, else
// the main window. Both are the visible, sensitive windows that are not
// the help viewer, which is neither a dialog nor transient.
GtkWindow *message_parent(GtkWidget *message) {
    GtkWindow *plain = nullptr;
    GtkWindow *dialog = nullptr;
    GList *all = gtk_window_list_toplevels();
    for (GList *l = all; l != nullptr; l = l->next) {
        auto *w = static_cast<GtkWindow *>(l->data);
        if (GTK_WIDGET(w) == message ||
            !gtk_widget_get_visible(GTK_WIDGET(w)) ||
            !gtk_widget_is_sensitive(GTK_WIDGET(w)) ||
            gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL) {
            continue;
        }
        if (gtk_window_get_transient_for(w) != nullptr) {
            dialog = w;
        } else if (plain == nullptr ||
                   std::string_view(gtk_window_get_title(w) != nullptr
                                        ? gtk_window_get_title(w)
                                        : "") != "OnLine Help") {
            plain = w;
        }
    }
    g_list_free(all);
    return dialog != nullptr ? dialog : plain;
}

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
    make_dialog_window(w.window, GTK_WIDGET(message_parent(w.window)));
    // Its one button is both its OK and its close.
    dialog_keys(w.window, nullptr, w.buttons.front());
    kuv::gtk::run_message_window(w);
}

} // namespace

void envutil_message_dialog_utf8(const char *text) {
    message_dialog(text, nullptr);
}

void envutil_message_dialog_detail(const char *text, const char *detail) {
    // Both converted strings are temporaries that live until this statement ends, hence for as
    // long as the dialog is open.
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
