#include "envutil/pages/page.h"

#include "envutil/core/record.h"
#include "envutil/ui/marker.h"

namespace kuv::env {

namespace {

constexpr const char *kContentsKey = "kuv-page-contents";
// On a page made in the background: its contents are hidden until it is
// shown.
constexpr const char *kShowLaterKey = "kuv-page-show-later";
// On the notebook: the source that makes the pages in the background.
constexpr const char *kLaterSourceKey = "kuv-page-later";
constexpr const char *kLaterDoneKey = "kuv-page-later-done";

void build_frame(EnvUtilRecord *r, GtkWidget *frame) {
    auto contents = reinterpret_cast<PageContents>(
        g_object_get_data(G_OBJECT(frame), kContentsKey));
    if (contents == nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(frame), kContentsKey, nullptr);
    ChangeMarkerHold hold;
    contents(r, frame);
    gtk_widget_show_all(frame);
}

void on_switch_page(GtkNotebook *, GtkWidget *page, guint, gpointer record) {
    if (g_object_get_data(G_OBJECT(page), kShowLaterKey) != nullptr) {
        g_object_set_data(G_OBJECT(page), kShowLaterKey, nullptr);
        gtk_widget_show(gtk_bin_get_child(GTK_BIN(page)));
        return;
    }
    build_frame(static_cast<EnvUtilRecord *>(record), page);
}

GtkWidget *next_unbuilt(GtkNotebook *nb) {
    for (int i = 0, n = gtk_notebook_get_n_pages(nb); i < n; ++i) {
        GtkWidget *frame = gtk_notebook_get_nth_page(nb, i);
        if (g_object_get_data(G_OBJECT(frame), kContentsKey) != nullptr) {
            return frame;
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
    GtkNotebook *nb = GTK_NOTEBOOK(r->notebook);
    GtkWidget *frame = next_unbuilt(nb);
    if (frame == nullptr) {
        g_object_set_data(G_OBJECT(nb), kLaterSourceKey, nullptr);
        g_object_set_data(G_OBJECT(nb), kLaterDoneKey, GINT_TO_POINTER(1));
        return G_SOURCE_REMOVE;
    }
    build_frame(r, frame);
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(frame));
    if (child != nullptr &&
        frame !=
            gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb))) {
        GtkRequisition natural;
        gtk_widget_get_preferred_size(r->window, nullptr, &natural);
        GtkAllocation now;
        gtk_widget_get_allocation(r->window, &now);
        if (natural.width > now.width || natural.height > now.height) {
            gtk_widget_hide(child);
            g_object_set_data(G_OBJECT(frame), kShowLaterKey,
                              GINT_TO_POINTER(1));
        }
    }
    return G_SOURCE_CONTINUE;
}

void stop_later(GtkWidget *notebook, gpointer) {
    guint id = GPOINTER_TO_UINT(
        g_object_get_data(G_OBJECT(notebook), kLaterSourceKey));
    if (id != 0) {
        g_source_remove(id);
        g_object_set_data(G_OBJECT(notebook), kLaterSourceKey, nullptr);
    }
}

gboolean start_later(GtkWidget *window, cairo_t *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    g_signal_handlers_disconnect_by_func(
        window, reinterpret_cast<gpointer>(start_later), record);
    guint id = g_idle_add_full(G_PRIORITY_LOW, build_one_later, r, nullptr);
    g_object_set_data(G_OBJECT(r->notebook), kLaterSourceKey,
                      GUINT_TO_POINTER(id));
    g_signal_connect(r->notebook, "destroy", G_CALLBACK(stop_later), nullptr);
    return FALSE;
}

} // namespace

GtkWidget *envutil_add_page(EnvUtilRecord *r, const char *tab_label,
                            PageContents contents, PageBuild when) {
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
    // The notebook skips hidden pages: a page made visible later by its own
    // build would take the front from the first one.
    gtk_widget_show(frame);
    if (contents != nullptr && when == PageBuild::when_shown) {
        if (g_object_get_data(G_OBJECT(r->notebook), kContentsKey) == nullptr) {
            g_signal_connect(r->notebook, "switch-page",
                             G_CALLBACK(on_switch_page), r);
            g_object_set_data(G_OBJECT(r->notebook), kContentsKey,
                              GINT_TO_POINTER(1));
        }
        g_object_set_data(G_OBJECT(frame), kContentsKey,
                          reinterpret_cast<gpointer>(contents));
    }
    gtk_notebook_append_page(GTK_NOTEBOOK(r->notebook), frame,
                             gtk_label_new(tab_label));
    if (contents != nullptr && when == PageBuild::now) {
        contents(r, frame);
    } else if (gtk_notebook_get_current_page(GTK_NOTEBOOK(r->notebook)) ==
               gtk_notebook_page_num(GTK_NOTEBOOK(r->notebook), frame)) {
        // The first page is in front before anyone switches to it.
        build_frame(r, frame);
    }
    return frame;
}

void envutil_build_page(EnvUtilRecord *r, int page) {
    GtkWidget *frame =
        gtk_notebook_get_nth_page(GTK_NOTEBOOK(r->notebook), page);
    if (frame != nullptr) {
        build_frame(r, frame);
    }
}

void envutil_build_pages_later(EnvUtilRecord *r) {
    g_signal_connect_after(r->window, "draw", G_CALLBACK(start_later), r);
}

bool envutil_pages_built(EnvUtilRecord *r) {
    return g_object_get_data(G_OBJECT(r->notebook), kLaterDoneKey) != nullptr;
}

} // namespace kuv::env
