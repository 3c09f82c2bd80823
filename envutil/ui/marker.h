#pragma once

// The change marker: which settings files have unsaved changes
// (save_file_flag) and whether Apply is sensitive.

#include <gtk/gtk.h>

namespace kuv::env {

// The Apply button, once it exists; the change marker does nothing before.
extern GtkWidget *tekiyou_button;

// "changed" of combos and "clicked" of check and radio buttons, with a
// pointer into change_flag_table as data: records the files to write and
// makes Apply sensitive. Does nothing before the Apply button exists.
void mark_changed(GtkWidget *widget, gpointer flag_word);

// The user data for mark_changed of entry (a ChangeEntry) of
// change_flag_table.
gpointer change_flag(int entry);

// While one is alive the change marker does nothing: for a page that builds
// its widgets from its model when it is first shown, which is no change.
class ChangeMarkerHold {
public:
    ChangeMarkerHold();
    ~ChangeMarkerHold();
    ChangeMarkerHold(const ChangeMarkerHold &) = delete;
    ChangeMarkerHold &operator=(const ChangeMarkerHold &) = delete;
};

} // namespace kuv::env
