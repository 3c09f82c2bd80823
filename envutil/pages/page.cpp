#include "envutil/pages/page.h"

#include "envutil/ui/marker.h"

namespace kuv::env {

namespace {

PageFrame *page_of(EnvUtilWindow &w, GtkWidget *frame) {
    for (PageFrame &p : w.pages) {
        if (p.frame == frame) {
            return &p;
        }
    }
    return nullptr;
}

void build_frame(EnvUtilRecord *r, PageFrame &p) {
    PageContents contents = p.contents;
    if (contents == nullptr) {
        return;
    }
    p.contents = nullptr;
    ChangeMarkerHold hold;
    contents(r, p.frame);
    gtk_widget_show_all(p.frame);
}

void on_switch_page(GtkNotebook *, GtkWidget *page, guint, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    PageFrame *p = page_of(main_window(r), page);
    if (p == nullptr) {
        return;
    }
    if (p->show_later) {
        p->show_later = false;
        gtk_widget_show(gtk_bin_get_child(GTK_BIN(page)));
        return;
    }
    build_frame(r, *p);
}

PageFrame *next_unbuilt(EnvUtilWindow &w) {
    for (PageFrame &p : w.pages) {
        if (p.contents != nullptr) {
            return &p;
        }
    }
    return nullptr;
}

// One page a call, while the loop has nothing else to do; the frames after
// it work out the page's styles, sizes and layout, so that showing it later
// is only drawing it. A page that needs a larger window would grow it now,
// unasked, under a pointer that may be on its way to a button: its contents
// wait, hidden, for the page to be shown, and the window grows then, as it
// does for a page made at that moment.
gboolean build_one_later(gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    EnvUtilWindow &w = main_window(r);
    PageFrame *p = next_unbuilt(w);
    if (p == nullptr) {
        w.later_source = 0;
        w.later_done = true;
        return G_SOURCE_REMOVE;
    }
    GtkWidget *frame = p->frame;
    build_frame(r, *p);
    GtkNotebook *nb = GTK_NOTEBOOK(w.notebook);
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(frame));
    if (child != nullptr &&
        frame !=
            gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb))) {
        GtkRequisition natural;
        gtk_widget_get_preferred_size(w.window, nullptr, &natural);
        GtkAllocation now;
        gtk_widget_get_allocation(w.window, &now);
        if (natural.width > now.width || natural.height > now.height) {
            gtk_widget_hide(child);
            p->show_later = true;
        }
    }
    return G_SOURCE_CONTINUE;
}

void stop_later(GtkWidget *, gpointer record) {
    EnvUtilWindow &w = main_window(static_cast<EnvUtilRecord *>(record));
    if (w.later_source != 0) {
        g_source_remove(w.later_source);
        w.later_source = 0;
    }
}

gboolean start_later(GtkWidget *window, cairo_t *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    EnvUtilWindow &w = main_window(r);
    g_signal_handler_disconnect(window, w.first_draw);
    w.first_draw = 0;
    w.later_source =
        g_idle_add_full(G_PRIORITY_LOW, build_one_later, r, nullptr);
    g_signal_connect(w.notebook, "destroy", G_CALLBACK(stop_later), r);
    return FALSE;
}

} // namespace

GtkWidget *envutil_add_page(EnvUtilRecord *r, const char *tab_label,
                            PageContents contents, PageBuild when) {
    EnvUtilWindow &w = main_window(r);
    GtkNotebook *nb = GTK_NOTEBOOK(w.notebook);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
    // The notebook skips hidden pages: a page made visible later by its own
    // build would take the front from the first one.
    gtk_widget_show(frame);
    bool later = contents != nullptr && when == PageBuild::when_shown;
    if (later && !w.switch_connected) {
        g_signal_connect(nb, "switch-page", G_CALLBACK(on_switch_page), r);
        w.switch_connected = true;
    }
    gtk_notebook_append_page(nb, frame, gtk_label_new(tab_label));
    w.pages.push_back({frame, later ? contents : nullptr, false});
    if (contents != nullptr && when == PageBuild::now) {
        contents(r, frame);
    } else if (gtk_notebook_get_current_page(nb) ==
               gtk_notebook_page_num(nb, frame)) {
        // The first page is in front before anyone switches to it.
        build_frame(r, w.pages.back());
    }
    return frame;
}

void envutil_build_page(EnvUtilRecord *r, int page) {
    EnvUtilWindow &w = main_window(r);
    GtkWidget *frame =
        gtk_notebook_get_nth_page(GTK_NOTEBOOK(w.notebook), page);
    if (PageFrame *p = frame != nullptr ? page_of(w, frame) : nullptr) {
        build_frame(r, *p);
    }
}

void envutil_build_pages_later(EnvUtilRecord *r) {
    EnvUtilWindow &w = main_window(r);
    w.first_draw =
        g_signal_connect_after(w.window, "draw", G_CALLBACK(start_later), r);
}

bool envutil_pages_built(EnvUtilRecord *r) {
    return main_window(r).later_done;
}

} // namespace kuv::env
