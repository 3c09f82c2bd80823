/*
 * Tests the converters between EUC-JP, an internal code of 16-bit units, JIS with escape
 * sequences, and Shift_JIS, against literal bytes and, for the whole JIS X 0208 table, against
 * glibc iconv. Small helpers size a buffer, call a converter and cut the buffer to the returned
 * length, so that tests compare whole values. The character set widths and the JIS shift states
 * live on between calls; the fixture sets them back around each test, and tests that need a fresh
 * state midway reset it themselves. The last test watches memory with a hardware breakpoint to
 * show where the readers stop.
 */
#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>

#include "common/base/kuv_code.h"
#include "common/base/kuv_str.h"

using namespace kuv;

namespace {

using units = std::vector<kuv_wchar>;

// The whole of in through glibc iconv, or nullopt when it refuses it.
std::optional<std::string> iconv_all(const char *to, const char *from,
                                     const std::string &in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Four bytes for each input byte and 16 more leave room for escape sequences; if the room ran
    // out, iconv would fail and the result would be nullopt.
    std::string out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = out.data();
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r != static_cast<size_t>(-1)) {
        // A call without input writes the sequence that returns to the initial state. Without it,
        // ISO-2022-JP text ending in a kanji would lack its closing escape.
        r = iconv(cd, nullptr, nullptr, &dst, &dst_left);
    }
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        return std::nullopt;
    }
    out.resize(out.size() - dst_left);
    return out;
}

// Every two-byte EUC character of JIS X 0208 that iconv knows.
std::string all_jisx0208_euc() {
    std::string all;
    for (int r = 0xA1; r <= 0xFE; ++r) {
        for (int c = 0xA1; c <= 0xFE; ++c) {
            std::string ch = {static_cast<char>(r), static_cast<char>(c)};
            if (iconv_all("UCS-2BE", "EUC-JP", ch)) {
                all += ch;
            }
        }
    }
    return all;
}

units to_units(const std::string &euc, int size = -1) {
    // No character gives more units than it has bytes, so this is enough room. The converter
    // returns bytes, not units, hence the division by 2 below; its size argument, however, counts
    // units.
    units out(euc.size() + 1);
    int n = eeuc_to_ieuc(out.data(), size, euc.c_str(), -1);
    out.resize(n / 2);
    return out;
}

std::string to_euc(units in, int size = -1) {
    // The count of -1 below means "up to the 0 unit", so one is added to the copy. Three bytes a
    // unit is the most that can come out: a single shift and two bytes for set 3.
    in.push_back(0);
    std::string out(in.size() * 3, '\0');
    out.resize(ieuc_to_eeuc(out.data(), size, in.data(), -1));
    return out;
}

class Code : public testing::Test {
protected:
    void SetUp() override { kuv_code_reset_state(); }
    // The widths belong to the process and the environment variables override the defaults, so
    // either would leak into the next test if left changed.
    void TearDown() override {
        set_cswidth(0x221122);
        unsetenv("JCSWIDTH");
        unsetenv("CSWIDTH");
    }
};

TEST_F(Code, CreateCsWidth) {
    // Each set takes one byte of the packed value, set 1 highest: byte width in the upper four
    // bits, columns in the lower. "2:1,1,2" gives 0x21, 0x11, 0x22; without a colon the columns
    // equal the byte width. The 3 in "3,1" is out of range and leaves 0 for its set while reading
    // goes on, but the unknown separator in "2;1,2" ends the reading. A fourth set is ignored.
    struct Case {
        const char *text;
        int packed;
    } cases[] = {
        {"2,1,2", 0x221122},
        {"2:1,1,2", 0x211122},
        {"3,1", 0x001100},
        {"", 0},
        {nullptr, 0},
        {"2,", 0x220000},
        {"1:2,2:1,1:1", 0x122111},
        {"2;1,2", 0x220000},
        {"2:", 0x200000},
        {"2,1,2,1", 0x221122},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(create_cswidth(c.text), c.packed)
            << (c.text ? c.text : "NULL");
    }
}

