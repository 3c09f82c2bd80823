#pragma once

// What the import and export pages of system mode share: the page with its
// kind combo, path entry, "参照" and action button, the kind chosen, and the
// path made from the entry.

#include <string>

#include <gtk/gtk.h>

#include "envutil/pages/table.h"

namespace kuv::env {

struct EnvUtilRecord;
struct FileKindPageData;

// One kind of settings file the pages move: its name in the combo, its
// reader and writer (each 0 on success) and the files an import of it
// changes (an entry of change_flag_table).
struct FileKind {
    const char *name;
    int (*read)(EnvUtilRecord *r, const char *dir, const char *name);
    int (*write)(EnvUtilRecord *r, const char *dir, const char *name);
    int marks;
};

// Appends page (kPageImport or kPageExport) with its widgets stored in data;
// the action button, labelled action, calls on_action with the record.
void make_file_kind_page(EnvUtilRecord *r, PageIndex page,
                         FileKindPageData &data, const char *action,
                         GCallback on_action);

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
