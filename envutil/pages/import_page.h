#pragma once

// The import page (読込, system mode only): one settings file from any path
// into the pages.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page's widgets and appends the page.
void make_import_page(EnvUtilRecord *r);

} // namespace kuv::env
