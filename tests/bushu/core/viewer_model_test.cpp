// The viewer without its widgets: display lines, cursor movements, paging,
// hit tests and the key table.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "bushu/core/viewer_model.h"
#include "common/base/euc_utf8.h"
#include "common/base/kuv_str.h"

using namespace kuv;
using namespace kuv::bushu;

namespace {

// Drives a ViewerModel by plain calls, with no server or display. model_with() fills the table,
// sizes the canvas to fit a wanted number of columns and lines, and calls refresh_buf() last,
// since the display lines follow from both. Tests then move the cursor or the page and read back
// pos, cursor_line, cursor_col and top. Candidates are numbered from 0 through all the rows, and
// lines from 0 through the whole table, not from the top of the page.
std::vector<kuv_wchar> units_of(const std::string &utf8) {
    std::string euc = *utf8_to_euc(utf8);
    // No character takes less than one byte, so the byte length plus a terminator is always room
    // enough; the vector is then cut to the number of units written.
    std::vector<kuv_wchar> u(euc.size() + 1);
    u.resize(static_cast<size_t>(kuv_Sstrcpy(u.data(), euc.c_str())));
    return u;
}

// Cells of 16 x 16 pixels: 24 pixels from column to column, 18 from line to
// line, the first column at x 42 and the first line at y 10.
constexpr int kPitch = 24, kLinePitch = 18, kLabel = 42, kTop = 10;

// A model showing rows of the given sizes, `columns` candidates a line and
// `visible` lines.
ViewerModel model_with(const std::vector<std::pair<int, int>> &rows,
                       int columns, int visible) {
    // The metrics have to be in place before follow_resize(), which divides the canvas by them.
    ViewerModel m;
    m.metrics = ViewerMetrics::for_cell(16, 16, 0, -14);
    std::vector<kuv_wchar> kanji = units_of("一二三四五六七八九十百千万");
    for (auto [strokes, n] : rows) {
        std::vector<kuv_wchar> row;
        for (int i = 0; i < n; ++i) {
            // Every row starts again at 一 and repeats after 万, the thirteenth, so a kanji tells
            // its place within its row and not in the table.
            row.push_back(kanji[static_cast<size_t>(i) % kanji.size()]);
        }
        m.table.set_row(strokes, row.data(), n);
    }
    // The inverse of the model's own arithmetic: five columns and four lines need 42 + 10 + 5 × 24
    // = 172 by 2 × 10 + 4 × 18 = 92 pixels.
    m.follow_resize(kLabel + 10 + columns * kPitch,
                    2 * kTop + visible * kLinePitch);
    // Checked here so that a wrong layout shows up as such and not as a puzzling cursor position
    // later.
    EXPECT_EQ(m.columns, columns);
    EXPECT_EQ(m.visible_lines, visible);
    m.refresh_buf();
    return m;
}

std::vector<std::string> utf8_lines(const ViewerModel &m) {
    std::vector<std::string> out;
    for (const std::string &l : m.lines) {
        out.push_back(euc_to_utf8_lossy(l));
    }
    return out;
}

TEST(ViewerModelTest, RowsWrapIntoLabelledLinesPaddedToTheColumns) {
    ViewerModel m = model_with({{5, 12}, {12, 1}}, 5, 4);
    // Only the first line of a row carries its stroke count; the others have blanks of the same
    // width. Short lines are padded to five columns, so all the lines are equally long.
    EXPECT_EQ(utf8_lines(m), (std::vector<std::string>{
                                 " 5: 一 二 三 四 五", "    六 七 八 九 十",
                                 "    百 千         ", "12: 一            "}));
    // Counts real candidates without the padding: 12 wrap into 5, 5 and 2, and the next row starts
    // a line of its own.
    EXPECT_EQ(m.line_items, (std::vector<int>{5, 5, 2, 1}));
    EXPECT_EQ(m.indicator(), "  1/ 13");
    EXPECT_EQ(m.cursor_speech(), "一 5画 1/13");
    // The last candidate of the first row, then the one of the second.
    m.place_cursor(11);
    // Positions are spoken from 1, so index 11 is 12/13.
    EXPECT_EQ(m.cursor_speech(), "千 5画 12/13");
    m.place_cursor(12);
    EXPECT_EQ(m.cursor_speech(), "一 12画 13/13");

    ViewerModel empty = model_with({}, 5, 4);
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.indicator(), "             0/0");
    EXPECT_EQ(empty.cursor_speech(), "0/0");
    // With no candidates a move must do nothing and say so.
    EXPECT_FALSE(empty.move(ViewerMove::Forward).moved);
}

