#include "common/gtk/modal.h"

#include "common/gtk/gobj.h"

namespace kuv::gtk {

namespace {

// The loops run by run_nested_loop and the message windows, innermost last.
std::vector<GMainLoop *> loops;

void run(GMainLoop *loop) {
    loops.push_back(loop);
    g_main_loop_run(loop);
    loops.pop_back();
}

GtkWidget *box_frame(const MessageWindowSpec &spec, MessageWindow &w) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (spec.dialog_hint) {
        gtk_window_set_type_hint(GTK_WINDOW(window),
                                 GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ALWAYS);

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    w.label = gtk_label_new(spec.text);
    gtk_box_pack_start(GTK_BOX(vbox), w.label, TRUE, TRUE, 10);
    if (spec.detail != nullptr && *spec.detail != '\0') {
        GtkWidget *more = gtk_label_new(nullptr);
        GStr markup(g_markup_printf_escaped("<small>%s</small>", spec.detail));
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
    for (const MessageWindowSpec::Button &b : spec.buttons) {
        GtkWidget *button = gtk_button_new_with_label(b.label);
        gtk_container_set_border_width(GTK_CONTAINER(button), 5);
        gtk_container_add(GTK_CONTAINER(bbox), button);
        w.buttons.push_back(button);
    }
    return window;
}

GtkWidget *dialog_frame(const MessageWindowSpec &spec, MessageWindow &w) {
    GtkWidget *dialog = gtk_dialog_new();
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    if (spec.parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog),
                                     GTK_WINDOW(spec.parent));
    }
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 5);
    w.label = gtk_label_new(spec.text);
    gtk_box_pack_start(GTK_BOX(content), w.label, TRUE, TRUE, 5);
    for (const MessageWindowSpec::Button &b : spec.buttons) {
        GtkWidget *button =
            gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.response);
        gtk_widget_set_margin_start(button, 5);
        gtk_widget_set_margin_end(button, 5);
        // GTK 3 puts the buttons at the right end; they belong under the
        // centred text.
        gtk_button_box_set_layout(GTK_BUTTON_BOX(gtk_widget_get_parent(button)),
                                  GTK_BUTTONBOX_CENTER);
        w.buttons.push_back(button);
    }
    gtk_widget_show_all(content);
    return dialog;
}

} // namespace

void run_nested_loop() {
    MainLoop loop(g_main_loop_new(nullptr, FALSE));
    run(loop.get());
}

void quit_innermost_loop() {
    if (!loops.empty()) {
        g_main_loop_quit(loops.back());
    }
}

MessageWindow message_window_new(const MessageWindowSpec &spec) {
    MessageWindow w;
    w.window = spec.frame == MessageFrame::box ? box_frame(spec, w)
                                               : dialog_frame(spec, w);
    gtk_window_set_title(GTK_WINDOW(w.window), spec.title);
    if (!w.buttons.empty()) {
        // The button, not a detail, which would show all selected.
        gtk_window_set_focus(GTK_WINDOW(w.window), w.buttons.front());
    }
    return w;
}

void run_message_window(const MessageWindow &w) {
    GtkWidget *window = w.window;
    // A close by the window manager may destroy the window through GTK;
    // keep track so that it is destroyed exactly once.
    g_object_add_weak_pointer(G_OBJECT(window),
                              reinterpret_cast<gpointer *>(&window));
    MainLoop loop(g_main_loop_new(nullptr, FALSE));
    // Each button quits this window's own loop: a second click cannot end
    // an outer one.
    for (GtkWidget *b : w.buttons) {
        g_signal_connect_swapped(b, "clicked", G_CALLBACK(g_main_loop_quit),
                                 loop.get());
    }
    gtk_widget_show_all(window);
    gtk_grab_add(window);
    run(loop.get());
    if (window != nullptr) {
        gtk_grab_remove(window);
        g_object_remove_weak_pointer(G_OBJECT(window),
                                     reinterpret_cast<gpointer *>(&window));
        gtk_widget_destroy(window);
    }
}

} // namespace kuv::gtk
