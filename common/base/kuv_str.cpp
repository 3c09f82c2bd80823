/*
 * Copies, joins, compares and reverses 0-terminated strings of 16-bit units, and wraps the EUC
 * converters so their output gets a terminator. The unbounded forms pass -1 for both limits to the
 * bounded ones. Nothing here allocates, so callers supply buffers with room for the result and its
 * terminator.
 */
#include "common/base/kuv_str.h"

#include <string.h>

namespace kuv {

int kuv_sStrcpy(char *euc, const kuv_wchar *units) {
    return kuv_sStrncpy(euc, -1, units, -1);
}

int kuv_sStrncpy(char *euc, int size, const kuv_wchar *units, int count) {
    int n = ieuc_to_eeuc(euc, size, units, count);
    euc[n] = '\0';
    return n;
}

int kuv_Sstrcpy(kuv_wchar *units, const char *euc) {
    return kuv_Sstrncpy(units, -1, euc, -1);
}

int kuv_Sstrncpy(kuv_wchar *units, int size, const char *euc, int count) {
    // The converter returns bytes, two per unit: 6 bytes put the terminator at units[3].
    int n = eeuc_to_ieuc(units, size, euc, count) / 2;
    units[n] = 0;
    return n;
}

int kuv_Strlen(const kuv_wchar *s) {
    if (s == nullptr) {
        return 0;
    }
    int n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

kuv_wchar *kuv_Strcpy(kuv_wchar *dst, const kuv_wchar *src) {
    kuv_wchar *d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

kuv_wchar *kuv_Strcat(kuv_wchar *dst, const kuv_wchar *src) {
    kuv_Strcpy(dst + kuv_Strlen(dst), src);
    return dst;
}

kuv_wchar *kuv_Strncat(kuv_wchar *dst, const kuv_wchar *src, int n) {
    kuv_wchar *d = dst + kuv_Strlen(dst);
    // With n at 0 or below nothing is appended, but the terminator is still rewritten.
    for (int i = 0; i < n && src[i] != 0; ++i) {
        *d++ = src[i];
    }
    *d = 0;
    return dst;
}

int kuv_Strcmp(const kuv_wchar *a, const kuv_wchar *b) {
    for (;; ++a, ++b) {
        if (*a != *b) {
            return *a < *b ? -1 : 1;
        }
        if (*a == 0) {
            return 0;
        }
    }
}

int kuv_Strncmp(const kuv_wchar *a, const kuv_wchar *b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
        }
        // Equal units that are both 0 end both strings, so nothing beyond is read.
        if (a[i] == 0) {
            break;
        }
    }
    return 0;
}

int kuv_Substr(const kuv_wchar *a, const kuv_wchar *b) {
    // If b ends first, its 0 differs from a's unit and stops the loop; an empty a gives 1.
    for (; *a != 0; ++a, ++b) {
        if (*a != *b) {
            return 0;
        }
    }
    return 1;
}

kuv_wchar *kuv_Strncpy(kuv_wchar *dst, const kuv_wchar *src, int n) {
    // A negative n would turn into a huge size_t.
    if (n > 0) {
        memmove(dst, src, static_cast<size_t>(n) * sizeof(kuv_wchar));
    }
    return dst;
}

kuv_wchar *kuv_Sreverse(kuv_wchar *dst, const kuv_wchar *src) {
    int n = kuv_Strlen(src);
    // Reads before it writes, so dst may be src itself.
    for (int i = 0, j = n - 1; i <= j; ++i, --j) {
        // For n = 3 the pairs are (0,2) and (1,1); the last one carries the middle unit into a
        // separate dst.
        kuv_wchar a = src[i], b = src[j];
        dst[i] = b;
        dst[j] = a;
    }
    dst[n] = 0;
    return dst;
}

} // namespace kuv