TEST(ViewerModelTest, ResizeRewrapsScrollsToTheTopAndKeepsTheCandidate) {
    ViewerModel m = model_with({{3, 12}}, 5, 2);
    m.place_cursor(11);
    // Scrolls away from the top first, as the reset to 0 could not be seen otherwise.
    m.set_top(1);
    // The 5 spare pixels are less than a column's pitch and must not add a fourth one.
    m.follow_resize(kLabel + 10 + 3 * kPitch + 5, 2 * kTop + 2 * kLinePitch);
    m.refresh_buf();
    EXPECT_EQ(m.columns, 3);
    EXPECT_EQ(m.line_count(), 4);
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.pos, 11);
    EXPECT_EQ(m.cursor_line, 3);
    EXPECT_EQ(m.cursor_col, 2);

    // However narrow or low the canvas, one column and one line are left.
    m.follow_resize(1, 1);
    EXPECT_EQ(m.columns, 1);
    EXPECT_EQ(m.visible_lines, 1);
}

// Moves from a starting candidate on lines of 5, 2 and 5 candidates (rows
// 1, 2, 3) and, for paging, on ten lines of one candidate with four visible.
struct MoveCase {
    const char *what;
    bool paging;
    int start;
    std::vector<ViewerMove> moves;
    // The state after all the moves.
    int pos, line, col, top;
    // Whether the last move alone changed anything; earlier ones may differ.
    bool last_moved;
};

TEST(ViewerModelTest, CursorMovements) {
    using M = ViewerMove;
    const MoveCase cases[] = {
        {"down to a short line and on to a long one keeps column 4",
         false,
         4,
         {M::Down, M::Down},
         11,
         2,
         4,
         0,
         true},
        {"down then up again", false, 4, {M::Down, M::Up}, 4, 0, 4, 0, true},
        {"right at the very last candidate",
         false,
         11,
         {M::Forward},
         11,
         2,
         4,
         0,
         false},
        {"right wraps to the next line",
         false,
         4,
         {M::Forward},
         5,
         1,
         0,
         0,
         true},
        {"left wraps to the end of the previous line",
         false,
         7,
         {M::Back},
         6,
         1,
         1,
         0,
         true},
        {"left at the first candidate", false, 0, {M::Back}, 0, 0, 0, 0, false},
        {"up on the first line", false, 2, {M::Up}, 2, 0, 2, 0, false},
        {"down on the last line", false, 9, {M::Down}, 9, 2, 2, 0, false},
        {"line end, then again",
         false,
         1,
         {M::LineEnd, M::LineEnd},
         4,
         0,
         4,
         0,
         false},
        {"line start at column 0", false, 5, {M::LineStart}, 5, 1, 0, 0, false},
        {"line end sets the column that down keeps",
         false,
         5,
         {M::LineEnd, M::Down},
         8,
         2,
         1,
         0,
         true},
        {"page down twice: the last page is the scrollbar's",
         true,
         0,
         {M::PageForward, M::PageForward},
         8,
         8,
         0,
         6,
         true},
        {"page down once the last line is on the page",
         true,
         0,
         {M::PageForward, M::PageForward, M::PageForward},
         8,
         8,
         0,
         6,
         false},
        {"page up from the last page",
         true,
         0,
         {M::PageForward, M::PageForward, M::PageBack},
         5,
         5,
         0,
         2,
         true},
        {"page up at the top", true, 3, {M::PageBack}, 3, 3, 0, 0, false},
        {"down past the page scrolls by one line",
         true,
         3,
         {M::Down},
         4,
         4,
         0,
         1,
         true},
    };
    for (const MoveCase &c : cases) {
        std::vector<std::pair<int, int>> rows = {{1, 5}, {2, 2}, {3, 5}};
        if (c.paging) {
            // With one candidate a line, pos equals the line number and the column stays 0.
            rows.clear();
            for (int i = 1; i <= 10; ++i) {
                rows.push_back({i, 1});
            }
        }
        // Without paging, all three lines are visible, so top must stay 0 in those cases.
        ViewerModel m = model_with(rows, 5, c.paging ? 4 : 3);
        m.place_cursor(c.start);
        MoveResult r;
        for (ViewerMove mv : c.moves) {
            // Overwritten by every move, so r describes the last one.
            r = m.move(mv);
        }
        EXPECT_EQ(m.pos, c.pos) << c.what;
        EXPECT_EQ(m.cursor_line, c.line) << c.what;
        EXPECT_EQ(m.cursor_col, c.col) << c.what;
        EXPECT_EQ(m.top, c.top) << c.what;
        EXPECT_EQ(r.moved, c.last_moved) << c.what;
    }
}