TEST_F(Code, WidthTable) {
    set_cswidth(0x211122);
    // Indexes 0 to 2 are the byte widths of sets 1 to 3, and 3 to 5 their columns: 0x211122 splits
    // into 2, 1, 2 and 1, 1, 2.
    int want[] = {2, 1, 2, 1, 1, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(get_cswidth(i), want[i]) << i;
    }
    EXPECT_EQ(get_cs_mask(0), 0x8080);
    EXPECT_EQ(get_cs_mask(1), 0x0080);
    EXPECT_EQ(get_cs_mask(2), 0x8000);
    set_cswidth(0x221122);
    // The lead byte alone decides, and a single shift counts as part of the character: 0x8E plus
    // one byte is 2, 0x8F plus two is 3.
    struct Case {
        unsigned char byte;
        int width;
    } cases[] = {{0x8E, 2}, {0x8F, 3}, {0xA0, 2}, {0xFF, 2},
                 {0x9F, 1}, {0x41, 1}, {0x00, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(get_cswidth_by_char(c.byte), c.width) << int(c.byte);
    }
}

TEST_F(Code, CsWidthName) {
    EXPECT_STREQ(get_cswidth_name("ja"), "2,1,2");
    EXPECT_STREQ(get_cswidth_name("ja_JP"), "2,1,2");
    EXPECT_EQ(get_cswidth_name("ja_JP.eucJP"), nullptr);
    EXPECT_EQ(get_cswidth_name("ko"), nullptr);
    EXPECT_EQ(get_cswidth_name(nullptr), nullptr);
    // CSWIDTH takes precedence over the built-in answer for the locale name, and JCSWIDTH, set
    // further down, over CSWIDTH.
    setenv("CSWIDTH", "1,1,1", 1);
    EXPECT_STREQ(get_cswidth_name(""), "1,1,1");
    EXPECT_STREQ(get_cswidth_name("ja"), "1,1,1");
    setenv("JCSWIDTH", "2:1,1,2", 1);
    EXPECT_STREQ(get_cswidth_name("ja"), "2:1,1,2");
}

TEST_F(Code, Columns) {
    // Columns differ from bytes: these four characters take 1, 2, 2 and 3 bytes but 1, 2, 1 and 2
    // columns.
    EXPECT_EQ(columnlen("a\xa4\xa2\x8e\xb1\x8f\xb0\xa1"), 1 + 2 + 1 + 2);
    // The set of a unit is its 0x8080 bits, so the second katakana form
    // counts as set 1 here.
    const kuv_wchar w[] = {0x61, 0xA4A2, 0x00B1, 0xB021, 0x8EB1, 0x4141, 0};
    EXPECT_EQ(columnlen_w(w), 1 + 2 + 1 + 2 + 2 + 1);
    // A character cut by the terminator does not step over it.
    EXPECT_EQ(columnlen("\xa4"), 2);
    EXPECT_EQ(columnlen("\x8f\xb0"), 2);
    // Width 0 for set 1 still moves on.
    set_cswidth(0x001122);
    EXPECT_EQ(columnlen("\xa4\xa2"), 0);
}

TEST_F(Code, EucAndInternalExamples) {
    // Bits 0x8080 of a unit tell its set: both for set 1, 0x0080 for set 2, 0x8000 for set 3, none
    // for ASCII. So \x8f\xb0\xa1 loses its single shift and the top bit of its last byte, giving
    // 0xB021, while \x8e\xb1 becomes 0x00B1.
    struct Case {
        std::string euc;
        units internal;
    } cases[] = {
        {"\xa4\xa2", {0xA4A2}},
        {"\x8e\xb1", {0x00B1}},
        {"\x8f\xb0\xa1", {0xB021}},
        {"\xb4\xc1\xbb\xfa\x8e\xb1x", {0xB4C1, 0xBBFA, 0xB1, 0x78}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(to_units(c.euc), c.internal) << c.euc;
        EXPECT_EQ(to_euc(c.internal), c.euc);
    }
    // C1 bytes read as units of the same value, which are set 2 on the way
    // back out.
    EXPECT_EQ(to_units("a\x7f\x80\x9f"), (units{0x61, 0x7F, 0x80, 0x9F}));
    EXPECT_EQ(to_euc({0x80}), "\x8e\x80");
    // Both forms of half-width katakana, and 0xFFFF, on the way out.
    EXPECT_EQ(to_euc({0x8EB1, 0xFFFF}), "\x8e\xb1\xff");
}

TEST_F(Code, EveryJisX0208CellRoundTrips) {
    for (int r = 0xA1; r <= 0xFE; ++r) {
        for (int c = 0xA1; c <= 0xFE; ++c) {
            std::string euc = {static_cast<char>(r), static_cast<char>(c)};
            units u = to_units(euc);
            ASSERT_EQ(u, units{static_cast<kuv_wchar>(r << 8 | c)});
            ASSERT_EQ(to_euc(u), euc);
        }
    }
}

TEST_F(Code, EucReaderLimits) {
    kuv_wchar out[8] = {};
    // Count cuts a character: it is not read.
    EXPECT_EQ(eeuc_to_ieuc(out, -1, "a\xa4\xa2", 2), 2);
    EXPECT_EQ(eeuc_to_ieuc(out, -1, "\x8f\xb0\xa1", 2), 0);
    EXPECT_EQ(eeuc_to_ieuc(out, -1, "\x8f\xb0\xa1", 3), 2);
    // Room in units.
    EXPECT_EQ(eeuc_to_ieuc(out, 1, "\xa4\xa2\xa4\xa4", -1), 2);
    EXPECT_EQ(out[0], 0xA4A2);
    EXPECT_EQ(eeuc_to_ieuc(out, 0, "a", -1), 0);
    // The terminator ends even a cut character.
    EXPECT_EQ(eeuc_to_ieuc(out, -1, "\xa4", 5), 0);
    EXPECT_EQ(eeuc_to_ieuc(out, -1, "\x8e", 5), 0);
    // A set of width 0 skips its bytes.
    set_cswidth(0x220022);
    EXPECT_EQ(eeuc_to_ieuc(out, -1, "\x8e\xb1z", -1), 2);
    EXPECT_EQ(out[0], 'z');
}

TEST_F(Code, EucWriterRoom) {
    char out[8] = {};
    // These units need 1, 3 and 2 bytes. A character is written whole or not at all, so a room of
    // 3 stops after the "a" and a room of 5 after the second unit.
    const kuv_wchar in[] = {0x61, 0xB021, 0x00B1, 0};
    struct Case {
        int size;
        int written;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 4}, {5, 4}, {6, 6}, {-1, 6}};
    for (const Case &c : cases) {
        EXPECT_EQ(ieuc_to_eeuc(out, c.size, in, -1), c.written) << c.size;
    }
    EXPECT_EQ(ieuc_to_eeuc(out, -1, in, 2), 4);
    // Set 3 now has width 0 and not even its single shift is written: 1 byte for "a" and 2 for the
    // katakana.
    set_cswidth(0x221100);
    EXPECT_EQ(ieuc_to_eeuc(out, -1, in, -1), 3); // set 3 has no bytes
    // With width 1 set 3 keeps its single shift and only the low byte of the unit: 0xB021 becomes
    // \x8f\xa1, for 1 + 2 + 2 bytes in all.
    set_cswidth(0x221111);
    EXPECT_EQ(ieuc_to_eeuc(out, -1, in, -1), 5);
    EXPECT_EQ(std::string(out, 3), "a\x8f\xa1");
}

// The writer takes eight units at a time where it can; against the rule
// applied unit by unit, with the input shifted across the blocks and the 0
// unit, the count and the room at every position. Nothing may be written
// past the bytes it returns.
TEST_F(Code, EucWriterBlocksMatchUnitByUnit) {
    // The expected bytes for one unit, built straight from the set bits and the current widths. It
    // asks get_cswidth at each call, so it follows the widths set in the loop below.
    auto bytes = [](kuv_wchar u) {
        const int bits = u & 0x8080;
        if (bits == 0 || u == 0xFFFF) {
            return std::string(1, static_cast<char>(u));
        }
        const int set = bits == 0x8080 ? 1 : bits == 0x0080 ? 2 : 3;
        const int width = get_cswidth(set - 1);
        std::string b;
        if (width == 0) {
            return b;
        }
        if (set > 1) {
            b += set == 2 ? '\x8e' : '\x8f';
        }
        if (width == 2) {
            b += static_cast<char>((u >> 8) | 0x80);
        }
        return b + static_cast<char>((u & 0xFF) | 0x80);
    };
    // The runs are longer than a block of eight, so a block can be all of one kind, and their
    // lengths are no multiples of eight, so others straddle the change.
    units text(13, 'a');                 // ASCII
    text.insert(text.end(), 19, 0xA4A2); // set 1
    // Units without the set bits go out as their low byte, whatever their
    // high byte holds.
    for (kuv_wchar u :
         {0x0141, 0x7F7F, 0x4142, 0x0100, 0x2A2A, 0x3F00, 0x0161, 0x7E20}) {
        text.insert(text.end(), 2, u);
    }
    // ASCII and set 1 mixed, then the other sets, 0xFFFF and the second
    // form of half-width katakana.
    text.insert(text.end(),
                {'a', 0xA4A2, 'b', 'c', 0xB4C1, 0xBBFA, 'd', 0xA1A1, 'e', 'f',
                 'g', 0xA3B0, 0x00B1, 0xB021, 0xFFFF, 0x8EB1, 0x7F, 0x80});
    text.insert(text.end(), 14, 'z');
    const int n = static_cast<int>(text.size());

    for (int widths : {0x221122, 0x111111, 0x220022}) {
        set_cswidth(widths);
        for (int shift = 0; shift < 8; ++shift) {
            // The 80 units of text and a shift of at most 7 leave zeroes behind them, which serve
            // as the 0 unit when no count is given.
            alignas(16) kuv_wchar buf[104] = {};
            kuv_wchar *in = buf + shift;
            std::copy(text.begin(), text.end(), in);
            auto check = [&](int end, int size, int count) {
                std::string want;
                for (int i = 0; i < end && (count < 0 || i < count); ++i) {
                    std::string b = bytes(in[i]);
                    // Writing ends at the first character that does not fit, even if a shorter one
                    // after it would. A negative size means no limit.
                    if (size >= 0 &&
                        want.size() + b.size() > static_cast<size_t>(size)) {
                        break;
                    }
                    want += b;
                }
                // No unit in the text is written as a 0x01 byte, so any other value beyond the
                // returned length shows a stray write.
                std::string out(3 * n + 16, '\x01');
                const int got = ieuc_to_eeuc(out.data(), size, in, count);
                ASSERT_EQ(out.substr(0, std::max(got, 0)), want)
                    << std::hex << widths << std::dec << " shift " << shift
                    << " end " << end << " size " << size << " count " << count;
                ASSERT_EQ(out.find_first_not_of('\x01', got), std::string::npos)
                    << "written past " << got;
            };
            for (int end = 0; end < n; ++end) {
                in[end] = 0;
                check(end, -1, -1);
                // The count reaches past the 0 unit here, and the output must still end at that
                // unit.
                check(end, -1, n);
                in[end] = text[end];
            }
            // Three bytes is the most a unit can take, so the sizes run from no room to room for
            // everything.
            for (int size = 0; size <= 3 * n; ++size) {
                check(n, size, -1);
            }
            for (int count = 0; count <= n; ++count) {
                check(n, -1, count);
            }
        }
    }
}

TEST_F(Code, DeleteWideSs2) {
    // 0x8EB1 and 0x00B1 stand for the same katakana; the call turns the first form into the second
    // in place. Its count limits the units looked at: 0 changes nothing, 1 leaves the third unit
    // alone, and -1 goes on to the 0 unit.
    kuv_wchar u[] = {0x8EB1, 0xA4A2, 0x8EDF, 0, 0x8EB1};
    kuv_delete_w_ss2(u, 0);
    EXPECT_EQ(u[0], 0x8EB1);
    kuv_delete_w_ss2(u, 1);
    EXPECT_EQ(u[0], 0xB1);
    EXPECT_EQ(u[2], 0x8EDF);
    kuv_delete_w_ss2(u, -1);
    EXPECT_EQ(u[2], 0xDF);
    EXPECT_EQ(u[4], 0x8EB1); // past the 0 unit
}

TEST_F(Code, UjisFunctionsResetTheWidths) {
    // With this width a set 1 character would be one byte long; the result of one whole unit shows
    // that the call has put the usual widths back first. They stay changed afterwards, which the
    // last line checks.
    set_cswidth(0x111111);
    kuv_wchar out[4];
    EXPECT_EQ(eujis_to_iujis(out, "\xa4\xa2", -1), 2);
    EXPECT_EQ(out[0], 0xA4A2);
    set_cswidth(0);
    char e[4];
    EXPECT_EQ(iujis_to_eujis(e, -1, out, 1), 2);
    EXPECT_EQ(get_cswidth(0), 2);
}

// ---- JIS writer ----

std::string jis_from_euc(const std::string &euc, int size = -1) {
    // The length is passed on explicitly, so a zero byte is converted like other text and a cut
    // character at the end reaches the writer.
    std::string out(euc.size() * 4 + 16, '\0');
    out.resize(eujis_to_jis8(out.data(), size, euc.data(),
                             static_cast<int>(euc.size())));
    return out;
}

std::string jis_from_units(const units &in, int size = -1) {
    std::string out(in.size() * 8 + 16, '\0');
    out.resize(iujis_to_jis8(out.data(), size, in.data(),
                             static_cast<int>(in.size())));
    return out;
}

TEST_F(Code, JisWriterSequences) {
    // JIS carries the EUC bytes without their top bit: \xb4\xc1 becomes 0x34 0x41, "4A". Katakana
    // stays one 8-bit byte in the single-byte state and needs no escape of its own. Going from set
    // 3 to set 1 passes through ESC ( J, and the text ends back in the single-byte state.
    struct Case {
        std::string euc;
        std::string jis;
    } cases[] = {
        {"\xb4\xc1"
         "a",
         "\x1b$B4A\x1b(Ja"},
        {"\x8e\xb1", "\xb1"},
        {"a\x8e\xb1\xa4\xa2\x8e\xb1", "a\xb1\x1b$B$\"\x1b(J\xb1"},
        {"\x8f\xb0\xa1\xa4\xa2", "\x1b$(D0!\x1b(J\x1b$B$\"\x1b(J"},
        {std::string("\xa4\xa2\0", 3), std::string("\x1b$B$\"\x1b(J\0", 9)},
    };
    for (const Case &c : cases) {
        kuv_code_reset_state();
        EXPECT_EQ(jis_from_euc(c.euc), c.jis) << c.euc;
    }
    kuv_code_reset_state();
    EXPECT_EQ(jis_from_units({0xB021, 0xA4A2, 0x8EB1, 0xB1}),
              "\x1b$(D0!\x1b(J\x1b$B$\"\x1b(J\xb1\xb1");
}

TEST_F(Code, JisWriterRoomCountsTheEscapes) {
    // 漢 needs ESC $ B and two bytes; the return to single-byte state needs
    // three more and is put off to the next call when it does not fit.
    EXPECT_EQ(jis_from_euc("\xb4\xc1", 4), "");
    EXPECT_EQ(jis_from_euc("\xb4\xc1", 5), "\x1b$B4A");
    // The state is still double-byte from the call before, so no ESC $ B is written. The character
    // takes 2 of the 4 bytes, and the return escape of 3 is put off again.
    EXPECT_EQ(jis_from_euc("\xbb\xfa", 4), ";z");
    // The escape alone fills the room and the "a" is not written, but the new state is kept: the
    // same call repeated gives just the "a".
    EXPECT_EQ(jis_from_euc("a", 3), "\x1b(J");
    EXPECT_EQ(jis_from_euc("a", 3), "a");
    // The first character and the return escape take 5 + 3 bytes; the one byte left cannot hold
    // the next designation.
    EXPECT_EQ(jis_from_units({0xA4A2, 0xB021}, 9), "\x1b$B$\"\x1b(J");
}

TEST_F(Code, JisWriterKeepsACutCharacter) {
    // The lead byte already tells the set, so its escape goes out at once while the byte itself is
    // held. The next call supplies the second byte and writes the pair.
    EXPECT_EQ(jis_from_euc("a\xb4"), "a\x1b$B");
    EXPECT_EQ(jis_from_euc("\xc1"
                           "b"),
              "4A\x1b(Jb");
    EXPECT_EQ(jis_from_euc("\x8e"), "");
    EXPECT_EQ(jis_from_euc("\xb1"), "\xb1");
    EXPECT_EQ(jis_from_euc("\x8f"), "\x1b$(D");
    EXPECT_EQ(jis_from_euc("\xb0"), "");
    EXPECT_EQ(jis_from_euc("\xa1"), "0!\x1b(J");
    // Another writer moved the shift state in between.
    EXPECT_EQ(jis_from_euc("\xa4"), "\x1b$B");
    // The writers for EUC and for units share one shift state, but the held lead byte survives
    // this call. The next one therefore has to write ESC $ B again before the completed character.
    EXPECT_EQ(jis_from_units({'z'}), "\x1b(Jz");
    EXPECT_EQ(jis_from_euc("\xa2"), "\x1b$B$\"\x1b(J");
}

units jis_read(const std::string &jis, int size = -1) {
    // An escape held from the call before can come out with this input.
    units out(jis.size() + 4);
    int n = jis_to_iujis(out.data(), size, jis.data(),
                         static_cast<int>(jis.size()));
    out.resize(n / 2);
    return out;
}

TEST_F(Code, JisWriterOutputInPiecesReadsBackAsTheWhole) {
    const std::string euc =
        "a\xb4\xc1\xbb\xfa\x8e\xb1z\x8f\xb0\xa1\xa4\xa2\x8e\xdf";
    const units want = to_units(euc);
    for (size_t cut = 0; cut <= euc.size(); ++cut) {
        kuv_code_reset_state();
        std::string jis = jis_from_euc(euc.substr(0, cut));
        jis += jis_from_euc(euc.substr(cut));
        // The reader starts from a fresh state, so the joined pieces must carry all the escapes it
        // needs.
        kuv_code_reset_state();
        ASSERT_EQ(jis_read(jis), want) << cut;
    }
}

TEST_F(Code, JisWriterMatchesIconv) {
    std::string euc = all_jisx0208_euc();
    // Mix in ASCII that reads the same in JIS X 0201 Roman.
    std::string text;
    for (size_t i = 0; i < euc.size(); i += 2) {
        text += euc.substr(i, 2);
        // Every twentieth character is followed by ASCII, which makes the writer leave the
        // double-byte state and enter it again.
        if (i % 40 == 0) {
            text += "ab 1";
        }
    }
    auto want = iconv_all("UTF-8", "EUC-JP", text);
    ASSERT_TRUE(want);
    // Both sides are compared as UTF-8, since iconv and this writer may return to single-byte text
    // with different escapes.
    auto got = iconv_all("UTF-8", "ISO-2022-JP", jis_from_euc(text));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, *want);
}

