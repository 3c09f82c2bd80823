#pragma once

// The export page (保存, system mode only): what the pages show, written as
// one settings file at any path.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page's widgets and appends the page.
void make_export_page(EnvUtilRecord *r);

} // namespace kuv::env