TEST(ViewerModelTest, HitTestFindsOnlyDrawnCandidates) {
    // Lines of 5, 2 and 5 candidates, two of them visible.
    ViewerModel m = model_with({{1, 5}, {2, 2}, {3, 5}}, 5, 2);
    // Cells are 16 pixels wide and high within pitches of 24 and 18. Offset 16 still hits and 17
    // falls in the gap, in both directions.
    struct Point {
        int x, y, index;
    } points[] = {
        {kLabel + 1, kTop + 1, 0},
        {kLabel + 16, kTop + 16, 0},                     // the cell's corner
        {kLabel + 17, kTop + 1, -1},                     // between columns
        {kLabel + 1, kTop + 17, -1},                     // between lines
        {kLabel - 1, kTop + 1, -1},                      // in the label
        {kLabel + 4 * kPitch + 1, kTop + 1, 4},          // last of line 0
        {kLabel + kPitch + 1, kTop + kLinePitch + 1, 6}, // last of line 1
        {kLabel + 2 * kPitch + 1, kTop + kLinePitch + 1, -1}, // beyond it
        {kLabel + 1, kTop + 2 * kLinePitch + 1, -1},          // not on the page
    };
    for (const Point &p : points) {
        EXPECT_EQ(m.hit_test(p.x, p.y), p.index) << p.x << "," << p.y;
    }
    m.set_top(1);
    EXPECT_EQ(m.hit_test(kLabel + 1, kTop + kLinePitch + 1), 7);
    // The cursor box of a cell lies where the hit test finds it.
    CellRect r = m.cell_rect(1, 2);
    EXPECT_EQ(m.hit_test(r.x + 8, r.y + 7), 8);
}

// Indexes run on from row to row: 0 and 1 are in the row of 2 strokes, 2 to 4 in that of 7. Index
// 2 is therefore 一 again and 4 is 三.
TEST(ViewerModelTest, PickupWalksTheRowsInOrder) {
    ViewerModel m = model_with({{2, 2}, {7, 3}}, 5, 3);
    EXPECT_STREQ(euc_to_utf8_lossy(pickup_kouho(m.table, 0)).c_str(), "一");
    EXPECT_STREQ(euc_to_utf8_lossy(pickup_kouho(m.table, 2)).c_str(), "一");
    EXPECT_STREQ(euc_to_utf8_lossy(pickup_kouho(m.table, 4)).c_str(), "三");
    // Just past the five candidates; this and a negative index give null.
    EXPECT_EQ(pickup_kouho(m.table, 5), nullptr);
    EXPECT_EQ(pickup_kouho(m.table, -1), nullptr);
}

