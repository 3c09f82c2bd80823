#include "envutil/ui/dialogs.h"

#include <string>
#include <vector>

#include "common/base/euc_utf8.h"
#include "common/base/handle.h"
#include "common/gtk/help_view.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

// The loops run by envutil_run_loop, innermost last.
std::vector<GMainLoop *> loops;

} // namespace

using MainLoop = kuv::Handle<GMainLoop, g_main_loop_unref>;

void envutil_run_loop() {
    MainLoop loop(g_main_loop_new(nullptr, FALSE));
    loops.push_back(loop.get());
    g_main_loop_run(loop.get());
    loops.pop_back();
}

void envutil_quit_innermost_loop() {
    if (!loops.empty()) {
        g_main_loop_quit(loops.back());
    }
}

gboolean envutil_delete_event(GtkWidget *widget, GdkEvent *, gpointer) {
    if (!gtk_widget_is_sensitive(widget)) {
        return TRUE;
    }
    envutil_quit_innermost_loop();
    return FALSE;
}

namespace {

void message_dialog(const char *text, const char *detail) {
    GtkWidget *dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ALWAYS);
    gtk_window_set_title(GTK_WINDOW(dialog), "Message");
    g_signal_connect(dialog, "delete-event", G_CALLBACK(envutil_delete_event),
                     nullptr);
    // Closing by the window manager destroys the window through GTK; keep
    // track so that it is destroyed exactly once.
    g_object_add_weak_pointer(G_OBJECT(dialog),
                              reinterpret_cast<gpointer *>(&dialog));

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget *label = gtk_label_new(text);
    gtk_box_pack_start(GTK_BOX(vbox), label, TRUE, TRUE, 10);
    if (detail != nullptr && *detail != '\0') {
        GtkWidget *more = gtk_label_new(nullptr);
        kuv::Handle<gchar, g_free> markup(
            g_markup_printf_escaped("<small>%s</small>", detail));
        gtk_label_set_markup(GTK_LABEL(more), markup.get());
        gtk_label_set_selectable(GTK_LABEL(more), TRUE);
        gtk_label_set_line_wrap(GTK_LABEL(more), TRUE);
        // Wide enough for a settings file's path and its reason on one line;
        // kept off the window's edges like the text above.
        gtk_label_set_max_width_chars(GTK_LABEL(more), 80);
        gtk_widget_set_margin_start(more, 10);
        gtk_widget_set_margin_end(more, 10);
        gtk_box_pack_start(GTK_BOX(vbox), more, FALSE, FALSE, 5);
    }
    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_SPREAD);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
    GtkWidget *ok = make_button("ＯＫ", 5);
    gtk_container_add(GTK_CONTAINER(bbox), ok);

    MainLoop loop(g_main_loop_new(nullptr, FALSE));
    loops.push_back(loop.get());
    // Quits this dialog's own loop: a second click cannot end an outer one.
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(g_main_loop_quit),
                             loop.get());

    // The button, not the detail, which would show all selected.
    gtk_window_set_focus(GTK_WINDOW(dialog), ok);
    gtk_widget_show_all(dialog);
    gtk_grab_add(dialog);
    g_main_loop_run(loop.get());
    loops.pop_back();
    if (dialog != nullptr) {
        gtk_grab_remove(dialog);
        g_object_remove_weak_pointer(G_OBJECT(dialog),
                                     reinterpret_cast<gpointer *>(&dialog));
        gtk_widget_destroy(dialog);
    }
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
    envutil_quit_innermost_loop();
}

} // namespace kuv::env
