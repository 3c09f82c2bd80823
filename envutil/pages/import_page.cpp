// The import page (読込, system mode): one settings file from any path into
// the pages. Only the pages change; Apply or OK then writes the system files.
#include "envutil/pages/import_page.h"

#include <memory>
#include <string>

#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/pages/file_kind.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"

namespace kuv::env {

namespace {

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
    const FileKind *kind = chosen_kind(*r->import_page);
    if (kind == nullptr) {
        PrintError(envutil_msg(kMsgNoKind));
        return;
    }
    if (kind->read(r, dir.c_str(), name.c_str()) != 0) {
        PrintError(envutil_msg(kMsgReadFailed));
        return;
    }
    // As the pages' own handlers would mark it: a page whose widgets are
    // not made yet shows nothing and so marks nothing.
    mark_changed(button, change_flag(kind->marks));
}

} // namespace

void make_import_page(EnvUtilRecord *r) {
    r->import_page = std::make_unique<ImportPageData>();
    make_file_kind_page(r, kPageImport, *r->import_page, "読込",
                        G_CALLBACK(import_clicked));
}

} // namespace kuv::env
