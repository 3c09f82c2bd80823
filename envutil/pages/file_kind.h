#pragma once

// What the import and export pages of system mode share: the page with its
// kind combo, path entry, "参照" and action button, the kind chosen, and the
// path made from the entry.

#include <string>

#include <gtk/gtk.h>

#include "envutil/core/record.h"
#include "envutil/pages/table.h"

namespace kuv::env {

// The view of the import and export pages (system mode): the file kind, a
// combo listing "kuvenvrc", "feprc", "orbimrc", "fepkey" and "KANAMAP" that
// starts empty, and the file's path, an entry of at most 127 characters.
struct FileKindPageData : RecordView {
    GtkWidget *kind_combo = nullptr;
    GtkWidget *path_entry = nullptr;
    // Its 参照 takes only a file that exists (the import page's).
    bool browse_existing = false;
};

// One kind of settings file the pages move: its name in the combo, its
// reader and writer (each 0 on success; a reader gives kNothingOfItsKind
// for a file in which it found nothing of its kind, and changes nothing
// then), the files an import of it changes
// (an entry of change_flag_table), what it fills (Fill) and whether its
// writer wants the widgets in the models first.
inline constexpr int kNothingOfItsKind = -2;
struct FileKind {
    const char *name;
    int (*read)(EnvUtilRecord *r, const char *dir, const char *name);
    int (*write)(EnvUtilRecord *r, const char *dir, const char *name);
    int marks;
    unsigned fill;
    bool pulls;
};

// Appends page (kPageImport or kPageExport) with its view; the action
// button, labelled action, calls on_action with the record.
void make_file_kind_page(EnvUtilRecord *r, PageIndex page, const char *action,
                         GCallback on_action);
FileKindPageData &file_kind_view(EnvUtilRecord *r, PageIndex page);

// The kind the combo shows (its text compared exactly with the five names),
// or nullptr when none is chosen.
const FileKind *chosen_kind(const FileKindPageData &data);

// The path of the entry split into dir (ending in "/") and name, EUC-JP.
// A text that does not begin with "/" is taken in the working directory, and
// the entry then shows the whole path. False when there is nothing to act
// on: after message 58 for an empty entry or file name, silently when the
// path cannot be split.
bool make_kind_path(const FileKindPageData &data, std::string &dir,
                    std::string &name);

} // namespace kuv::env