// ---- JIS reader ----

TEST_F(Code, JisReaderDesignations) {
    // ESC ( and ESC $ ( choose what 7-bit bytes mean, ESC ) and ESC $ ) what bytes with the top
    // bit mean. So $" after ESC $ B and \xa4\xa2 after ESC $ ) B both read as 0xA4A2. With nothing
    // designated, bytes such as \xb1 are katakana.
    struct Case {
        std::string jis;
        units internal;
    } cases[] = {
        {"a\x1b$B$\"\x1b(Bb", {'a', 0xA4A2, 'b'}},
        {"\x1b$(B$\"\x1b(Jb", {0xA4A2, 'b'}},
        {"\x1b(I1\x1b(Ba", {0xB1, 'a'}},
        {"\x1b$(D0!", {0xB021}},
        {"\xb1\xdf", {0xB1, 0xDF}},
        {"\x1b$)B\xa4\xa2", {0xA4A2}},
        {"\x1b$)D\xb0\xa1", {0xB021}},
        {"\x1b)I\xb1", {0xB1}},
        {"\x0e\x1f\x80\x9f", {0x0E, 0x1F, 0x80, 0x9F}},
        // Not a designation: passed through up to the failing byte.
        {"\x1b(Zx", {0x1B, '(', 'Z', 'x'}},
        {"\x1b$(Qx", {0x1B, '$', '(', 'Q', 'x'}},
        {"\x1b\x1b", {0x1B, 0x1B}},
        // Locking shifts: G3 (JIS X 0212) into GL, G2 (katakana) into GR.
        {"\x1bo0!\x1b"
         "}",
         {0xB021}},
        {"\x1b}\xb1\x1b~\xb1", {0xB1, 0xB1}},
        // Single shift into G3 for one character read through GL.
        {"\x8f"
         "0!a",
         {0xB021, 'a'}},
        {std::string("\0a", 2), {0, 'a'}},
    };
    for (const Case &c : cases) {
        kuv_code_reset_state();
        EXPECT_EQ(jis_read(c.jis), c.internal) << testing::PrintToString(c.jis);
    }
}

