#include "common/base/kuv_code.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>

namespace kuv {

#endif

namespace {

// Bytes of sets 1-3, then columns of sets 1-3.
std::array<int, 6> cswidth = {2, 1, 2, 2, 1, 2};
constexpr std::array<int, 3> cs_mask = {0x8080, 0x0080, 0x8000};

struct CsWidthRow {
    const char *locale;
    const char *variable;
    const char *default_width;
};
constexpr CsWidthRow cswidth_rows[] = {{"ja_JP", "JCSWIDTH", "2,1,2"}};

using uchar = unsigned char;

size_t limit(int n) {
    return n < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(n);
}

// Length of a terminator-driven input: up to the 0 or count, whichever first.
size_t euc_input_length(const char *in, int count) {
    return count < 0 ? strlen(in) : strnlen(in, static_cast<size_t>(count));
}

size_t unit_input_length(const kuv_wchar *in, int count) {
    const size_t lim = limit(count);
    size_t n = 0;
    while (n < lim && in[n] != 0) {
        ++n;
    }
    return n;
}

// Counted inputs: count < 0 stops at the terminator instead.
size_t counted_euc(const char *in, int count) {
    return count < 0 ? strlen(in) : static_cast<size_t>(count);
}

size_t counted_units(const kuv_wchar *in, int count) {
    return count < 0 ? unit_input_length(in, -1) : static_cast<size_t>(count);
}

// Which set a unit belongs to: 0 ASCII, 1-3 the EUC code sets. The second
// form of half-width katakana (0x8E00 | byte) counts as set 2.
int unit_set(kuv_wchar u) {
    if ((u >> 8) == 0x8E) {
        return 2;
    }
    switch (u & 0x8080) {
    case 0x8080:
        return 1;
    case 0x0080:
        return 2;
    case 0x8000:
        return 3;
    default:
        return 0;
    }
}

// ---- JIS output ----------------------------------------------------------

enum class JisShift { single, jisx0208, jisx0212 };
JisShift jis_out_shift = JisShift::single;

// A character that the end of an eujis_to_jis8 input cut in two: the bytes
// seen so far (SS2, the first byte of set 1, or SS3 with up to one byte).
struct PendingEuc {
    uchar bytes[2];
    int len = 0;
};
PendingEuc jis_out_pending;

constexpr uchar esc_roman[] = {0x1B, '(', 'J'};
constexpr uchar esc_0208[] = {0x1B, '$', 'B'};
constexpr uchar esc_0212[] = {0x1B, '$', '(', 'D'};

// Bytes needed to get from the current shift state into target.
size_t shift_length(JisShift target) {
    if (jis_out_shift == target) {
        return 0;
    }
    size_t n = jis_out_shift == JisShift::single ? 0 : sizeof esc_roman;
    if (target == JisShift::jisx0208) {
        n += sizeof esc_0208;
    } else if (target == JisShift::jisx0212) {
        n += sizeof esc_0212;
    }
    return n;
}

// Writes the escapes into target; the caller has checked the room.
uchar *write_shift(uchar *o, JisShift target) {
    if (jis_out_shift == target) {
        return o;
    }
    if (jis_out_shift != JisShift::single) {
        o = static_cast<uchar *>(mempcpy(o, esc_roman, sizeof esc_roman));
    }
    if (target == JisShift::jisx0208) {
        o = static_cast<uchar *>(mempcpy(o, esc_0208, sizeof esc_0208));
    } else if (target == JisShift::jisx0212) {
        o = static_cast<uchar *>(mempcpy(o, esc_0212, sizeof esc_0212));
    }
    jis_out_shift = target;
    return o;
}

class JisWriter {
public:
    JisWriter(char *out, int size)
        : o_(reinterpret_cast<uchar *>(out)), begin_(o_), room_(limit(size)) {}

