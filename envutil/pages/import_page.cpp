// The import page (読込, system mode): one settings file from any path into
// the pages. Only the pages change; Apply or OK then writes the system files.
#include <memory>
#include <string>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/filekind.h"
#include "envutil/pages/pages.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"

namespace {

// The files a reader filled, as the pages' own handlers would mark them: a
// page whose widgets are not made yet shows nothing and so marks nothing.
int kind_marks(FileKind kind) {
    switch (kind) {
    case FileKind::kuvenvrc:
        return kChangeKuvenvrc;
    case FileKind::feprc:
        return kChangeFeprc;
    case FileKind::orbimrc:
        return kChangeOrbimrc;
    case FileKind::fepkey:
        return kChangeFepkey;
    case FileKind::kanamap:
        return kChangeKanamap;
    case FileKind::none:
        break;
    }
    return -1;
}

// The reader of kind: 0 when the file was read into the pages.
int read_kind(EnvUtilRecord *r, FileKind kind, const char *dir,
              const char *name) {
    switch (kind) {
    case FileKind::kuvenvrc: {
        int rc = x_fi_wr_openfile(r, dir, name);
        // The list is new: no row is selected for them to act on.
        for (GtkWidget *b :
             {r->jisho->change_button, r->jisho->delete_button}) {
            if (b != nullptr) {
                gtk_widget_set_sensitive(b, FALSE);
            }
        }
        return rc;
    }
    case FileKind::feprc:
        return x_fr_openfile(r, dir, name);
    case FileKind::orbimrc:
        return x_xr_openfile(r, dir, name);
    case FileKind::fepkey:
    case FileKind::kanamap:
        // The key and romaji readers are not in this program yet.
        return -1;
    case FileKind::none:
        break;
    }
    return -1;
}

void import_clicked(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    std::string dir, name;
    if (!make_kind_path(*r->import_page, dir, name)) {
        return;
    }
    if (exist_file(dir, name) != 0) {
        PrintError(envutil_msg(kMsgNoSuchFile));
        return;
    }
    FileKind kind = chosen_kind(*r->import_page);
    if (kind == FileKind::none) {
        PrintError(envutil_msg(kMsgNoKind));
        return;
    }
    if (read_kind(r, kind, dir.c_str(), name.c_str()) != 0) {
        PrintError(envutil_msg(kMsgReadFailed));
        return;
    }
    mark_changed(button, change_flag(kind_marks(kind)));
}

} // namespace

void make_import_page(EnvUtilRecord *r) {
    r->import_page = std::make_unique<ImportPageData>();
    make_file_kind_page(r, kPageImport, *r->import_page, "読込",
                        G_CALLBACK(import_clicked));
}