TEST_F(Code, JisReaderStateCarriesAcrossEverySplit) {
    const std::string text = "a\x1b$B$\"4A\x1b(B"
                             "b\x1b$(D0!\x1b(J"
                             "\x1b(Zc\x8f"
                             "0!d\xb1\x1b"
                             "o0!";
    // Read in one call from the state SetUp left, this is the result that each split must add up
    // to.
    units whole = jis_read(text);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        // The cuts may coincide or lie at the ends, so empty pieces are covered too. They also
        // fall inside escapes, two-byte characters and after the single shift; what an unfinished
        // piece holds back comes out with a later one.
        for (size_t cut2 = cut; cut2 <= text.size(); ++cut2) {
            kuv_code_reset_state();
            units got = jis_read(text.substr(0, cut));
            units b = jis_read(text.substr(cut, cut2 - cut));
            units c = jis_read(text.substr(cut2));
            got.insert(got.end(), b.begin(), b.end());
            got.insert(got.end(), c.begin(), c.end());
            ASSERT_EQ(got, whole) << cut << " " << cut2;
        }
    }
}

TEST_F(Code, JisReaderRoom) {
    EXPECT_EQ(jis_read("abc", 2), (units{'a', 'b'}));
    kuv_code_reset_state();
    // The broken escape would come out as three units, but two places are left after the "a": none
    // of it is written rather than a part.
    EXPECT_EQ(jis_read("a\x1b(Z", 3), (units{'a'}));
    EXPECT_EQ(jis_read("x", 0), units{});
}

