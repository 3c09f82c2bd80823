// The export page (保存, system mode): what the pages show, written at once
// as one settings file at any path. Neither the change bits nor the pages
// change.
#include "envutil/pages/export_page.h"

#include <memory>
#include <string>

#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/pages/file_kind.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"

namespace kuv::env {

namespace {

void export_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    std::string dir, name;
    FileKindPageData &data = file_kind_view(r, kPageExport);
    if (!make_kind_path(data, dir, name)) {
        return;
    }
    const FileKind *kind = chosen_kind(data);
    if (kind == nullptr) {
        // Nothing is written, so "done" would mislead: ask for the kind.
        PrintError(envutil_msg(kMsgNoKind));
        return;
    }
    if (kind->pulls) {
        pull_pages(r);
    }
    PrintError(envutil_msg(kind->write(r, dir.c_str(), name.c_str()) != 0
                               ? kMsgWriteFailed
                               : kMsgExported));
}

} // namespace

void make_export_page(EnvUtilRecord *r) {
    make_file_kind_page(r, kPageExport, "保存", G_CALLBACK(export_clicked));
}

} // namespace kuv::env
