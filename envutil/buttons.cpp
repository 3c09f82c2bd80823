#include "envutil/buttons.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "common/kuvroot.h"
#include "envutil/dialogs.h"
#include "envutil/fileops.h"
#include "envutil/locations.h"
#include "envutil/record.h"
#include "envutil/settings.h"

Display *dpy = nullptr;

namespace {

int marker_hold = 0;

// Message of a settings file that cannot be written.
constexpr int kMsgCannotWrite = 68;

int call(EnvRecordFn fn, EnvUtilRecord *r) {
    return fn != nullptr ? fn(r) : 0;
}

int any_try() {
    return test_fikuv == 1 || test_keystyle == 1 || test_rkstyle == 1;
}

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

// Runs a writer; a failure is reported and stops Apply.
int write_with(EnvFileFn writer, EnvUtilRecord *r, const std::string &dir,
               const std::string &name) {
    if (writer == nullptr || writer(r, dir.c_str(), name.c_str()) == 0) {
        return 0;
    }
    PrintError(envutil_msg(kMsgCannotWrite));
    return -1;
}

int report_write(int rc) {
    if (rc == 0) {
        return 0;
    }
    PrintError(envutil_msg(kMsgCannotWrite));
    return -1;
}

void set_apply_insensitive(EnvUtilRecord *r) {
    if (r->apply_button != nullptr) {
        gtk_widget_set_sensitive(r->apply_button, FALSE);
    }
}

// The table-file name of the romaji style in force, for Apply.
std::string romaji_table_name(EnvUtilRecord *r) {
    const char *name = nullptr;
    int choice = envfileops.romaji_style_choice != nullptr
                     ? envfileops.romaji_style_choice(r)
                     : -1;
    if (system_flg == 0 && choice > 0) {
        if (envfileops.rk_table_of_choice != nullptr) {
            name = envfileops.rk_table_of_choice(r, choice);
        }
    } else if (envfileops.rk_table_of_base_label != nullptr) {
        name = envfileops.rk_table_of_base_label(r);
    }
    // A base style that no row of the style table has still needs a file:
    // the user's table then goes under the plain name.
    return name != nullptr && name[0] != '\0' ? name : "KANAMAP";
}

// Try writes the customised romaji files into a directory of its own under
// /tmp, made with mkdtemp, never under a fixed name in /tmp itself where
// another user could have planted a link. A directory is removed when the
// next Try supersedes it; the last one stays, since orbim may still read
// from it after we are gone.
std::string try_dir;

void remove_try_dir() {
    if (!try_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(try_dir, ec);
        try_dir.clear();
    }
}

bool make_try_dir() {
    remove_try_dir();
    std::string tmpl = kuv_rooted("/tmp/") + "kuvtryXXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        return false;
    }
    try_dir = tmpl + "/";
    return true;
}

std::string after_dir(const std::string &path, const std::string &dir) {
    return path.rfind(dir, 0) == 0 ? path.substr(dir.size()) : path;
}

void try_romaji(EnvUtilRecord *r) {
    int choice = envfileops.romaji_style_choice != nullptr
                     ? envfileops.romaji_style_choice(r)
                     : -1;
    if (choice != 0) {
        if (envfileops.x_fi_rk_end != nullptr) {
            envfileops.x_fi_rk_end(r, "", "");
        }
        test_rkstyle = 1;
        return;
    }
    std::string table_path;
    std::string mode_path;
    bool made = make_try_dir();
    if (made) {
        if (envfileops.x_fihs_savefile != nullptr) {
            envfileops.x_fihs_savefile(r, try_dir.c_str(), "KANAMAP",
                                       &table_path);
        }
        std::string tmpl = try_dir + "tmpXXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            made = false;
        } else {
            made = fchmod(fd, 0644) == 0;
            close(fd);
            mode_path = tmpl;
        }
    }
    if (!made) {
        fputs("make tmpfile error\n", stdout);
        fflush(stdout);
        return;
    }
    if (envfileops.x_md_savefile != nullptr) {
        std::string mode_name = after_dir(mode_path, try_dir);
        std::string table_name = after_dir(table_path, try_dir);
        envfileops.x_md_savefile(r, try_dir.c_str(), mode_name.c_str(),
                                 table_name.c_str());
    }
    if (envfileops.x_fi_rk_end != nullptr) {
        envfileops.x_fi_rk_end(r, mode_path.c_str(), table_path.c_str());
    }
    test_rkstyle = 1;
}

