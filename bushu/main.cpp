// kuvbushu: the radical lookup tool that orbim starts for radical input.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <future>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "bushu/core/args.h"
#include "bushu/core/lookup.h"
#include "bushu/core/memory.h"
#include "bushu/gui/orbim.h"
#include "bushu/gui/windows.h"
#include "common/base/banner.h"
#include "common/gtk/gtk_start.h"
#include "common/gtk/help_view.h"
#include "common/gtk/xim_link.h"
#include "common/x11/orbim_check.h"

namespace kuv::bushu {

namespace {

constexpr int kMajor = 1;
constexpr int kMinor = 1;

int bushu_main(int argc, char **argv) {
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
    // The entries' input method is orbim's.
    setenv("XMODIFIERS", "@im=_ORBIM", 1);
    gtk::keep_toolkit_im_off_xim();
    setlocale(LC_ALL, "");
    gdk_set_allowed_backends("x11");
    bool opened;
    {
        gtk::NoGlProbe no_gl;
        opened = gtk_init_check(&argc, &argv);
    }
    // Asked on the toolkit's own connection: a second one only for the
    // check would cost a connection set-up before the window can map.
    if (!opened || x11::orbim_running_check(
                       GDK_DISPLAY_XDISPLAY(gdk_display_get_default())) != 0) {
        refuse_to_start();
    }
    gtk::start_font_setup();
    create_toplevel();
    gtk::help_file_load("kuvbushu.hlp");
    if (kotod_name == nullptr) {
        refuse_to_start();
    }
    init_communication(toplevel, popup_widgets);
    // The conversion server answers while the windows are built: neither
    // needs the other, and nothing shows before both are done, so a server
    // that fails still ends the tool before any window appears.
    std::future<int> connected = std::async(
        std::launch::async | std::launch::deferred, init_kuv_connection);
    create_windows();
    if (connected.get() != 0) {
        fputs("cannot connect to kotod\n", stderr);
        return 1;
    }
    gtk_widget_show(toplevel);
    take_start_check();
    send_ok();
    gtk_main();
    return 0;
}

} // namespace

} // namespace kuv::bushu

int main(int argc, char **argv) {
    return kuv::bushu::bushu_main(argc, argv);
}