TEST(ViewerModelTest, KeyTable) {
    using K = KeyAction;
    // The modifiers are tried in the order Ctrl, Shift, Alt: Ctrl+Shift+v still pages forward,
    // while Shift+Alt+s rings the bell. Ctrl letters work in either case. The radical flag changes
    // which Alt letters are passed on: Alt+b passes without it and rings the bell with it.
    struct KeyCase {
        unsigned key;
        bool ctrl, shift, alt, radical;
        K::Kind kind;
        ViewerMove move;
    } cases[] = {
        {XK_Return, 0, 0, 0, 0, K::Choose, ViewerMove::Forward},
        {XK_Home, 0, 0, 0, 0, K::Move, ViewerMove::LineStart},
        {XK_End, 0, 0, 0, 0, K::Move, ViewerMove::LineEnd},
        {XK_Left, 0, 0, 0, 0, K::Move, ViewerMove::Back},
        {XK_Right, 0, 0, 0, 0, K::Move, ViewerMove::Forward},
        {XK_Up, 0, 0, 0, 0, K::Move, ViewerMove::Up},
        {XK_Down, 0, 0, 0, 0, K::Move, ViewerMove::Down},
        {XK_Page_Up, 0, 0, 0, 0, K::Move, ViewerMove::PageBack},
        {XK_Page_Down, 0, 0, 0, 0, K::Move, ViewerMove::PageForward},
        {XK_Tab, 0, 0, 0, 0, K::Pass, {}},
        {XK_Shift_R, 0, 0, 0, 0, K::Pass, {}},
        {XK_Caps_Lock, 0, 0, 0, 0, K::Pass, {}},
        {XK_Alt_L, 0, 0, 0, 0, K::Pass, {}},
        {'x', 0, 0, 0, 0, K::Bell, {}},
        {XK_KP_Enter, 0, 0, 0, 0, K::Bell, {}},
        {'A', 1, 0, 0, 0, K::Move, ViewerMove::LineStart},
        {'b', 1, 0, 0, 0, K::Move, ViewerMove::Back},
        {'e', 1, 0, 0, 0, K::Move, ViewerMove::LineEnd},
        {'F', 1, 0, 0, 0, K::Move, ViewerMove::Forward},
        {'n', 1, 0, 0, 0, K::Move, ViewerMove::Down},
        {'p', 1, 0, 0, 0, K::Move, ViewerMove::Up},
        {'r', 1, 0, 0, 0, K::Move, ViewerMove::PageBack},
        {'v', 1, 1, 0, 0, K::Move, ViewerMove::PageForward},
        {'G', 1, 0, 0, 0, K::Pass, {}},
        {'g', 1, 0, 1, 0, K::Pass, {}},
        {XK_Tab, 1, 0, 0, 0, K::Pass, {}},
        {'x', 1, 0, 0, 0, K::Bell, {}},
        {XK_ISO_Left_Tab, 0, 1, 0, 0, K::Pass, {}},
        {XK_Tab, 0, 1, 0, 0, K::Pass, {}},
        {XK_Right, 0, 1, 0, 0, K::Bell, {}},
        {'s', 0, 1, 1, 0, K::Bell, {}}, // Shift is judged before Alt
        {'H', 0, 0, 1, 1, K::Pass, {}},
        {'s', 0, 0, 1, 1, K::Pass, {}},
        {'b', 0, 0, 1, 1, K::Bell, {}},
        {'b', 0, 0, 1, 0, K::Pass, {}},
        {'L', 0, 0, 1, 0, K::Pass, {}},
        {'x', 0, 0, 1, 0, K::Bell, {}},
    };
    for (const KeyCase &c : cases) {
        KeyAction a =
            viewer_key_action(c.key, c.ctrl, c.shift, c.alt, c.radical);
        EXPECT_EQ(a.kind, c.kind) << std::hex << c.key << " " << c.ctrl
                                  << c.shift << c.alt << c.radical;
        // The move has a meaning only for K::Move, so the value in other rows is not compared.
        if (c.kind == K::Move) {
            EXPECT_EQ(a.move, c.move) << std::hex << c.key;
        }
    }
}

} // namespace