    // One character of n bytes in the given state; false when it does not fit.
    bool put(JisShift state, const uchar *bytes, size_t n) {
        size_t need = shift_length(state) + n;
        if (need > room_) {
            return false;
        }
        o_ = write_shift(o_, state);
        for (size_t i = 0; i < n; ++i) {
            *o_++ = bytes[i];
        }
        room_ -= need;
        return true;
    }
    bool put1(JisShift state, uchar b) { return put(state, &b, 1); }
    bool put2(JisShift state, uchar b1, uchar b2) {
        const uchar b[2] = {b1, b2};
        return put(state, b, 2);
    }
    // A run of single-byte characters; returns how many of them fit.
    size_t put_run(const uchar *bytes, size_t n) {
        size_t shift = shift_length(JisShift::single);
        if (shift + 1 > room_) {
            return 0;
        }
        o_ = write_shift(o_, JisShift::single);
        room_ -= shift;
        n = std::min(n, room_);
        memcpy(o_, bytes, n);
        o_ += n;
        room_ -= n;
        return n;
    }
    // Only the escape into state; false when it does not fit.
    bool shift_only(JisShift state) { return put(state, nullptr, 0); }
    // Back to single-byte state when the room allows, also after the room
    // stopped a character, so that the output stands on its own.
    void finish() {
        if (shift_length(JisShift::single) <= room_) {
            shift_only(JisShift::single);
        }
    }
    int written() const { return static_cast<int>(o_ - begin_); }

private:
    uchar *o_;
    uchar *begin_;
    size_t room_;
};

// One EUC character (the bytes of a whole character) to JIS.
bool put_euc_as_jis(JisWriter &w, const uchar *c, size_t n) {
    if (c[0] < 0x80) {
        return w.put1(JisShift::single, c[0]);
    }
    if (c[0] == 0x8E && n == 2) {
        return w.put1(JisShift::single, c[1]);
    }
    if (c[0] == 0x8F && n == 3) {
        return w.put2(JisShift::jisx0212, c[1] & 0x7F, c[2] & 0x7F);
    }
    if (n == 2) {
        return w.put2(JisShift::jisx0208, c[0] & 0x7F, c[1] & 0x7F);
    }
    // A byte that begins no EUC character goes out as it is.
    return w.put1(JisShift::single, c[0]);
}

// Bytes of the EUC character that begins with b, as the JIS and Shift_JIS
// writers read it.
size_t euc_char_length(uchar b) {
    if (b == 0x8E) {
        return 2;
    }
    if (b == 0x8F) {
        return 3;
    }
    if (b >= 0xA1 && b <= 0xFE) {
        return 2;
    }
    return 1;
}

// ---- JIS input -----------------------------------------------------------

struct Graphic {
    int width;
    int mask;
};

struct JisInput {
    Graphic g[4] = {{1, 0}, {1, 0x0080}, {1, 0x0080}, {2, 0x8000}};
    int gl = 0;
    int gr = 1;
    int single_shift = -1; // G2 or G3 for the next character read through GL
    uchar esc[4] = {};     // an escape sequence read so far, ESC first
    int esc_len = 0;
    int first = -1; // first byte of a double-byte character
    int first_mask = 0;
    bool first_through_gl = false;
};
JisInput jis_in;

// Matches an escape sequence (after ESC) against the designations.
// 1: complete (applied), 0: a prefix so far, -1: no row matches.
int match_designation(const uchar *s, int n) {
    struct Row {
        const char *seq;
        int g;
        Graphic set;
    };
    static constexpr Row rows[] = {
        {"(B", 0, {1, 0}},       {"(J", 0, {1, 0}},
        {"(I", 0, {1, 0x0080}},  {"$B", 0, {2, 0x8080}},
        {"$(B", 0, {2, 0x8080}}, {")I", 1, {1, 0x0080}},
        {"$)B", 1, {2, 0x8080}}, {"$)D", 1, {2, 0x8000}},
        {"$(D", 0, {2, 0x8000}},
    };
    bool prefix = false;
    for (const Row &r : rows) {
        size_t len = strlen(r.seq);
        if (static_cast<size_t>(n) > len || memcmp(r.seq, s, n) != 0) {
            continue;
        }
        if (static_cast<size_t>(n) == len) {
            jis_in.g[r.g] = r.set;
            return 1;
        }
        prefix = true;
    }
    return prefix ? 0 : -1;
}

class UnitWriter {
public:
    UnitWriter(kuv_wchar *out, int size) : o_(out), room_(limit(size)) {}
    bool has_room(size_t n = 1) const { return n <= room_ - used_; }
    void put(kuv_wchar u) { o_[used_++] = u; }
    size_t used() const { return used_; }

private:
    kuv_wchar *o_;
    size_t room_;
    size_t used_ = 0;
};

// Feeds one byte to the decoder. Returns false, without consuming the byte,
// when the output has no room for what the byte produces.
bool jis_decode_byte(UnitWriter &w, uchar c) {
    JisInput &st = jis_in;
    if (st.esc_len > 0) {
        st.esc[st.esc_len] = c;
        if (st.esc_len == 1) {
            int *target = nullptr;
            int set = 0;
            switch (c) {
            case 0x6E:
                target = &st.gl, set = 2;
                break;
            case 0x6F:
                target = &st.gl, set = 3;
                break;
            case 0x7C:
                target = &st.gr, set = 3;
                break;
            case 0x7D:
                target = &st.gr, set = 2;
                break;
            case 0x7E:
                target = &st.gr, set = 1;
                break;
            default:
                break;
            }
            if (target != nullptr) {
                *target = set;
                st.esc_len = 0;
                return true;
            }
        }
        int m = match_designation(st.esc + 1, st.esc_len);
        if (m == 0) {
            ++st.esc_len;
            return true;
        }
        if (m < 0) {
            // Not ours: ESC and the bytes read so far go out as they are.
            if (!w.has_room(st.esc_len + 1)) {
                return false;
            }
            for (int i = 0; i <= st.esc_len; ++i) {
                w.put(st.esc[i]);
            }
        }
        st.esc_len = 0;
        return true;
    }
    if (c == 0x1B) {
        st.esc[0] = c;
        st.esc_len = 1;
        return true;
    }
    if (c == 0x8E || c == 0x8F) {
        st.single_shift = c == 0x8E ? 2 : 3;
        return true;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xA0)) {
        // A control abandons a double-byte character begun before it.
        if (!w.has_room()) {
            return false;
        }
        st.first = -1;
        w.put(c);
        return true;
    }
    if (st.first >= 0) {
        if (!w.has_room()) {
            return false;
        }
        w.put(static_cast<kuv_wchar>(((st.first & 0x7F) << 8) | (c & 0x7F) |
                                     st.first_mask));
        st.first = -1;
        if (st.first_through_gl) {
            st.single_shift = -1;
        }
        return true;
    }
    bool through_gl = c < 0x80;
    int gi =
        through_gl ? (st.single_shift >= 0 ? st.single_shift : st.gl) : st.gr;
    const Graphic &g = st.g[gi];
    if (g.width == 2) {
        st.first = c;
        st.first_mask = g.mask;
        st.first_through_gl = through_gl;
        return true;
    }
    if (!w.has_room()) {
        return false;
    }
    w.put(static_cast<kuv_wchar>((c & 0x7F) | g.mask));
    if (through_gl) {
        st.single_shift = -1;
    }
    return true;
}

// ---- Shift_JIS -----------------------------------------------------------

// JIS X 0208 row and cell (0x21-0x7E) to the two Shift_JIS bytes.
inline void jis_to_sjis_pair(int j1, int j2, uchar *s) {
    int r = (j1 - 0x21) >> 1;
    s[0] = static_cast<uchar>(r + (r >= 31 ? 0xC1 : 0x81));
    int c = j2 + ((j1 & 1) != 0 ? 0x1F : 0x7D);
    if (c >= 0x7F) {
        ++c;
    }
    s[1] = static_cast<uchar>(c);
}

bool sjis_lead(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

bool sjis_trail(int b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The two Shift_JIS bytes (a lead and a trail byte) to row and cell.
inline void sjis_to_jis_pair(int s1, int s2, int *j1, int *j2) {
    int r = s1 >= 0xE0 ? s1 - 0xC1 : s1 - 0x81;
    if (s2 >= 0x9F) {
        *j1 = 2 * r + 0x22;
        *j2 = s2 - 0x7E;
    } else {
        *j1 = 2 * r + 0x21;
        *j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
}

// A double-byte Shift_JIS character at p (n bytes left, n >= 2) as row and
// cell; returns the bytes it takes. A pair outside JIS X 0208 reads as the
// geta mark, and a trail byte that cannot be one is left for the next
// character, so that a broken pair never swallows a newline or turns into
// bytes that would take the EUC text out of step.
size_t sjis_double(const uchar *p, int *j1, int *j2) {
    if (sjis_lead(p[0]) && sjis_trail(p[1])) {
        sjis_to_jis_pair(p[0], p[1], j1, j2);
        return 2;
    }
    *j1 = 0x22;
    *j2 = 0x2E;
    return sjis_trail(p[1]) ? 2 : 1;
}

// Neither Shift_JIS nor JIS X 0208 has JIS X 0212; such a character becomes
// the geta mark.
constexpr uchar sjis_geta[2] = {0x81, 0xAC};

// Scratch buffers of the two-step conversions.
kuv_wchar scratch_units[1000];
char scratch_euc[2000];

int widths_from_default() {
    static const int packed = create_cswidth("2,1,2");
    return packed;
}

} // namespace

// ---- Code-set widths -----------------------------------------------------

int create_cswidth(const char *text) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    auto digit = [](char ch) {
        int v = ch - '0';
        return v == 1 || v == 2 ? v : 0;
    };
    int packed = 0;
    const char *p = text;
    for (int set = 0; set < 3 && *p != '\0'; ++set) {
        int bytes = digit(*p++);
        int columns = bytes;
        if (*p == ':') {
            ++p;
            columns = *p != '\0' ? digit(*p++) : 0;
        }
        int shift = 16 - 8 * set;
        packed |= bytes << (shift + 4) | columns << shift;
        if (*p != ',') {
            break;
        }
        ++p;
    }
    return packed;
}

void set_cswidth(int packed) {
    cswidth[0] = (packed >> 20) & 0xF;
    cswidth[1] = (packed >> 12) & 0xF;
    cswidth[2] = (packed >> 4) & 0xF;
    cswidth[3] = (packed >> 16) & 0xF;
    cswidth[4] = (packed >> 8) & 0xF;
    cswidth[5] = packed & 0xF;
}

const char *get_cswidth_name(const char *locale) {
    if (locale == nullptr || *locale == '\0') {
        return getenv("CSWIDTH");
    }
    size_t n = strlen(locale);
    for (const CsWidthRow &row : cswidth_rows) {
        if (strncmp(row.locale, locale, n) != 0) {
            continue;
        }
        if (const char *v = getenv(row.variable)) {
            return v;
        }
        if (const char *v = getenv("CSWIDTH")) {
            return v;
        }
        return row.default_width;
    }
    return nullptr;
}

int get_cswidth(int i) {
    return i >= 0 && i < 6 ? cswidth[i] : 0;
}

int get_cs_mask(int i) {
    return i >= 0 && i < 3 ? cs_mask[i] : 0;
}

int get_cswidth_by_char(unsigned char c) {
    if (c == 0x8E) {
        return cswidth[1] + 1;
    }
    if (c == 0x8F) {
        return cswidth[2] + 1;
    }
    return c >= 0xA0 ? cswidth[0] : 1;
}

int columnlen(const char *euc) {
    const uchar *p = reinterpret_cast<const uchar *>(euc);
    int cols = 0;
    while (*p != 0) {
        if (*p < 0x80) {
            ++cols;
            ++p;
            continue;
        }
        int set = 1;
        if (*p == 0x8E || *p == 0x8F) {
            set = *p == 0x8E ? 2 : 3;
            ++p;
        }
        cols += cswidth[set + 2];
        // A set 1 byte always moves on, even with a width of 0, and no
        // width steps over the terminator.
        int step = cswidth[set - 1];
        if (set == 1 && step == 0) {
            step = 1;
        }
        for (int i = 0; i < step && *p != 0; ++i) {
            ++p;
        }
    }
    return cols;
}

int columnlen_w(const kuv_wchar *units) {
    int cols = 0;
    for (; *units != 0; ++units) {
        switch (*units & 0x8080) {
        case 0x8080:
            cols += cswidth[3];
            break;
        case 0x0080:
            cols += cswidth[4];
            break;
        case 0x8000:
            cols += cswidth[5];
            break;
        default:
            cols += 1;
            break;
        }
    }
    return cols;
}

// ---- EUC <-> internal code -----------------------------------------------

namespace {

// First index from `from` up to `to` that holds the 0 unit, else `to`. The
// units are read in order and none after the 0 unit.
size_t scan_units(const kuv_wchar *in, size_t from, size_t to) {
    size_t k = from;
    while (to - k >= 4 && in[k] != 0 && in[k + 1] != 0 && in[k + 2] != 0 &&
           in[k + 3] != 0) {
        k += 4;
    }
    while (k < to && in[k] != 0) {
        ++k;
    }
    return k;
}

} // namespace

int ieuc_to_eeuc(char *out, int size, const kuv_wchar *in, int count) {
    const size_t lim = limit(count);
    const size_t room = limit(size);
    uchar *o = reinterpret_cast<uchar *>(out);
    // Local copies: the byte stores may alias the table.
    const int w1 = cswidth[0], w2 = cswidth[1], w3 = cswidth[2];
    size_t i = 0, used = 0;
    // One unit (not 0) with every check; false when the room stops it.
    auto put = [&](kuv_wchar u) {
        const int bits = u & 0x8080;
        if (bits == 0 || u == 0xFFFF) {
            if (used >= room) {
                return false;
            }
            o[used++] = static_cast<uchar>(u);
            return true;
        }
        int width, ss;
        if (bits == 0x8080) {
            width = w1, ss = 0;
        } else if (bits == 0x0080) {
            width = w2, ss = 0x8E;
        } else {
            width = w3, ss = 0x8F;
        }
        if (width == 0) {
            return true;
        }
        const size_t len = (width >= 2 ? 2 : 1) + (ss != 0 ? 1 : 0);
        if (room - used < len) {
            return false;
        }
        if (ss != 0) {
            o[used++] = static_cast<uchar>(ss);
        }
        if (width >= 2) {
            o[used++] = static_cast<uchar>((u >> 8) | 0x80);
        }
        o[used++] = static_cast<uchar>((u & 0xFF) | 0x80);
        return true;
    };
#ifdef __SSE2__
    {
        // Blocks of eight units while the room holds the most that ASCII and
        // set 1 can write; the rest goes unit by unit below.
        const __m128i zero = _mm_setzero_si128();
        const __m128i hi = _mm_set1_epi16(static_cast<short>(0x8080));
        const __m128i ones = _mm_set1_epi16(-1);
        const __m128i low = _mm_set1_epi16(0x00FF);
        // Units up to `known` are inside the input. Each unit is looked at
        // before its block is loaded, so no load reaches past the 0 unit or
        // the count.
        size_t known = 0;
        while (room - used >= 16) {
            if (known < i + 8) {
                known = scan_units(in, known, std::min(lim, i + 64));
                if (known < i + 8) {
                    break;
                }
            }
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i bits = _mm_and_si128(v, hi);
            const __m128i ascii = _mm_cmpeq_epi16(bits, zero);
            if (_mm_movemask_epi8(ascii) == 0xFFFF) {
                // The low bytes alone: packing saturates a high byte.
                const __m128i lo = _mm_and_si128(v, low);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o + used),
                                 _mm_packus_epi16(lo, lo));
                used += 8;
                i += 8;
                continue;
            }
            const __m128i set1 = _mm_andnot_si128(_mm_cmpeq_epi16(v, ones),
                                                  _mm_cmpeq_epi16(bits, hi));
            if (w1 == 2 &&
                _mm_movemask_epi8(_mm_or_si128(ascii, set1)) == 0xFFFF) {
                const __m128i swapped =
                    _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                if (_mm_movemask_epi8(ascii) == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + used),
                                     swapped);
                    used += 16;
                    i += 8;
                    continue;
                }
                // Each unit's bytes in order, ASCII as its byte and a 0 that
                // the next unit overwrites. The last unit goes byte by byte,
                // so nothing is written past the output.
                alignas(16) uint16_t lanes[8];
                _mm_store_si128(reinterpret_cast<__m128i *>(lanes),
                                _mm_or_si128(_mm_and_si128(set1, swapped),
                                             _mm_andnot_si128(set1, v)));
                for (int j = 0; j < 7; ++j) {
                    memcpy(o + used, &lanes[j], 2);
                    used += 1 + ((lanes[j] >> 7) & 1);
                }
                const unsigned last = lanes[7];
                const size_t step = 1 + ((last >> 7) & 1);
                o[used] = static_cast<uchar>(last);
                o[used + step - 1] =
                    static_cast<uchar>(last >> (8 * (step - 1)));
                used += step;
                i += 8;
                continue;
            }
            for (size_t end = i + 8; i < end; ++i) {
                if (!put(in[i])) {
                    return static_cast<int>(used);
                }
            }
        }
    }
