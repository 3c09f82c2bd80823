#pragma once

// The environment page (環境): the conversion-environment file and server,
// and the limits and switches beside them.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_kankyo_page(EnvUtilRecord *r);

// Resets the page to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_kankyo_page(EnvUtilRecord *r);

} // namespace kuv::env
