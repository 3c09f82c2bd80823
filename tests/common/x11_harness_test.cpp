// Proves the X harness: a real GTK window on the fixture's Xvfb, mapped, with a
// property written and read back through the toolkit's own X connection.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

TEST(X11Harness, MappedGtkWindowKeepsAProperty) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "ハーネス");
    gtk_widget_show_all(win);
    while (!gtk_widget_get_mapped(win)) {
        gtk_main_iteration();
    }

    Display *dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(win));
    Atom prop = XInternAtom(dpy, "_KUV_HARNESS", False);
    const unsigned char value[] = "\xa4\xa2"; // EUC-JP あ
    XChangeProperty(dpy, xid, prop, XA_STRING, 8, PropModeReplace, value, 2);
    XSync(dpy, False);

    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, xid, prop, 0, 16, True, XA_STRING, &type,
                                 &format, &n, &after, &data),
              Success);
    EXPECT_EQ(type, XA_STRING);
    EXPECT_EQ(format, 8);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(data[0], 0xa4);
    EXPECT_EQ(data[1], 0xa2);
    XFree(data);

    XWindowAttributes attr;
    XGetWindowAttributes(dpy, xid, &attr);
    EXPECT_EQ(attr.map_state, IsViewable);
    gtk_widget_destroy(win);
}