TEST_F(Code, JisReaderMatchesIconv) {
    std::string euc = all_jisx0208_euc() + "plain ascii";
    auto jis = iconv_all("ISO-2022-JP", "EUC-JP", euc);
    ASSERT_TRUE(jis);
    EXPECT_EQ(jis_read(*jis), to_units(euc));
}

TEST_F(Code, JisToEucAndSjisGoThroughA999UnitBuffer) {
    std::string jis(1500, 'q');
    std::string out(2000, '\0');
    // Each "q" takes one unit, so 999 of the 1500 come out even though the caller's buffer is
    // larger.
    EXPECT_EQ(jis_to_eujis(out.data(), -1, jis.data(), 1500), 999);
    EXPECT_EQ(jis_to_sjis(out.data(), -1, jis.data(), 1500), 999);
    EXPECT_EQ(jis_to_eujis(out.data(), -1, "\x1b$B4A", 5), 2);
    EXPECT_EQ(out.substr(0, 2), "\xb4\xc1");
    kuv_code_reset_state();
    EXPECT_EQ(jis_to_sjis(out.data(), -1, "\x1b$B4A\xb1", 6), 3);
    EXPECT_EQ(out.substr(0, 3), "\x8a\xbf\xb1");
}

// ---- Shift_JIS ----

