#include "envutil/shell/startup.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "common/base/banner.h"
#include "common/base/handle.h"
#include "common/base/no_memory.h"
#include "common/gtk/gobj.h"
#include "common/gtk/gtk_start.h"
#include "common/gtk/help_view.h"
#include "common/gtk/modal.h"
#include "common/gtk/xim_link.h"
#include "common/x11/orbim_check.h"
#include "common/x11/xhandle.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/rk_mode.h"
#include "envutil/link/link.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/orbim_filter.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"
#include "envutil/ui/window.h"

namespace kuv::env {

const char *display_string = nullptr;

namespace {

constexpr const char *kSystemName = "kuvsysenv_client";
constexpr int kMajor = 1;
constexpr int kMinor = 1;

// orbim serves input-method clients under this modifier.
constexpr const char *kOrbimModifiers = "@im=_ORBIM";

void usage(const char *argv0) {
    fprintf(stderr, "Usage: %s -v \n", argv0);
    fputs("-v show version\n", stderr);
}

// Reads name of the given kind from the first directory that has it: what
// it fills, or 0 when a file that cannot be read leaves its page at the
// defaults.
unsigned read_one(EnvUtilRecord *r, const char *name, int kind, unsigned fill,
                  int (*reader)(EnvUtilRecord *, const char *, const char *)) {
    const std::string *dir = cl_search_rc_file(name, kind);
    if (dir == nullptr) {
        return 0;
    }
    std::string where = *dir;
    if (kind == kRcMode) {
        where = (where + "rk/").substr(0, kPathBufSize - 1);
    }
    return reader(r, where.c_str(), name) == 0 ? fill : 0;
}

// In this order: feprc may name a key file, and fepkey and mode are read
// into models that the environment read has prepared. Then the pages show
// them.
void read_settings(EnvUtilRecord *r) {
    unsigned fill = 0;
    fill |=
        read_one(r, "kuvenvrc", kRcKuvenvrc, kFillKuvenvrc, x_fi_wr_openfile);
    fill |= read_one(r, "feprc", kRcFeprc, kFillFeprc, x_fr_openfile);
    fill |= read_one(r, "orbimrc", kRcOrbimrc, kFillOrbimrc, x_xr_openfile);
    fill |= read_one(r, "fepkey", kRcFepkey, kFillFepkey, x_fk_openfile);
    fill |= read_one(r, "mode", kRcMode, kFillMode, x_md_openfile);
    show_pages(r, fill);
}

// The default theme draws check and radio marks from SVG first, which loads
// the SVG image loader, librsvg and the MIME database before the window can
// map: a fifth of our start-up time and 10 MB. The theme ships the same marks
// as symbolic PNGs, which at scale 1 look the same; use those when the
// default theme is in force and has them (a user's own CSS still wins).
//
// The combo arrows come from the icon theme, whose first lookup reads the
// index and caches of Adwaita and hicolor before the first frame; when the
// theme in force is Adwaita, name its arrow's file directly.
std::string adwaita_arrow_css(GtkSettings *settings) {
    gchar *icons = nullptr;
    g_object_get(settings, "gtk-icon-theme-name", &icons, nullptr);
    if (kuv::gtk::take_string(icons) != "Adwaita") {
        return {};
    }
    for (const gchar *const *dir = g_get_system_data_dirs(); *dir != nullptr;
         ++dir) {
        auto path = kuv::gtk::GStr(
            g_build_filename(*dir, "icons", "Adwaita", "16x16", "ui",
                             "pan-down-symbolic.symbolic.png", nullptr));
        if (g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) {
            auto uri =
                kuv::gtk::GStr(g_filename_to_uri(path.get(), nullptr, nullptr));
            if (uri) {
                return std::string("combobox arrow { -gtk-icon-source: "
                                   "-gtk-recolor(url(\"") +
                       uri.get() + "\")); }\n";
            }
        }
    }
    return {};
}

void prefer_png_marks() {
    constexpr const char *kAssets = "/org/gtk/libgtk/theme/Adwaita/assets/";
    constexpr const char *kMarks[][2] = {
        {"check:checked", "check-symbolic"},
        {"check:indeterminate", "dash-symbolic"},
        {"radio:checked", "bullet-symbolic"},
        {"radio:indeterminate", "dash-symbolic"},
    };
    GtkSettings *settings = gtk_settings_get_default();
    GdkMonitor *monitor =
        gdk_display_get_primary_monitor(gdk_display_get_default());
    gchar *theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    bool adwaita = kuv::gtk::take_string(theme) == "Adwaita";
    if (!adwaita ||
        (monitor != nullptr && gdk_monitor_get_scale_factor(monitor) != 1)) {
        return;
    }
    std::string css;
    for (const auto &m : kMarks) {
        std::string png = std::string(kAssets) + m[1] + ".symbolic.png";
        if (!g_resources_get_info(png.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                  nullptr, nullptr, nullptr)) {
            return;
        }
        css += std::string(m[0]) +
               " { -gtk-icon-source: -gtk-recolor(url(\"resource://" + png +
               "\")); }\n";
    }
    css += adwaita_arrow_css(settings);
    auto provider =
        kuv::gtk::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    if (gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1,
                                        nullptr)) {
        gtk_style_context_add_provider_for_screen(
            gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider.get()),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
}

GtkWidget *add_button(GtkWidget *bbox, const char *label) {
    GtkWidget *button = make_button(label, 0);
    gtk_container_add(GTK_CONTAINER(bbox), button);
    return button;
}

} // namespace

int envutil_scan_args(int argc, char **argv) {
    const char *argv0 = argc > 0 ? argv[0] : "kuvenvutil";
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (strcmp(a, "-v") == 0) {
            kuv_version_print(1, argv0, kMajor, kMinor);
            return 1;
        }
        if (strcmp(a, "-w") == 0) {
            orbimcall = 1;
        } else if (strcmp(a, "--display") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '-') {
                usage(argv0);
                return 1;
            }
            display_string = argv[++i];
        } else {
            usage(argv0);
            return 1;
        }
    }
    return 0;
}

