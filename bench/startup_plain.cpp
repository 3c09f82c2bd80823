// The true yardstick of kuvenvutil's start-up: a plain GTK 3 program that
// builds the same widgets as kuvenvutil's window (bench/plain_pages.h), so
// that its time to map is that of the first page's widgets and its settled
// memory that of every page's.
#include <locale.h>

#include "bench/plain_pages.h"
#include <gtk/gtk.h>

int main(int argc, char **argv) {
    setlocale(LC_ALL, "");
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    plain::Window w = plain::make_window("KuvStartupPlain");
    g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
    return 0;
}
