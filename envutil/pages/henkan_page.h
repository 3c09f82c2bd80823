#pragma once

// The conversion page (変換): its combos and switches, the parts of speech
// not used for conversion, and the input correction dialog (入力補正設定).

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_henkan_page(EnvUtilRecord *r);

// Resets the page to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_henkan_page(EnvUtilRecord *r);

} // namespace kuv::env
