// The yardstick of the start-up benchmark: a GTK 3 window with the same
// notebook (seven empty pages under the same tabs) and button row as
// kuvenvutil, and nothing else.
#include <locale.h>

#include <initializer_list>

#include <gtk/gtk.h>

int main(int argc, char **argv) {
    setlocale(LC_ALL, "");
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // startup_bench finds the window by comparing its title with the TITLE it was given, exactly
    // unless that begins with an asterisk.
    gtk_window_set_title(GTK_WINDOW(window), "KuvStartupMinimal");
    // With resizing off, the window takes the size its contents ask for.
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    GtkWidget *notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(vbox), notebook, FALSE, FALSE, 0);
    for (const char *tab :
         {"変換", "入力／表示", "学習", "キー", "ローマ字", "辞書", "環境"}) {
        // The page has no content of its own; the border of 10 pixels set below keeps it from
        // shrinking to nothing.
        GtkWidget *frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
        gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), frame,
                                 gtk_label_new(tab));
    }
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    // Edge layout puts the first and last buttons at the ends of the row and spreads the others
    // between them.
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_EDGE);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
    for (const char *label : {"ＯＫ", "キャンセル", "適用", "ヘルプ"}) {
        gtk_container_add(GTK_CONTAINER(bbox),
                          gtk_button_new_with_label(label));
    }
    // The window is mapped only after the whole tree is built, so the time to mapped includes
    // making the widgets.
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