std::string sjis_from_euc(const std::string &euc, int size = -1) {
    std::string out(euc.size() * 2 + 4, '\0');
    out.resize(eujis_to_sjis(out.data(), size, euc.data(),
                             static_cast<int>(euc.size())));
    return out;
}

std::string euc_from_sjis(const std::string &sjis, int size = -1) {
    std::string out(sjis.size() * 2 + 4, '\0');
    out.resize(sjis_to_eujis(out.data(), size, sjis.data(),
                             static_cast<int>(sjis.size())));
    return out;
}

TEST_F(Code, SjisMatchesIconvAndRoundTrips) {
    std::string euc = all_jisx0208_euc() + "abc\x8e\xb1\x8e\xdf";
    std::string sjis = sjis_from_euc(euc);
    auto want = iconv_all("SHIFT_JIS", "EUC-JP", euc);
    ASSERT_TRUE(want);
    EXPECT_EQ(sjis, *want);
    EXPECT_EQ(euc_from_sjis(sjis), euc);
    units u(sjis.size() + 1);
    // Like the EUC reader, this returns bytes, while the writer below takes its count in units.
    u.resize(sjis_to_iujis(u.data(), -1, sjis.data(),
                           static_cast<int>(sjis.size())) /
             2);
    EXPECT_EQ(u, to_units(euc));
    std::string back(sjis.size(), '\0');
    back.resize(
        iujis_to_sjis(back.data(), -1, u.data(), static_cast<int>(u.size())));
    EXPECT_EQ(back, sjis);
    // Every cell of the 94 x 94 area, assigned or not, maps both ways.
    for (int r = 0xA1; r <= 0xFE; ++r) {
        for (int c = 0xA1; c <= 0xFE; ++c) {
            std::string ch = {static_cast<char>(r), static_cast<char>(c)};
            ASSERT_EQ(euc_from_sjis(sjis_from_euc(ch)), ch);
        }
    }
}

