#pragma once

// Start-up of kuvenvutil / kuvsysenv_client.

namespace kuv::env {

struct EnvUtilRecord;

// The value of --display, or nullptr for the default display.
extern const char *display_string;

// The whole program: returns the exit status (or ends the process itself).
int envutil_main(int argc, char **argv);

// The pieces of start-up, for envutil_main and for tests.

// From here on, running out of memory ends the program with
// "kuvenvutil: out of memory" on standard error and status 1, unless the
// allocation is one whose failure the caller answers (kuv::new_or_null).
void envutil_install_new_handler();

// Scans the command line. 0 to go on; otherwise the exit status, after the
// banner (-v) or the usage text has been printed.
int envutil_scan_args(int argc, char **argv);

// Sets XMODIFIERS for the program's own entries, checking on a display
// connection of its own whether orbim runs, and keeps the toolkit's XIM
// module away from that server (kuv::gtk::keep_toolkit_im_off_xim).
void envutil_set_xmodifiers();

// XMODIFIERS as above, then the toolkit on the display, with the theme and
// font set-up the program makes before its window. False when the display
// cannot be opened.
bool envutil_start_toolkit(int *argc, char ***argv);

// 1 when argv0 names kuvsysenv_client (system mode), else 0.
int envutil_mode_of(const char *argv0);

// Allocates and prepares the main record, builds the window, its pages and
// the button row, reads the settings files and clears the change state;
// nullptr (after the message) when the record cannot be allocated. The
// window is shown; the caller runs the main loop, in which the pages not
// made yet are made once the window has been drawn.
EnvUtilRecord *envutil_create_window();

} // namespace kuv::env
