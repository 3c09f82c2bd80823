#pragma once

#include <stdint.h>

// The internal character code: 0-terminated arrays of unsigned 16-bit units.
//   0x0000-0x007F              ASCII and C0 controls
//   0x8080 | row << 8 | cell   code set 1, JIS X 0208 (the EUC bytes as one
//                              big-endian number)
//   0x00A1-0x00DF              code set 2, half-width katakana; encoders also
//                              take 0x8E00 | byte
//   0x8000 | row << 8 | cell   code set 3, JIS X 0212
// Outside the namespace: the conversion-server client's C interface speaks
// it too.
using kuv_wchar = uint16_t;

namespace kuv {

// EUC texts are char arrays holding EUC-JP bytes; every byte is read as
// unsigned. A count or a size below 0 means "no limit" (up to the terminator
// for the input, unbounded for the output); sizes of internal-code outputs are
// in units, all others in bytes. Nothing writes a terminator unless it says so.

// Code-set widths: one process-wide table, bytes of sets 1-3 then columns of
// sets 1-3, initially "2,1,2".
int create_cswidth(const char *text);
void set_cswidth(int packed);
const char *get_cswidth_name(const char *locale);
int get_cswidth(int i); // 0-2 bytes, 3-5 columns; 0 out of range
int get_cs_mask(int i); // mask of set i + 1; 0 out of range
int get_cswidth_by_char(unsigned char c);

// Display columns of an EUC string / an internal-code string.
int columnlen(const char *euc);
int columnlen_w(const kuv_wchar *units);

// Internal code -> EUC, stops at the 0 unit; returns bytes written.
int ieuc_to_eeuc(char *out, int size, const kuv_wchar *in, int count);
// EUC -> internal code, stops at the NUL; returns bytes written (2 per unit).
int eeuc_to_ieuc(kuv_wchar *out, int size, const char *in, int count);
// Turns 0x8E00 | byte into byte over the first n units or up to a 0 unit.
void kuv_delete_w_ss2(kuv_wchar *units, int n);

// Like ieuc_to_eeuc / eeuc_to_ieuc, after setting the widths to "2,1,2".
int iujis_to_eujis(char *out, int size, const kuv_wchar *in, int count);
int eujis_to_iujis(kuv_wchar *out, const char *in, int count);

// The functions below process exactly count units or bytes (a 0 is data;
// count < 0: up to the terminator).

// JIS (ISO-2022-JP with 8-bit katakana). The shift state of the JIS writer and
// the designations of the JIS reader carry over from one call to the next.
int iujis_to_jis8(char *out, int size, const kuv_wchar *in, int count);
int eujis_to_jis8(char *out, int size, const char *in, int count);
int jis_to_iujis(kuv_wchar *out, int size, const char *in, int count);
int jis_to_eujis(char *out, int size, const char *in, int count);

// Shift_JIS.
int eujis_to_sjis(char *out, int size, const char *in, int count);
int sjis_to_eujis(char *out, int size, const char *in, int count);
int iujis_to_sjis(char *out, int size, const kuv_wchar *in, int count);
int sjis_to_iujis(kuv_wchar *out, int size, const char *in, int count);
int sjis_to_jis8(char *out, int size, const char *in, int count);
int jis_to_sjis(char *out, int size, const char *in, int count);

// Puts the JIS writer and reader back into their initial states and drops any
// half character they hold. The programs never call it; tests and fuzzers do,
// so that one case does not leak state into the next.
void kuv_code_reset_state();

} // namespace kuv
