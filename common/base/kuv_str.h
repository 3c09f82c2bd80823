#pragma once

#include "common/base/kuv_code.h"

namespace kuv {

// 16-bit string functions over the internal code.

// Internal code -> EUC with a NUL after the bytes; returns the byte count.
// euc needs size + 1 bytes (size < 0: unlimited).
int kuv_sStrcpy(char *euc, const kuv_wchar *units);
int kuv_sStrncpy(char *euc, int size, const kuv_wchar *units, int count);
// EUC -> internal code with a 0 unit after the units; returns the unit count.
// units needs size + 1 units (size < 0: unlimited).
int kuv_Sstrcpy(kuv_wchar *units, const char *euc);
int kuv_Sstrncpy(kuv_wchar *units, int size, const char *euc, int count);

int kuv_Strlen(const kuv_wchar *s); // 0 for NULL
kuv_wchar *kuv_Strcpy(kuv_wchar *dst, const kuv_wchar *src);
kuv_wchar *kuv_Strcat(kuv_wchar *dst, const kuv_wchar *src);
// Appends at most n units and always terminates; returns dst.
kuv_wchar *kuv_Strncat(kuv_wchar *dst, const kuv_wchar *src, int n);
// 1, 0 or -1; a proper prefix is the smaller.
int kuv_Strcmp(const kuv_wchar *a, const kuv_wchar *b);
// Difference of the first differing pair within n units, else 0.
int kuv_Strncmp(const kuv_wchar *a, const kuv_wchar *b, int n);
// 1 when a is a prefix of b.
int kuv_Substr(const kuv_wchar *a, const kuv_wchar *b);
// Moves exactly n units, overlap-safe, no terminator; returns dst.
kuv_wchar *kuv_Strncpy(kuv_wchar *dst, const kuv_wchar *src, int n);
// src reversed into dst, terminated; returns dst.
kuv_wchar *kuv_Sreverse(kuv_wchar *dst, const kuv_wchar *src);

} // namespace kuv
