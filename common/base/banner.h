#pragma once

// Output codes of kuv_printf and kuv_version_print: 2 writes JIS, 3 writes
// Shift_JIS, anything else writes the EUC-JP text unchanged.

namespace kuv {

enum : int { KUV_OUT_JIS = 2, KUV_OUT_SJIS = 3 };

// Formats into 1023 bytes, converts for the output code and writes to standard
// output; returns the number of bytes written.
int kuv_printf(int code, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The centred banner of the -v option: "<name>(Kuv7)" from the last component
// of path (may be NULL), "Version <major>.<minor, 2 digits> 2003/12/1" and the
// maker's lines.
void kuv_version_print(int code, const char *path, int major, int minor);

} // namespace kuv
