#pragma once

// The learning page (学習): what is learnt, and the frequency levels.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_gakusyu_page(EnvUtilRecord *r);

// Resets the page to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_gakusyu_page(EnvUtilRecord *r);

} // namespace kuv::env
