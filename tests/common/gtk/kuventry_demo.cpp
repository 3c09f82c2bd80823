// kuventry-demo: a window with a GtkKuvEntry and a status label attached as
// its status area, for trying the entry with an input-method server (the
// orbim stand-in: scripts/demo-entry). XMODIFIERS names the server. Prints
// the entry's text in EUC-JP, as hexadecimal bytes, when the window closes
// or on SIGTERM.
#include <cstdio>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "common/gtk/gtkkuventry.h"

namespace {

GtkWidget *g_entry;

gboolean done(gpointer) {
    std::printf("text (EUC-JP):");
    for (const char *p = gtk_kuventry_get_text(GTK_KUVENTRY(g_entry)); *p;
         ++p) {
        std::printf(" %02x", static_cast<unsigned char>(*p));
    }
    std::printf("\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "GtkKuvEntry");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, -1);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_box_pack_start(GTK_BOX(box),
                       gtk_label_new("読み (Ctrl+Space: かな/英数)"), FALSE,
                       FALSE, 0);
    g_entry = gtk_kuventry_new_with_max_length(128);
    gtk_box_pack_start(GTK_BOX(box), g_entry, FALSE, FALSE, 0);
    GtkWidget *status = gtk_label_new("");
    gtk_widget_set_size_request(status, -1, 24);
    gtk_box_pack_start(GTK_BOX(box), status, FALSE, FALSE, 0);
    gtk_widget_realize(window);
    gtk_kuventry_change_stat_area(GTK_KUVENTRY(g_entry), status);
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget *, GdkEvent *, gpointer) {
                         return done(nullptr);
                     }),
                     nullptr);
    g_unix_signal_add(SIGTERM, done, nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(g_entry);
    gtk_main();
    return 0;
}