#endif
    for (; i < lim && in[i] != 0; ++i) {
        if (!put(in[i])) {
            break;
        }
    }
    return static_cast<int>(used);
}

int eeuc_to_ieuc(kuv_wchar *out, int size, const char *in, int count) {
    const uchar *p = reinterpret_cast<const uchar *>(in);
    const size_t n = euc_input_length(in, count);
    const size_t room = limit(size);
    const int w1 = cswidth[0], w2 = cswidth[1], w3 = cswidth[2];
    size_t i = 0, used = 0;
    while (i < n) {
#ifdef __SSE2__
        // Runs of ASCII sixteen bytes at a time.
        if (n - i >= 16 && room - used >= 16) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const int mask = _mm_movemask_epi8(v);
            if (mask == 0) {
                const __m128i z = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used),
                                 _mm_unpacklo_epi8(v, z));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used + 8),
                                 _mm_unpackhi_epi8(v, z));
                used += 16;
                i += 16;
                continue;
            }
            // The ASCII bytes before the first other one.
            const int k = __builtin_ctz(static_cast<unsigned>(mask));
            for (int j = 0; j < k; ++j) {
                out[used + j] = p[i + j];
            }
            used += k;
            i += k;
        }
#endif
        const uchar c = p[i];
        // ASCII and set 1 with the default width, without a branch on
        // which of the two it is.
        if (n - i >= 2 && used < room && w1 == 2 && (c < 0x80 || c >= 0xA0)) {
            const bool ascii = c < 0x80;
            const kuv_wchar pair =
                static_cast<kuv_wchar>(((c << 8) | p[i + 1]) | 0x8080);
            out[used++] = ascii ? c : pair;
            i += ascii ? 1 : 2;
            continue;
        }
        if (c >= 0xA0) {
            if (w1 == 0) {
                ++i;
                continue;
            }
            if (used >= room) {
                break;
            }
            if (w1 == 1) {
                out[used++] = static_cast<kuv_wchar>((c & 0x7F) | 0x8080);
                ++i;
                continue;
            }
            if (n - i < 2) {
                break; // cut in two by the end of the input
            }
            out[used++] = static_cast<kuv_wchar>(((c & 0x7F) << 8) |
                                                 (p[i + 1] & 0x7F) | 0x8080);
            i += 2;
            continue;
        }
        if (c != 0x8E && c != 0x8F) {
            if (used >= room) {
                break;
            }
            out[used++] = c;
            ++i;
            continue;
        }
        const int width = c == 0x8E ? w2 : w3;
        const int mask = c == 0x8E ? 0x0080 : 0x8000;
        if (width == 0) {
            i += n - i >= 2 ? 2 : 1;
            continue;
        }
        const size_t len = 1 + (width >= 2 ? 2 : 1);
        if (n - i < len || used >= room) {
            break;
        }
        if (width >= 2) {
            out[used++] = static_cast<kuv_wchar>(((p[i + 1] & 0x7F) << 8) |
                                                 (p[i + 2] & 0x7F) | mask);
        } else {
            out[used++] = static_cast<kuv_wchar>((p[i + 1] & 0x7F) | mask);
        }
        i += len;
    }
    return static_cast<int>(used * 2);
}

