#pragma once

// The resets of the conversion, input and display, learning and environment
// pages to the installed defaults: 0, or -1 after the message naming the
// default file that could not be read (the page is then unchanged).

struct EnvUtilRecord;

int do_first_henkan_page(EnvUtilRecord *r);
int do_first_nyuryoku_page(EnvUtilRecord *r);
int do_first_gakusyu_page(EnvUtilRecord *r);
int do_first_kankyo_page(EnvUtilRecord *r);
