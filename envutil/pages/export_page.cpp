// The export page (保存, system mode): what the pages show, written at once
// as one settings file at any path. Neither the change bits nor the pages
// change.
#include <memory>
#include <string>

#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/filekind.h"
#include "envutil/pages/pages.h"
#include "envutil/ui/dialogs.h"

namespace {

// The writer of kind (there is one for every kind but none): 0 when the
// file was written.
int write_kind(EnvUtilRecord *r, FileKind kind, const char *dir,
               const char *name) {
    switch (kind) {
    case FileKind::kuvenvrc:
        return x_fi_wr_savefile(r, dir, name);
    case FileKind::feprc:
        return x_fr_savefile(r, dir, name);
    case FileKind::orbimrc:
        return x_xr_savefile(r, dir, name);
    case FileKind::fepkey:
    case FileKind::kanamap:
        // The key and romaji writers are not in this program yet.
        return -1;
    case FileKind::none:
        break;
    }
    return -1;
}

void export_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    std::string dir, name;
    if (!make_kind_path(*r->export_page, dir, name)) {
        return;
    }
    FileKind kind = chosen_kind(*r->export_page);
    if (kind == FileKind::none) {
        // Nothing is written, so "done" would mislead: ask for the kind.
        PrintError(envutil_msg(kMsgNoKind));
        return;
    }
    PrintError(envutil_msg(write_kind(r, kind, dir.c_str(), name.c_str()) != 0
                               ? kMsgWriteFailed
                               : kMsgExported));
}

} // namespace

void make_export_page(EnvUtilRecord *r) {
    r->export_page = std::make_unique<ExportPageData>();
    make_file_kind_page(r, kPageExport, *r->export_page, "保存",
                        G_CALLBACK(export_clicked));
}