void kuv_delete_w_ss2(kuv_wchar *units, int n) {
    if (n == 0) {
        return;
    }
    size_t lim = limit(n);
    for (size_t i = 0; i < lim && units[i] != 0; ++i) {
        if ((units[i] >> 8) == 0x8E) {
            units[i] &= 0xFF;
        }
    }
}

int iujis_to_eujis(char *out, int size, const kuv_wchar *in, int count) {
    set_cswidth(widths_from_default());
    return ieuc_to_eeuc(out, size, in, count);
}

int eujis_to_iujis(kuv_wchar *out, const char *in, int count) {
    set_cswidth(widths_from_default());
    return eeuc_to_ieuc(out, -1, in, count);
}

// ---- JIS -----------------------------------------------------------------

int iujis_to_jis8(char *out, int size, const kuv_wchar *in, int count) {
    JisWriter w(out, size);
    const size_t n = counted_units(in, count);
    for (size_t i = 0; i < n; ++i) {
        const kuv_wchar u = in[i];
        bool ok;
        switch (unit_set(u)) {
        case 0:
        case 2:
            ok = w.put1(JisShift::single, static_cast<uchar>(u));
            break;
        case 1:
            ok = w.put2(JisShift::jisx0208, (u >> 8) & 0x7F, u & 0x7F);
            break;
        default:
            ok = w.put2(JisShift::jisx0212, (u >> 8) & 0x7F, u & 0x7F);
            break;
        }
        if (!ok) {
            break;
        }
    }
    w.finish();
    return w.written();
}

