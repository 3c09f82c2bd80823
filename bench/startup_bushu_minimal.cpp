// The yardstick of kuvbushu's start-up: a GTK 3 window with the widgets of
// its main window (two labelled rows with a button each, the ±1画 check, the
// candidate viewer's indicator, drawing area and scrollbar, the result row,
// the button row and the status frame), and nothing else.
#include <locale.h>

#include <initializer_list>

#include <gtk/gtk.h>

namespace {

// Builds one line of the form and adds it to vbox: the label at the left, the field taking the
// spare width, and the button, if there is one, at the right end. The box is returned so that the
// caller can add to it; what is packed from the start later lands between field and button.
GtkWidget *row(GtkWidget *vbox, const char *label, GtkWidget *field,
               const char *button) {
    GtkWidget *r = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 1);
    gtk_box_pack_start(GTK_BOX(vbox), r, FALSE, FALSE, 1);
    gtk_box_pack_start(GTK_BOX(r), gtk_label_new(label), FALSE, FALSE, 1);
    gtk_box_pack_start(GTK_BOX(r), field, field != nullptr, TRUE, 1);
    if (button != nullptr) {
        gtk_box_pack_end(GTK_BOX(r), gtk_button_new_with_label(button), FALSE,
                         FALSE, 1);
    }
    return r;
}

} // namespace

int main(int argc, char **argv) {
    setlocale(LC_ALL, "");
    // Has to come before gtk_init, which opens the display. startup_bench waits for a MapNotify on
    // the X root window, which a window on another backend would not cause.
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "KuvBushuMinimal");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_container_add(GTK_CONTAINER(frame), gtk_label_new("　　　"));
    // Packed from the end, so it stays at the bottom although the rows added after it are packed
    // from the start.
    gtk_box_pack_end(GTK_BOX(vbox), frame, FALSE, FALSE, 1);
    row(vbox, "部首名：", gtk_entry_new(), " 部首一覧 ");
    GtkWidget *counts =
        row(vbox, "総画数：", gtk_spin_button_new_with_range(0, 30, 1),
            " 　検索　 ");
    gtk_box_pack_start(GTK_BOX(counts), gtk_check_button_new_with_label("±1画"),
                       FALSE, FALSE, 1);
    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 1);
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new("             0/0"), FALSE,
                       FALSE, 1);
    GtkWidget *grid = gtk_grid_new();
    GtkWidget *canvas = gtk_drawing_area_new();
    // 300 by 200 is the least size; the expand flags give the canvas the room the grid gains,
    // while the scrollbar keeps its own width.
    gtk_widget_set_size_request(canvas, 300, 200);
    gtk_widget_set_hexpand(canvas, TRUE);
    gtk_widget_set_vexpand(canvas, TRUE);
    gtk_grid_attach(GTK_GRID(grid), canvas, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid),
                    gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr), 1, 0,
                    1, 1);
    // The one child of vbox packed to expand, so extra window height goes to the canvas.
    gtk_box_pack_start(GTK_BOX(vbox), grid, TRUE, TRUE, 1);
    row(vbox, "結　果：", gtk_entry_new(), nullptr);
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 1);
    for (const char *label : {"入力", "キャンセル", "へルプ"}) {
        gtk_container_add(GTK_CONTAINER(bbox),
                          gtk_button_new_with_label(label));
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
