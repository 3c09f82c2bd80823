#include "tests/common/gtk/xim_support.h"

#include <gdk/gdkx.h>

#include "common/gtk/gtkkuventry.h"
#include "tests/common/gtk/entry_support.h"

namespace entrytest {

ImWindow::ImWindow(bool status, int status_height) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, -1);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_container_add(GTK_CONTAINER(window), box);
    entry = gtk_kuventry_new_with_max_length(128);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    if (status) {
        label = gtk_label_new("");
        gtk_widget_set_size_request(label, -1, status_height);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        gtk_widget_realize(window);
        gtk_kuventry_change_stat_area(GTK_KUVENTRY(entry), label);
    }
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    wait_for([&] { return gtk_widget_get_mapped(window); });
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    wait_for([&] { return gtk_widget_has_focus(entry); });
}

ImWindow::~ImWindow() {
    gtk_widget_destroy(window);
    drain();
}

std::string ImWindow::text() const {
    return gtk_entry_get_text(GTK_ENTRY(entry));
}

GdkRectangle ImWindow::in_toplevel(GtkWidget *w) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &x,
                                     &y);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    return {x, y, a.width, a.height};
}

unsigned long xid_of(GtkWidget *w) {
    return GDK_WINDOW_XID(gtk_widget_get_window(w));
}

std::unique_ptr<orbimtest::Standin> start_orbim(std::vector<std::string> args) {
    auto orbim = std::make_unique<orbimtest::Standin>(std::move(args));
    orbim->set_pump([] { drain(); });
    // Its XIM server comes up after the rest.
    await(*orbim, "xim_ready");
    return orbim;
}

const orbimtest::Event *
await(orbimtest::Standin &orbim, std::string_view ev, size_t from,
      const std::function<bool(const orbimtest::Event &)> &pred, int ms) {
    const orbimtest::Event *found = nullptr;
    wait_for(
        [&] {
            orbim.poll_output();
            const auto &all = orbim.events();
            for (size_t i = from; i < all.size(); ++i) {
                if (all[i].ev() == ev && (!pred || pred(all[i]))) {
                    found = &all[i];
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

std::vector<orbimtest::Event> attrs(const orbimtest::Standin &orbim,
                                    std::string_view list,
                                    std::string_view name, size_t from) {
    std::vector<orbimtest::Event> out;
    const auto &all = orbim.events();
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].ev() == "xim_attr" && all[i].s("list") == list &&
            all[i].s("name") == name) {
            out.push_back(all[i]);
        }
    }
    return out;
}

} // namespace entrytest