int eujis_to_jis8(char *out, int size, const char *in, int count) {
    JisWriter w(out, size);
    const uchar *p = reinterpret_cast<const uchar *>(in);
    const size_t n = counted_euc(in, count);
    size_t i = 0;
    PendingEuc &pend = jis_out_pending;
    if (pend.len > 0) {
        size_t need = euc_char_length(pend.bytes[0]);
        uchar c[3];
        memcpy(c, pend.bytes, pend.len);
        size_t have = pend.len;
        while (have < need && i < n) {
            c[have++] = p[i++];
        }
        if (have < need) {
            // Still not whole: keep what there is for the next call.
            memcpy(pend.bytes, c, have);
            pend.len = static_cast<int>(have);
            return w.written();
        }
        if (!put_euc_as_jis(w, c, need)) {
            w.finish();
            return w.written();
        }
        pend.len = 0;
    }
    while (i < n) {
        if (p[i] < 0x80) {
            size_t run = 1;
            while (i + run < n && p[i + run] < 0x80) {
                ++run;
            }
            size_t put = w.put_run(p + i, run);
            i += put;
            if (put < run) {
                break;
            }
            continue;
        }
        const size_t need = euc_char_length(p[i]);
        if (n - i < need) {
            // Cut by the end of the input: switch now, finish next time.
            JisShift s = p[i] == 0x8E   ? JisShift::single
                         : p[i] == 0x8F ? JisShift::jisx0212
                                        : JisShift::jisx0208;
            if (!w.shift_only(s)) {
                break;
            }
            pend.len = static_cast<int>(n - i);
            memcpy(pend.bytes, p + i, n - i);
            return w.written();
        }
        if (!put_euc_as_jis(w, p + i, need)) {
            break;
        }
        i += need;
    }
    w.finish();
    return w.written();
}