TEST_F(Code, SjisEdges) {
    // A room of 1 stops before the double-byte character.
    EXPECT_EQ(sjis_from_euc("a\xb4\xc1", 1), "a");
    EXPECT_EQ(sjis_from_euc("a\xb4\xc1", 2), "a");
    EXPECT_EQ(sjis_from_euc("a\xb4\xc1", 3), "a\x8a\xbf");
    // Unlike the JIS writer, this one drops a cut character and holds nothing for the next call.
    EXPECT_EQ(sjis_from_euc("a\xb4"), "a");
    // JIS X 0212 has no place in Shift_JIS: the geta mark.
    EXPECT_EQ(sjis_from_euc("\x8f\xb0\xa1z"), "\x81\xac"
                                              "z");
    char out[4];
    const kuv_wchar w[] = {0xB021, 0x8EB1};
    EXPECT_EQ(iujis_to_sjis(out, -1, w, 2), 3);
    EXPECT_EQ(std::string(out, 3), "\x81\xac\xb1");
    // Reading: a lead byte at the very end is dropped; katakana is 0x8E.
    EXPECT_EQ(euc_from_sjis("a\x8a"), "a");
    EXPECT_EQ(euc_from_sjis("\xb1"), "\x8e\xb1");
    EXPECT_EQ(euc_from_sjis("\xb1", 1), "");
    EXPECT_EQ(euc_from_sjis("\x8a\xbf", 1), "");
    // Pairs outside JIS X 0208 read as the geta mark; a byte that cannot
    // trail is not swallowed.
    struct Case {
        std::string sjis, euc;
    } broken[] = {
        {"\xf0\x40", "\xa2\xae"},
        {"\x80\x40", "\xa2\xae"},
        {"\xa0\x9f", "\xa2\xae"},
        {"\xfd\xfc", "\xa2\xae"},
        {"\x81\nz", "\xa2\xae\nz"},
        {"\x81\x7f", "\xa2\xae\x7f"},
        {"\x81\xfd\x40", "\xa2\xae\xa2\xae"},
    };
    for (const Case &c : broken) {
        EXPECT_EQ(euc_from_sjis(c.sjis), c.euc)
            << testing::PrintToString(c.sjis);
    }
    kuv_wchar u[4];
    EXPECT_EQ(sjis_to_iujis(u, -1, "\xf7\x40", 2), 2);
    EXPECT_EQ(u[0], 0xA2AE);
}

TEST_F(Code, SjisToJisThroughEuc) {
    char out[32];
    int n = sjis_to_jis8(out, -1,
                         "\x8a\xbf"
                         "a\xb1",
                         4);
    EXPECT_EQ(std::string(out, n), "\x1b$B4A\x1b(Ja\xb1");
    std::string big(2500, 's');
    std::string o(3000, '\0');
    // The text in between is cut at 1999 bytes, so the end of a longer input does not come out.
    EXPECT_EQ(sjis_to_jis8(o.data(), -1, big.data(), 2500), 1999);
}