const char *const help_topics[] = {
    "ENVUTIL_HENKAN", "ENVUTIL_NYURYOKU", "ENVUTIL_GAKUSYU",
    "ENVUTIL_KEY",    "ENVUTIL_ROMAJI",   "ENVUTIL_JISHO",
    "ENVUTIL_KANKYO", "ENVUTIL_IMPORT",   "ENVUTIL_EXPORT",
};

struct ResetBinding {
    EnvUtilRecord *record;
    ResetPage page;
    ResetRoutine routine;
};

// What each page's reset marks, as entries of change_flag_table.
void mark_reset(ResetPage page) {
    auto mark = [](int entry) {
        mark_changed(nullptr, const_cast<int *>(&change_flag_table[entry]));
    };
    switch (page) {
    case ResetPage::henkan:
        mark(kChangeKuvenvrc);
        mark(kChangeFeprc);
        break;
    case ResetPage::nyuryoku:
        mark(kChangeKuvenvrc);
        mark(kChangeOrbimrc);
        break;
    case ResetPage::gakusyu:
    case ResetPage::jisho:
        mark(kChangeKuvenvrc);
        break;
    case ResetPage::key:
        mark(kChangeFepkey);
        break;
    case ResetPage::romaji:
        mark(kChangeMode);
        break;
    case ResetPage::kankyo:
        mark(kChangeFeprc);
        break;
    }
}

void reset_clicked(GtkWidget *, gpointer data) {
    auto *b = static_cast<ResetBinding *>(data);
    if (b->routine == nullptr || b->routine(b->record) == -1) {
        return;
    }
    mark_reset(b->page);
}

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

int envutil_apply(EnvUtilRecord *r) {
    call(envfileops.get_widget_data_kuvenvrc, r);
    const bool sys = system_flg != 0;
    std::string dir;
    std::string name;

    if ((save_file_flag & kSaveKuvenvrc) != 0 || test_fikuv == 1) {
        if (apply_target(sys, defetc_path, "kuvenvrc", dir, name) != 0 ||
            write_with(envfileops.x_fi_wr_savefile, r, dir, name) != 0) {
            return -1;
        }
    }

    if ((save_file_flag & kSaveOrbimrc) != 0 || test_fikuv == 1) {
        if (apply_target(sys, etcdir_path, "orbimrc", dir, name) != 0 ||
            write_with(envfileops.x_xr_savefile, r, dir, name) != 0) {
            return -1;
        }
    }

    if ((save_file_flag & kSaveFepkey) != 0 || test_keystyle == 1) {
        if (apply_target(sys, defetc_path, "fepkey", dir, name) != 0) {
            return -1;
        }
        const char *expr = sys ? "@ETCDIR/@LANG/fepkey" : "@HOME/.Kuv7/fepkey";
        // feprc, written last, names the key file.
        if (envfileops.kankyo_set_fepkey_expr != nullptr) {
            envfileops.kankyo_set_fepkey_expr(r, expr);
        }
        bool custom = envfileops.key_style_choice != nullptr &&
                      envfileops.key_style_choice(r) == 0;
        if (write_with(custom ? envfileops.x_fi_fk_custom_savefile
                              : envfileops.x_fi_fk_savefile,
                       r, dir, name) != 0) {
            return -1;
        }
    }

    if ((save_file_flag & kSaveMode) != 0 || test_rkstyle == 1) {
        const char *expr;
        if (sys) {
            if (split(defetc_path + "rk/" + "mode", dir, name) != 0) {
                return -1;
            }
            expr = "@ETCDIR/@LANG/rk/";
        } else {
            dir = homedir_path + "rk/";
            name = "mode";
            expr = "@HOME/.Kuv7/rk/";
        }
        if (envfileops.kankyo_set_rkdir_expr != nullptr) {
            envfileops.kankyo_set_rkdir_expr(r, expr);
        }
        if (envfileops.x_md_savefile != nullptr &&
            report_write(envfileops.x_md_savefile(r, dir.c_str(), "mode",
                                                  nullptr)) != 0) {
            return -1;
        }
    }

    if ((save_file_flag & kSaveKanamap) != 0 || test_rkstyle == 1) {
        if (sys) {
            std::string unused;
            if (split(defetc_path + "rk/" + "KANAMAP", dir, unused) != 0) {
                return -1;
            }
        } else {
            dir = homedir_path + "rk/";
        }
        name = romaji_table_name(r);
        if (envfileops.x_fihs_savefile != nullptr &&
            report_write(envfileops.x_fihs_savefile(
                r, dir.c_str(), name.c_str(), nullptr)) != 0) {
            return -1;
        }
    }

    // Hand the changes to orbim before feprc, as Try would.
    if (orbimcall == 1) {
        if ((save_file_flag & (kSaveKuvenvrc | kSaveFeprc | kSaveOrbimrc)) !=
            0) {
            call(envfileops.x_fi_set_henkan_env, r);
            call(envfileops.x_fi_wr_end, r);
        }
        if ((save_file_flag & kSaveFepkey) != 0) {
            call(envfileops.x_fi_fk_end, r);
        }
        if ((save_file_flag & (kSaveMode | kSaveKanamap)) != 0 &&
            envfileops.x_fi_rk_end != nullptr) {
            envfileops.x_fi_rk_end(r, nullptr, nullptr);
        }
    }

    // Last: feprc names the key file and romaji directory stored above.
    if ((save_file_flag & kSaveFeprc) != 0 || any_try()) {
        if (apply_target(sys, defetc_path, "feprc", dir, name) != 0 ||
            write_with(envfileops.x_fr_savefile, r, dir, name) != 0) {
            return -1;
        }
    }

    save_file_flag = 0;
    if (orbimcall == 1 && any_try()) {
        clear_try_state();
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
        gtk_widget_hide(r->window);
    } else {
        envutil_quit_innermost_loop();
    }
}