int jis_to_iujis(kuv_wchar *out, int size, const char *in, int count) {
    UnitWriter w(out, size);
    const uchar *p = reinterpret_cast<const uchar *>(in);
    const size_t n = counted_euc(in, count);
    for (size_t i = 0; i < n; ++i) {
        if (!jis_decode_byte(w, p[i])) {
            break;
        }
    }
    return static_cast<int>(w.used() * 2);
}

int jis_to_eujis(char *out, int size, const char *in, int count) {
    int units = jis_to_iujis(scratch_units, 999, in, count) / 2;
    scratch_units[units] = 0;
    return iujis_to_eujis(out, size, scratch_units, units);
}

// ---- Shift_JIS -----------------------------------------------------------

int eujis_to_sjis(char *out, int size, const char *in, int count) {
    const uchar *p = reinterpret_cast<const uchar *>(in);
    uchar *o = reinterpret_cast<uchar *>(out);
    const size_t n = counted_euc(in, count);
    const size_t room = limit(size);
    size_t i = 0, used = 0;
    while (i < n) {
        const uchar c = p[i];
        const size_t need = euc_char_length(c);
        if (n - i < need) {
            break; // a character cut by the end of the input is dropped
        }
        if (need == 1) {
            if (used >= room) {
                break;
            }
            o[used++] = c;
        } else if (c == 0x8E) {
            if (used >= room) {
                break;
            }
            o[used++] = p[i + 1];
        } else {
            if (room - used < 2) {
                break;
            }
            if (c == 0x8F) {
                memcpy(o + used, sjis_geta, 2);
            } else {
                jis_to_sjis_pair(c & 0x7F, p[i + 1] & 0x7F, o + used);
            }
            used += 2;
        }
        i += need;
    }
    return static_cast<int>(used);
}

