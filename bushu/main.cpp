// kuvbushu: the radical lookup tool that orbim starts for radical input.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "bushu/args.h"
#include "bushu/lookup.h"
#include "bushu/memory.h"
#include "bushu/orbim.h"
#include "bushu/windows.h"
#include "common/banner.h"
#include "common/gtkstart.h"
#include "common/helpview.h"
#include "common/orbim_check.h"
#include "common/ximlink.h"

namespace {

constexpr int kMajor = 1;
constexpr int kMinor = 1;

bool orbim_runs() {
    Display *own = XOpenDisplay(display_name);
    bool runs = orbim_running_check(own) == 0;
    // The toolkit opens its own connection; this one was only for the check.
    if (own != nullptr) {
        XCloseDisplay(own);
    }
    return runs;
}

} // namespace

int main(int argc, char **argv) {
    install_malloc_error();
    switch (bushu_scan_args(argc, argv)) {
    case ArgsResult::Version:
        kuv_version_print(1, argv[0], kMajor, kMinor);
        return 0;
    case ArgsResult::OptionError:
        fputs("option error\n", stderr);
        return 1;
    case ArgsResult::Run:
        break;
    }
    if (!orbim_runs()) {
        refuse_to_start();
    }

    // The entries' input method is orbim's.
    setenv("XMODIFIERS", "@im=_ORBIM", 1);
    kuv::keep_toolkit_im_off_xim();
    setlocale(LC_ALL, "");
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    kuv::start_font_setup();
    create_toplevel();
    help_file_load("kuvbushu.hlp");
    if (kotod_name == nullptr) {
        refuse_to_start();
    }
    init_communication(toplevel);
    if (init_kuv_connection() != 0) {
        fputs("cannot connect to kotod\n", stderr);
        return 1;
    }

    create_windows();
    gtk_widget_show(toplevel);
    take_start_check();
    send_ok();
    gtk_main();
    return 0;
}
