#include "envutil/shell/orbim_filter.h"

#include <X11/Xlib.h>

#include "envutil/core/settings.h"
#include "envutil/pages/table.h"
#include "envutil/ui/window.h"

namespace kuv::env {

void envutil_after_orbim_message(EnvUtilRecord *r, const OrbimMessage &m) {
    if (!m.handled) {
        return;
    }
    show_pages(r, m.fill);
    EnvUtilWindow &w = main_window(r);
    if (m.front >= 0) {
        if (w.window) {
            gtk_widget_show_all(w.window);
        }
        // After the show: a notebook does not switch to a page still hidden.
        if (w.notebook) {
            gtk_notebook_set_current_page(GTK_NOTEBOOK(w.notebook), m.front);
        }
        if (w.window) {
            gtk_window_present(GTK_WINDOW(w.window));
        }
    }
    if (w.apply_button) {
        gtk_widget_set_sensitive(w.apply_button, FALSE);
    }
    save_file_flag = 0;
}

GdkFilterReturn ClientMessageProc(GdkXEvent *xevent, GdkEvent *,
                                  gpointer data) {
    auto *ev = static_cast<XEvent *>(xevent);
    if (!is_orbim_message(ev)) {
        return GDK_FILTER_CONTINUE;
    }
    auto *r = static_cast<EnvUtilRecord *>(data);
    envutil_after_orbim_message(r, DoClientMessage(r, ev));
    return GDK_FILTER_REMOVE;
}

} // namespace kuv::env
