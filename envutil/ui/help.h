#pragma once

// The online help as the utility calls it: loaded once at start-up, opened
// at a topic key by the Help button of the main window and of every page
// dialog.
//
// The help viewer is not built yet. Until it is, loading only remembers the
// file and opening says on standard error which topic was asked for; the
// viewer's module replaces the two bodies in help.cpp with help_file_load
// and kuv_onlinehelp_open.

// name: "kuvenvutil.hlp" or "kuvsysenv_client.hlp". 0, or -1 when it
// cannot be loaded.
int envutil_help_load(const char *name);

// Opens the help at topic (for example "ENVUTIL_KANKYO"). 0, or -1 when
// there is no help to show.
int envutil_help_open(const char *topic);