int sjis_to_eujis(char *out, int size, const char *in, int count) {
    const uchar *p = reinterpret_cast<const uchar *>(in);
    uchar *o = reinterpret_cast<uchar *>(out);
    const size_t n = counted_euc(in, count);
    const size_t room = limit(size);
    size_t i = 0, used = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            if (used >= room) {
                break;
            }
            o[used++] = c;
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            if (room - used < 2) {
                break;
            }
            o[used++] = 0x8E;
            o[used++] = c;
            ++i;
        } else {
            if (n - i < 2) {
                break; // a lead byte at the very end is dropped
            }
            if (room - used < 2) {
                break;
            }
            int j1, j2;
            i += sjis_double(p + i, &j1, &j2);
            o[used++] = static_cast<uchar>(j1 | 0x80);
            o[used++] = static_cast<uchar>(j2 | 0x80);
        }
    }
    return static_cast<int>(used);
}

int iujis_to_sjis(char *out, int size, const kuv_wchar *in, int count) {
    uchar *o = reinterpret_cast<uchar *>(out);
    const size_t n = counted_units(in, count);
    const size_t room = limit(size);
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        const kuv_wchar u = in[i];
        const int set = unit_set(u);
        if (set == 0 || set == 2) {
            if (used >= room) {
                break;
            }
            o[used++] = static_cast<uchar>(u);
            continue;
        }
        if (room - used < 2) {
            break;
        }
        if (set == 1) {
            jis_to_sjis_pair((u >> 8) & 0x7F, u & 0x7F, o + used);
        } else {
            memcpy(o + used, sjis_geta, 2);
        }
        used += 2;
    }
    return static_cast<int>(used);
}