void envutil_set_xmodifiers() {
    if (orbimcall == 1) {
        setenv("XMODIFIERS", kOrbimModifiers, 1);
    } else {
        const char *mods = getenv("XMODIFIERS");
        bool keep = mods != nullptr && strcmp(mods, kOrbimModifiers) == 0;
        if (keep) {
            // The toolkit opens its own connection; this one is only for
            // the check, and a start that needs no check does without it.
            x11::DisplayPtr own(XOpenDisplay(display_string));
            keep = own && x11::orbim_running_check(own.get()) == 0;
        }
        if (!keep) {
            setenv("XMODIFIERS", "@im=none", 1);
        }
    }
    kuv::gtk::keep_toolkit_im_off_xim();
}

int envutil_mode_of(const char *argv0) {
    std::size_t len = strlen(argv0);
    std::size_t want = strlen(kSystemName);
    return len >= want && strcmp(argv0 + len - want, kSystemName) == 0 ? 1 : 0;
}

EnvUtilRecord *envutil_create_window() {
    // Lives for the whole run.
    EnvUtilRecord *r = kuv::new_or_null<EnvUtilRecord>();
    if (r == nullptr) {
        PrintError(envutil_msg(kMsgNoMemory));
        return nullptr;
    }
    set_default_dirs();
    EnvUtilWindow &w = main_window(r);

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(envutil_delete_event),
                     nullptr);
    gtk_window_set_title(GTK_WINDOW(w.window),
                         system_flg != 0 ? "KuvSysEnv_Client" : "KuvEnvUtil");
    gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(vbox), FALSE);
    gtk_container_add(GTK_CONTAINER(w.window), vbox);
    w.notebook = gtk_notebook_new();
    atk_object_set_name(gtk_widget_get_accessible(w.notebook), "設定項目");
    atk_object_set_name(gtk_widget_get_accessible(w.notebook), "設定項目");
    // Torn down under an accessibility bridge, GTK 3's page accessibles ask
    // the notebook for the tab labels of pages it has removed already (a
    // critical per page), unless it shows no tabs: so it stops showing them.
    g_signal_connect(
        w.notebook, "destroy", G_CALLBACK(+[](GtkWidget *notebook, gpointer) {
            gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
        }),
        nullptr);
    gtk_box_pack_start(GTK_BOX(vbox), w.notebook, FALSE, FALSE, 0);

    // The tabs in the table's order, which the Help button relies on.
    for (const PageRow &page : page_table()) {
        if (!page.system_only || system_flg != 0) {
            page.build(r);
        }
    }

    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_EDGE);

    w.ok_button = add_button(bbox, "ＯＫ");
    g_signal_connect(w.ok_button, "clicked", G_CALLBACK(envutil_ok_clicked), r);
    w.cancel_button = add_button(bbox, "キャンセル");
    g_signal_connect(w.cancel_button, "clicked",
                     G_CALLBACK(envutil_cancel_clicked), r);
    g_signal_connect(w.cancel_button, "clicked",
                     G_CALLBACK(envutil_cancel_close_clicked), w.window);
    if (orbimcall == 1) {
        w.try_button = add_button(bbox, "試行");
        g_signal_connect(w.try_button, "clicked",
                         G_CALLBACK(envutil_try_clicked), r);
    }
    w.apply_button = add_button(bbox, "適用");
    tekiyou_button = w.apply_button;
    g_signal_connect(w.apply_button, "clicked",
                     G_CALLBACK(envutil_apply_clicked), r);
    w.help_button = add_button(bbox, "ヘルプ");
    g_signal_connect(w.help_button, "clicked", G_CALLBACK(envutil_help_clicked),
                     r);

    read_settings(r);

    if (orbimcall == 1) {
        gtk_widget_realize(w.window);
        GdkWindow *gdkwin = gtk_widget_get_window(w.window);
        DoCallFromOrbim(dpy, GDK_WINDOW_XID(gdkwin), w.window);
        gdk_window_add_filter(gdkwin, ClientMessageProc, r);
    }

    // Filling the pages marked changes; what they show now is what is in
    // force.
    gtk_widget_set_sensitive(w.apply_button, FALSE);
    gtk_widget_show_all(w.window);
    save_file_flag = 0;
    envutil_build_pages_later(r);
    return r;
}

