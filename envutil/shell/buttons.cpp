#include "envutil/shell/buttons.h"

#include <stdio.h>

#include <string>

#include "common/gtk/help_view.h"
#include "common/gtk/modal.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/feprc.h"
#include "envutil/files/henv.h"
#include "envutil/files/kanamap.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/rk_mode.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/link/link.h"
#include "envutil/link/romaji_link.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/window.h"

namespace kuv::env {

namespace {

// A settings path of the system tree, split into directory and name.
int split(const std::string &path, std::string &dir, std::string &name) {
    return get_file_path_name(path, dir, kPathBufSize, name, kPathBufSize);
}

// Where Apply writes file: the system tree's etc_dir in the system mode,
// else the home.
int apply_target(bool sys, const std::string &etc_dir, const char *file,
                 std::string &dir, std::string &name) {
    if (sys) {
        return split(etc_dir + file, dir, name);
    }
    dir = homedir_path;
    name = file;
    return 0;
}

// A writer's result; a failure is reported and stops Apply. Below the
// message: which file, which step and the system's reason, so that the
// user knows what to free or fix.
int written(int rc) {
    if (rc == 0) {
        return 0;
    }
    envutil_message_dialog_detail(envutil_msg(kMsgCannotWrite),
                                  save_settings_error().c_str());
    return -1;
}

void set_apply_insensitive(EnvUtilRecord *r) {
    if (main_window(r).apply_button != nullptr) {
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
    }
}

bool sends_record() {
    return (save_file_flag & (kSaveKuvenvrc | kSaveFeprc | kSaveOrbimrc)) != 0;
}

// The name of a path in dir.
std::string after_dir(const std::string &path, const std::string &dir) {
    return path.rfind(dir, 0) == 0 ? path.substr(dir.size()) : path;
}

// Try of the romaji settings. A customised style goes to orbim as files in
// the Try's own directory; a built-in one as its style code alone.
void try_romaji(EnvUtilRecord *r) {
    TryState &t = r->try_state;
    const bool custom = romaji_style_choice(r) == 0;
    if (!custom) {
        x_fi_rk_end(r, "", "");
        t.test_rkstyle = 1;
        return;
    }
    std::string table_path;
    std::string mode_path;
    // The user's table, also when the customise dialog was not opened in
    // this run.
    rk_custom_table_ready(r);
    // Nothing goes to orbim unless both files are there: it would be told
    // to read a table or mode file that was never written.
    if (!t.make_dir() ||
        x_fihs_savefile(r, t.dir().c_str(), "KANAMAP", &table_path) != 0 ||
        !t.make_mode_file(mode_path) ||
        x_md_savefile(r, t.dir().c_str(), after_dir(mode_path, t.dir()).c_str(),
                      after_dir(table_path, t.dir()).c_str()) != 0) {
        fputs("make tmpfile error\n", stdout);
        fflush(stdout);
        return;
    }
    // The mode file names the style now in force.
    show_pages(r, kFillMode);
    x_fi_rk_end(r, mode_path.c_str(), table_path.c_str());
    t.test_rkstyle = 1;
}

} // namespace

int envutil_apply(EnvUtilRecord *r) {
    TryState &t = r->try_state;
    const bool sys = system_flg != 0;
    std::string dir;
    std::string name;

    pull_pages(r);
    // What the first writer that fails says, if it says anything.
    clear_save_settings_error();

    if ((save_file_flag & kSaveKuvenvrc) != 0 || t.test_fikuv == 1) {
        if (apply_target(sys, defetc_path, "kuvenvrc", dir, name) != 0 ||
            written(x_fi_wr_savefile(r, dir.c_str(), name.c_str())) != 0) {
            return -1;
        }
    }

    if ((save_file_flag & kSaveOrbimrc) != 0 || t.test_fikuv == 1) {
        if (apply_target(sys, etcdir_path, "orbimrc", dir, name) != 0 ||
            written(x_xr_savefile(r, dir.c_str(), name.c_str())) != 0) {
            return -1;
        }
    }

    if ((save_file_flag & kSaveFepkey) != 0 || t.test_keystyle == 1) {
        if (apply_target(sys, defetc_path, "fepkey", dir, name) != 0) {
            return -1;
        }
        // feprc, written last, names the key file.
        kankyo_set_fepkey_expr(r, sys ? "@ETCDIR/@LANG/fepkey"
                                      : "@HOME/.Kuv7/fepkey");
        int rc = r->key->style_id == kCustomStyle
                     ? x_fi_fk_custom_savefile(r, dir.c_str(), name.c_str())
                     : x_fi_fk_savefile(r, dir.c_str(), name.c_str());
        if (written(rc) != 0) {
            return -1;
        }
        // The style written is now the one in force.
        show_pages(r, kFillFepkey);
    }

    if ((save_file_flag & kSaveMode) != 0 || t.test_rkstyle == 1) {
        if (sys) {
            if (split(defetc_path + "rk/" + "mode", dir, name) != 0) {
                return -1;
            }
        } else {
            dir = homedir_path + "rk/";
            name = "mode";
        }
        kankyo_set_rkdir_expr(r, sys ? "@ETCDIR/@LANG/rk/" : "@HOME/.Kuv7/rk/");
        if (written(x_md_savefile(r, dir.c_str(), "mode", nullptr)) != 0) {
            return -1;
        }
        show_pages(r, kFillMode);
    }

    // The table only for a customisation: written under a ready-made
    // style's name it would make that style a customisation again, just
    // after the mode file's writer removed the copy for that reason.
    const bool imported = r->romaji->table_imported;
    if (((save_file_flag & kSaveKanamap) != 0 || t.test_rkstyle == 1) &&
        (romaji_style_choice(r) == 0 || imported)) {
        if (sys) {
            std::string unused;
            if (split(defetc_path + "rk/" + "KANAMAP", dir, unused) != 0) {
                return -1;
            }
        } else {
            dir = homedir_path + "rk/";
        }
        // A base style that no row of the style table has still needs a
        // file: the table then goes under the plain name.
        const char *table = imported ? nullptr : rk_table_of_base_label(r);
        name = table != nullptr ? table : "KANAMAP";
        rk_custom_table_ready(r);
        if (written(x_fihs_savefile(r, dir.c_str(), name.c_str(), nullptr)) !=
            0) {
            return -1;
        }
        r->romaji->table_imported = false;
    }

    // Hand the changes to orbim before feprc, as Try would.
    if (orbimcall == 1) {
        if (sends_record()) {
            x_fi_set_henkan_env(r);
            x_fi_wr_end(r);
        }
        if ((save_file_flag & kSaveFepkey) != 0) {
            x_fi_fk_end(r);
        }
        if ((save_file_flag & (kSaveMode | kSaveKanamap)) != 0) {
            x_fi_rk_end(r, nullptr, nullptr);
            // orbim reads the files just written, not the tried ones.
            t.remove_dir();
        }
    }

    // Last: feprc names the key file and romaji directory stored above.
    if ((save_file_flag & kSaveFeprc) != 0 || t.any()) {
        if (apply_target(sys, defetc_path, "feprc", dir, name) != 0 ||
            written(x_fr_savefile(r, dir.c_str(), name.c_str())) != 0) {
            return -1;
        }
    }

    save_file_flag = 0;
    if (orbimcall == 1 && t.any()) {
        t.clear();
    }
    set_apply_insensitive(r);
    return 0;
}

void envutil_apply_clicked(GtkWidget *, gpointer record) {
    envutil_apply(static_cast<EnvUtilRecord *>(record));
}

void envutil_ok_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    if (envutil_apply(r) == -1) {
        return;
    }
    if (orbimcall == 1) {
        gtk_widget_hide(main_window(r).window);
    } else {
        kuv::gtk::quit_innermost_loop();
    }
}