// Counts the loads and stores of this process that touch 8 bytes at an
// 8-aligned address, with a hardware breakpoint. Such a load hides from
// AddressSanitizer when it is aligned and stays within the page.
class AccessWatch {
public:
    explicit AccessWatch(const void *addr) {
        // The breakpoint counts from the moment it is opened, since the event is not marked
        // disabled. Kernel accesses are left out, so just the process's own loads and stores
        // count.
        perf_event_attr a{};
        a.type = PERF_TYPE_BREAKPOINT;
        a.size = sizeof a;
        a.bp_type = HW_BREAKPOINT_RW;
        a.bp_addr = reinterpret_cast<uintptr_t>(addr);
        a.bp_len = HW_BREAKPOINT_LEN_8;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        // Pid 0 and cpu -1 mean the calling thread on whatever processor it runs. The object owns
        // the descriptor and closes it, which ends the count.
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~AccessWatch() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }
    long long hits() const {
        long long n = -1;
        // A failed read gives -1 and not 0, so a check for zero hits cannot pass by accident.
        if (read(fd_, &n, sizeof n) != sizeof n) {
            return -1;
        }
        return n;
    }

private:
    int fd_ = -1;
};

TEST_F(Code, InternalCodeReadersReadNothingPastTheirInput) {
    {
        alignas(8) static char probe[8];
        // The probe is gone before the skip message is built, but with no descriptor its
        // destructor calls nothing, so errno is still that of the failed open.
        if (!AccessWatch(probe).ok()) {
            GTEST_SKIP() << "no hardware breakpoints here: " << strerror(errno);
        }
    }
    struct Reader {
        const char *name;
        int (*run)(const kuv_wchar *in, int count);
    };
    // Static, so the lambdas can use it without a capture; with one they would not convert to the
    // plain function pointer in Reader.
    static char out[256];
    const Reader readers[] = {
        {"ieuc_to_eeuc",
         [](const kuv_wchar *in, int count) {
             return ieuc_to_eeuc(out, -1, in, count);
         }},
        {"iujis_to_eujis",
         [](const kuv_wchar *in, int count) {
             return iujis_to_eujis(out, -1, in, count);
         }},
        {"iujis_to_jis8",
         [](const kuv_wchar *in, int count) {
             return iujis_to_jis8(out, -1, in, count);
         }},
        {"iujis_to_sjis",
         [](const kuv_wchar *in, int count) {
             return iujis_to_sjis(out, -1, in, count);
         }},
        {"kuv_sStrncpy",
         [](const kuv_wchar *in, int count) {
             return kuv_sStrncpy(out, 200, in, count);
         }},
    };
    // The first unit that must not be read starts at `end`: 16-byte aligned
    // plus 8 (an aligned block of eight units straddles it) or aligned.
    alignas(64) static kuv_wchar buf[96];
    for (const Reader &r : readers) {
        // 36 units are 72 bytes and 40 are 80, so both places are 8-aligned, as the breakpoint
        // requires.
        for (size_t end : {size_t{36}, size_t{40}}) {
            for (size_t len = 0; len < end; ++len) {
                for (bool counted : {false, true}) {
                    // Terminated: len units and the 0 unit end there.
                    // Counted: len units end there and the next are not 0.
                    if (!counted && len + 1 > end) {
                        continue;
                    }
                    // With end 36 and len 5, a counted text fills units 31 to 35; a terminated one
                    // fills 30 to 34 and has its 0 unit at 35. Either way unit 36 is the first
                    // that may not be touched.
                    kuv_wchar *in = buf + end - len - (counted ? 0 : 1);
                    // The whole buffer is filled again with non-zero units, so a reader that runs
                    // on meets no 0 unit by chance. Every third one is ASCII, which mixes one-byte
                    // and two-byte characters.
                    for (size_t k = 0; k < 96; ++k) {
                        buf[k] = k % 3 == 0 ? 'a' : 0xB4C1;
                    }
                    if (!counted) {
                        in[len] = 0;
                    }
                    kuv_code_reset_state();
                    // Opened after the filling above, whose stores into the watched bytes would
                    // otherwise be counted.
                    AccessWatch watch(buf + end);
                    ASSERT_TRUE(watch.ok());
                    r.run(in, counted ? static_cast<int>(len) : -1);
                    EXPECT_EQ(watch.hits(), 0)
                        << r.name << " end " << end << " len " << len
                        << (counted ? " counted" : " terminated");
                }
            }
        }
    }
}

} // namespace
