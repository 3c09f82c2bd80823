#include "envutil/ui/marker.h"

#include "envutil/core/settings.h"

namespace kuv::env {

GtkWidget *tekiyou_button = nullptr;

namespace {

// The change marker is a signal handler that gets only its flag word, so
// the hold that quiets it is the process's.
int marker_hold = 0;

} // namespace

ChangeMarkerHold::ChangeMarkerHold() {
    ++marker_hold;
}

ChangeMarkerHold::~ChangeMarkerHold() {
    --marker_hold;
}

void mark_changed(GtkWidget *, gpointer flag_word) {
    if (tekiyou_button == nullptr || marker_hold > 0 || flag_word == nullptr) {
        return;
    }
    save_file_flag |= *static_cast<const int *>(flag_word);
    if (!gtk_widget_get_sensitive(tekiyou_button)) {
        gtk_widget_set_sensitive(tekiyou_button, TRUE);
    }
}

gpointer change_flag(int entry) {
    return const_cast<int *>(&change_flag_table[entry]);
}

} // namespace kuv::env