void envutil_cancel_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    TryState &t = r->try_state;
    if (orbimcall == 1) {
        if (t.test_fikuv == 1) {
            x_fi_wr_cancel_end(dpy);
        }
        if (t.test_keystyle == 1) {
            x_fi_fk_cancel_end(dpy);
        }
        // Once orbim is back at its own style the tried files are unused.
        if (t.test_rkstyle == 1 && x_fi_rk_cancel_end(dpy) == 0) {
            t.remove_dir();
        }
    }
    set_apply_insensitive(r);
    if (orbimcall == 1 && t.any()) {
        t.clear();
    }
}

void envutil_cancel_close_clicked(GtkWidget *, gpointer window) {
    if (orbimcall == 1) {
        gtk_widget_hide(GTK_WIDGET(window));
    } else {
        kuv::gtk::quit_innermost_loop();
    }
}

void envutil_try_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    TryState &t = r->try_state;
    pull_pages(r);
    if (sends_record()) {
        x_fi_set_henkan_env(r);
        x_fi_wr_end(r);
        t.test_fikuv = 1;
    }
    if ((save_file_flag & kSaveFepkey) != 0) {
        x_fi_fk_end(r);
        t.test_keystyle = 1;
    }
    if ((save_file_flag & (kSaveMode | kSaveKanamap)) != 0) {
        try_romaji(r);
    }
}

void envutil_help_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    int page =
        gtk_notebook_get_current_page(GTK_NOTEBOOK(main_window(r).notebook));
    std::span<const PageRow> pages = page_table();
    if (page < 0 || page >= static_cast<int>(pages.size())) {
        return;
    }
    gtk::kuv_onlinehelp_open(pages[static_cast<size_t>(page)].help_topic);
}

} // namespace kuv::env