void envutil_cancel_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    if (orbimcall == 1) {
        if (test_fikuv == 1 && envfileops.x_fi_wr_cancel_end != nullptr) {
            envfileops.x_fi_wr_cancel_end(dpy);
        }
        if (test_keystyle == 1 && envfileops.x_fi_fk_cancel_end != nullptr) {
            envfileops.x_fi_fk_cancel_end(dpy);
        }
        if (test_rkstyle == 1 && envfileops.x_fi_rk_cancel_end != nullptr) {
            envfileops.x_fi_rk_cancel_end(dpy);
        }
    }
    set_apply_insensitive(r);
    if (orbimcall == 1 && any_try()) {
        clear_try_state();
    }
}

void envutil_cancel_close_clicked(GtkWidget *, gpointer window) {
    if (orbimcall == 1) {
        gtk_widget_hide(GTK_WIDGET(window));
    } else {
        envutil_quit_innermost_loop();
    }
}

void envutil_try_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    call(envfileops.get_widget_data_kuvenvrc, r);
    if ((save_file_flag & (kSaveKuvenvrc | kSaveFeprc | kSaveOrbimrc)) != 0) {
        call(envfileops.x_fi_set_henkan_env, r);
        call(envfileops.x_fi_wr_end, r);
        test_fikuv = 1;
    }
    if ((save_file_flag & kSaveFepkey) != 0) {
        call(envfileops.x_fi_fk_end, r);
        test_keystyle = 1;
    }
    if ((save_file_flag & (kSaveMode | kSaveKanamap)) != 0) {
        try_romaji(r);
    }
}

void envutil_help_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(r->notebook));
    if (page < 0 || page >= static_cast<int>(G_N_ELEMENTS(help_topics))) {
        return;
    }
    if (envfileops.kuv_onlinehelp_open != nullptr) {
        envfileops.kuv_onlinehelp_open(help_topics[page]);
    }
}

void connect_reset_button(GtkWidget *button, EnvUtilRecord *r, ResetPage page,
                          ResetRoutine routine) {
    // Lives as long as the connection.
    auto binding = std::make_unique<ResetBinding>(r, page, routine);
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(reset_clicked), binding.release(),
        [](gpointer data, GClosure *) {
            std::unique_ptr<ResetBinding>(static_cast<ResetBinding *>(data));
        },
        GConnectFlags(0));
}
