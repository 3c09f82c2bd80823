#include "envutil/pages/file_kind.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "common/base/euc_utf8.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kanamap.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/line_reader.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/filesel.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

constexpr int kPathEntryMax = 127;

// A key file's bindings become the key page's, its style line chooses the
// style, and the customize dialog's saved copy is what was read.
int read_fepkey(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string bytes;
    if (read_whole_file(std::string(dir) + name, bytes) == ReadResult::ok &&
        !fepkey_binds_anything(bytes)) {
        return kNothingOfItsKind;
    }
    if (x_fk_custom_readfile(r, dir, name, 1) != 0) {
        return -1;
    }
    accepted_keylist = keylist;
    key_custom_accepted = 1;
    return 0;
}

// The style chosen on the key page: a ready-made style's file as it is, or
// the user's customisation. Writing elsewhere puts nothing in force, so the
// page keeps the style it showed as current.
int write_fepkey(EnvUtilRecord *r, const char *dir, const char *name) {
    KeyModel &m = *r->key;
    const std::string in_force = m.current_style;
    int rc = m.style_id == kCustomStyle ? x_fi_fk_custom_savefile(r, dir, name)
                                        : x_fi_fk_savefile(r, dir, name);
    if (m.current_style != in_force) {
        m.current_style = in_force;
        show_pages(r, kFillFepkey);
    }
    return rc;
}

// A romaji-kana table becomes the romaji page's table and the customise
// dialog's saved copy; a customisation marker in it chooses that style.
int read_kanamap(EnvUtilRecord *r, const char *dir, const char *name) {
    RkTable table = rkhyo;
    std::string tch = rk_tch_line, source = current_kanamap_path;
    RomajiModel model = *r->romaji;
    if (x_fihs_openfile(r, dir, name, kRkCustom, 1) != 0) {
        return -1;
    }
    if (rkhyo.empty()) {
        rkhyo = std::move(table);
        rk_tch_line = std::move(tch);
        current_kanamap_path = std::move(source);
        *r->romaji = std::move(model);
        return kNothingOfItsKind;
    }
    rk_accept_imported_table(r);
    // Without a marker the style stays as it was; Apply still writes the
    // table, under the plain name.
    r->romaji->table_imported = romaji_style_choice(r) != 0;
    return 0;
}

// The romaji page's table. A customisation's may not be read yet: it is
// made ready as Apply and Try do.
int write_kanamap(EnvUtilRecord *r, const char *dir, const char *name) {
    if (romaji_style_choice(r) == 0 && rk_custom_table_ready(r) != 0) {
        return -1;
    }
    return x_fihs_savefile(r, dir, name, nullptr);
}

// In the order of the combo. Showing a new dictionary list leaves the
// dictionary page's "変更" and "削除" insensitive (its show does).
constexpr FileKind kKinds[] = {
    {"kuvenvrc", x_fi_wr_openfile, x_fi_wr_savefile, kChangeKuvenvrc,
     kFillKuvenvrc, true},
    {"feprc", x_fr_openfile, x_fr_savefile, kChangeFeprc, kFillFeprc, true},
    {"orbimrc", x_xr_openfile, x_xr_savefile, kChangeOrbimrc, kFillOrbimrc,
     true},
    {"fepkey", read_fepkey, write_fepkey, kChangeFepkey, kFillFepkey, false},
    {"KANAMAP", read_kanamap, write_kanamap, kChangeKanamap, kFillKanamap,
     false},
};

std::string entry_text(GtkWidget *entry) {
    return utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(entry)));
}

void browse_clicked(GtkWidget *button, gpointer page_data) {
    auto *data = static_cast<FileKindPageData *>(page_data);
    file_selection_plain(entry_text(data->path_entry).c_str(),
                         gtk_widget_get_toplevel(button), 0,
                         data->browse_existing);
    if (filesel_accepted == 1) {
        envutil_entry_set_text(data->path_entry, filesel_path.c_str());
    }
}

} // namespace

FileKindPageData &file_kind_view(EnvUtilRecord *r, PageIndex page) {
    return *page_view<FileKindPageData>(r, page);
}

void make_file_kind_page(EnvUtilRecord *r, PageIndex page, const char *action,
                         GCallback on_action) {
    FileKindPageData &data = make_page_view<FileKindPageData>(r, page);
    data.browse_existing = page == kPageImport;
    GtkWidget *frame = envutil_add_page(r, page_row(page).tab);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 30);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_container_add(GTK_CONTAINER(frame), grid);

    const char *names[G_N_ELEMENTS(kKinds)];
    for (size_t i = 0; i < G_N_ELEMENTS(kKinds); ++i) {
        names[i] = kKinds[i].name;
    }
    data.kind_combo = make_combo(names, G_N_ELEMENTS(names), "");
    gtk_grid_attach(GTK_GRID(grid), data.kind_combo, 0, 0, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(""), 2, 0, 1, 1);

    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("ファイル名"), 0, 1, 1, 1);
    data.path_entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(data.path_entry), kPathEntryMax);
    gtk_widget_set_hexpand(data.path_entry, TRUE);
    gtk_grid_attach(GTK_GRID(grid), data.path_entry, 1, 1, 2, 1);
    GtkWidget *browse = make_button("参照", 0);
    g_signal_connect(browse, "clicked", G_CALLBACK(browse_clicked), &data);
    gtk_grid_attach(GTK_GRID(grid), browse, 3, 1, 1, 1);

    GtkWidget *act = make_button(action, 0);
    g_signal_connect(act, "clicked", on_action, r);
    gtk_grid_attach(GTK_GRID(grid), act, 3, 2, 1, 1);
}

const FileKind *chosen_kind(const FileKindPageData &data) {
    std::string text = combo_text(data.kind_combo);
    const FileKind *kind = nullptr;
    for (const FileKind &k : kKinds) {
        if (text == k.name) {
            kind = &k;
        }
    }
    return kind;
}

bool make_kind_path(const FileKindPageData &data, std::string &dir,
                    std::string &name) {
    std::string text = entry_text(data.path_entry);
    if (text.empty()) {
        PrintError(envutil_msg(kMsgNoFileName));
        return false;
    }
    std::string path = text;
    if (text[0] != '/') {
        // However long the working directory is: a cut one would name
        // another file.
        std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), free);
        if (cwd == nullptr) {
            return false; // no working directory to take it in
        }
        path = std::string(cwd.get()) + "/" + text;
        // The absolute form where the entry holds it whole; else the
        // user's text stays, to be resolved again on the next press.
        if (g_utf8_strlen(euc_to_utf8_lossy(path).c_str(), -1) <=
            kPathEntryMax) {
            envutil_entry_set_text(data.path_entry, path.c_str());
        }
    }
    // Never a cut path: it would read or write another file.
    if (path.size() > kPathBufSize - 1) {
        PrintError(envutil_msg(kMsgPathTooLong));
        return false;
    }
    if (get_file_path_name(path, dir, kPathBufSize, name, kPathBufSize) != 0) {
        return false;
    }
    if (name.empty()) {
        PrintError(envutil_msg(kMsgNoFileName));
        return false;
    }
    return true;
}

} // namespace kuv::env
