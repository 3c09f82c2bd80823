#include "envutil/pages/page.h"

#include "envutil/core/record.h"
#include "envutil/ui/marker.h"

namespace {

constexpr const char *kContentsKey = "kuv-page-contents";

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
    build_frame(static_cast<EnvUtilRecord *>(record), page);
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
