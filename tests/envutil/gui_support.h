#pragma once

// Shared by the in-process GTK tests of the window shell.

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace kuvgui {

// Runs pending GTK work.
void drain();

// The shown toplevel with this title, or nullptr.
GtkWidget *toplevel_titled(const char *title);

// Every descendant of widget, depth first.
std::vector<GtkWidget *> descendants(GtkWidget *widget);

// The first button below widget whose label is text.
GtkWidget *button_labelled(GtkWidget *widget, const char *text);

// Makes the row labelled label the active one of combo; a test failure when
// there is none.
void choose(GtkWidget *combo, const char *label);

// Puts the shipped kuvenvrc, feprc and orbimrc (data/) where the settings
// search looks for the installed defaults (the directory buffers must be set).
void install_default_settings();

// Calls fn from the main loop with the toplevel titled title as soon as it
// is shown (once); a test failure when none is within 5 s.
void when_shown(const char *title, std::function<void(GtkWidget *)> fn);

// Calls fn from the main loop after ms milliseconds (once).
void later(unsigned ms, std::function<void()> fn);

} // namespace kuvgui