int sjis_to_iujis(kuv_wchar *out, int size, const char *in, int count) {
    const uchar *p = reinterpret_cast<const uchar *>(in);
    const size_t n = counted_euc(in, count);
    const size_t room = limit(size);
    size_t i = 0, used = 0;
    while (i < n && used < room) {
        const uchar c = p[i];
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
            out[used++] = c;
            ++i;
            continue;
        }
        if (n - i < 2) {
            break;
        }
        int j1, j2;
        i += sjis_double(p + i, &j1, &j2);
        out[used++] = static_cast<kuv_wchar>(0x8080 | j1 << 8 | j2);
    }
    return static_cast<int>(used * 2);
}

int sjis_to_jis8(char *out, int size, const char *in, int count) {
    int bytes = sjis_to_eujis(scratch_euc, 1999, in, count);
    scratch_euc[bytes] = '\0';
    return eujis_to_jis8(out, size, scratch_euc, bytes);
}

int jis_to_sjis(char *out, int size, const char *in, int count) {
    int units = jis_to_iujis(scratch_units, 999, in, count) / 2;
    scratch_units[units] = 0;
    return iujis_to_sjis(out, size, scratch_units, units);
}

void kuv_code_reset_state() {
    jis_out_shift = JisShift::single;
    jis_out_pending = PendingEuc{};
    jis_in = JisInput{};
}

} // namespace kuv