void envutil_install_new_handler() {
    std::set_new_handler([] {
        if (kuv::MayFail::active()) {
            throw std::bad_alloc(); // new (std::nothrow) gives null
        }
        // No stdio buffer may be needed to say it.
        static const char kText[] = "kuvenvutil: out of memory\n";
        [[maybe_unused]] ssize_t n =
            write(STDERR_FILENO, kText, sizeof kText - 1);
        _exit(1);
    });
}

bool envutil_start_toolkit(int *argc, char ***argv) {
    envutil_set_xmodifiers();
    setlocale(LC_ALL, "");
    gdk_set_allowed_backends("x11");
    bool opened;
    {
        kuv::gtk::NoGlProbe no_gl;
        opened = gtk_init_check(argc, argv);
    }
    if (!opened) {
        return false;
    }
    dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    kuv::gtk::start_font_setup();
    prefer_png_marks();
    return true;
}

int envutil_main(int argc, char **argv) {
    envutil_install_new_handler();
    if (int status = envutil_scan_args(argc, argv); status != 0) {
        return status;
    }
    if (!envutil_start_toolkit(&argc, &argv)) {
        fprintf(stderr, "%s: cannot open display %s\n", argv[0],
                display_string != nullptr ? display_string : "");
        return 1;
    }

    system_flg = envutil_mode_of(argv[0]);
    if (get_user_id() == kUserNotRoot && system_flg != 0) {
        envutil_message_dialog_utf8(
            "このツールはシステム用です\nrootユーザで起動してください");
        return 1;
    }
    if (message_file_load("kuvenvutil.msg") == 0) {
        envutil_message_dialog_utf8(
            "メッセージファイルの読み込みに失敗しました");
    }
    gtk::help_file_load(system_flg != 0 ? "kuvsysenv_client.hlp"
                                        : "kuvenvutil.hlp");

    if (envutil_create_window() == nullptr) {
        return 1;
    }
    kuv::gtk::run_nested_loop();
    return 0;
}

} // namespace kuv::env
