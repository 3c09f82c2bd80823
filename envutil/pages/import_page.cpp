// The import page (読込, system mode): one settings file from any path into
// the pages. Only the pages change; Apply or OK then writes the system files.
#include "envutil/pages/import_page.h"

#include <errno.h>

#include <memory>
#include <string>

#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/line_reader.h"
#include "envutil/pages/file_kind.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"

namespace kuv::env {

namespace {

// A reader that failed; when the file itself could not be read (a FIFO, a
// device, too large, no permission), the reason goes below the message, as
// Apply gives it, so that the user knows what to fix. A directory's path
// says it already.
void read_failed(const std::string &path) {
    std::string bytes;
    ReadResult why = read_whole_file(path, bytes);
    if (why == ReadResult::ok || why == ReadResult::directory) {
        PrintError(envutil_msg(kMsgReadFailed));
        return;
    }
    std::string detail = path + ": " + read_failure_text(why, errno);
    envutil_message_dialog_detail(envutil_msg(kMsgReadFailed), detail.c_str());
}

void import_clicked(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    std::string dir, name;
    FileKindPageData &data = file_kind_view(r, kPageImport);
    if (!make_kind_path(data, dir, name)) {
        return;
    }
    if (exist_file(dir, name) != 0) {
        PrintError(envutil_msg(kMsgNoSuchFile));
        return;
    }
    const FileKind *kind = chosen_kind(data);
    if (kind == nullptr) {
        PrintError(envutil_msg(kMsgNoKind));
        return;
    }
    if (int rc = kind->read(r, dir.c_str(), name.c_str()); rc != 0) {
        if (rc == kNothingOfItsKind) {
            PrintError(envutil_msg(kMsgNothingOfItsKind));
        } else {
            read_failed(dir + name);
        }
        return;
    }
    // The pages show it, which marks what changed through their own
    // handlers; and as those would mark it, since a page whose widgets are
    // not made yet shows nothing and so marks nothing.
    show_pages(r, kind->fill);
    mark_changed(button, change_flag(kind->marks));
}

} // namespace

void make_import_page(EnvUtilRecord *r) {
    make_file_kind_page(r, kPageImport, "読込", G_CALLBACK(import_clicked));
}

} // namespace kuv::env
