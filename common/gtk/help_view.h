#pragma once

// The online help of both programs: one help file loaded at start-up, and a
// viewer window that the Help buttons open at a topic. The viewer shows the
// topic's text alone, or beside the contents (every topic's name) when "目次"
// is on. It is built at the first successful open and only hidden afterwards.

#include <memory>

#include <gtk/gtk.h>

#include "common/base/help_file.h"

namespace kuv::gtk {

// The viewer's widgets, all nullptr until it is built.
struct HelpWidgets {
    GtkWidget *help_window = nullptr;
    GtkWidget *help_text = nullptr;
    GtkWidget *title_label = nullptr;
    GtkWidget *topic_entry = nullptr;
    GtkWidget *text_scroller = nullptr;
    GtkWidget *list_scroller = nullptr; // contents layout only
    GtkWidget *paned = nullptr;         // contents layout only
    GtkWidget *topic_list = nullptr;    // contents layout only
    GtkWidget *vbox = nullptr;
    GtkWidget *button_box = nullptr;
    GtkWidget *contents_toggle = nullptr;
    GtkWidget *close_button = nullptr;
};

// The help state of the program (one help file each). helpdata.title is the
// title shown at the top of the viewer.
extern HelpFile helpdata;                // no topics until a load succeeded
extern const HelpTopic *cur_hp;          // the topic shown
extern int sel_row;                      // cur_hp's position in the list
extern std::unique_ptr<HelpWidgets> hwp; // made by the load

// Loads "<library tree>/man/<name>": 0 on success; -1 otherwise, after
// telling the user in the help error window unless the table of failures
// says nothing is shown. The program goes on without help then.
int help_file_load(const char *name);

// Shows the topic whose key is key (the first one in file order): 0, or -1
// when no help is loaded or there is no such topic (the latter is said).
int kuv_onlinehelp_open(const char *key);

} // namespace kuv::gtk
