/*
 * Arranges a candidate table in lines of cells, moves a cursor over them and maps between cells
 * and pixels; drawing is left to the caller. follow_resize derives the columns and visible lines
 * from the window size, and refresh_buf then breaks the table's rows into lines. The cursor is
 * kept twice, as the flat index pos and as cursor_line with cursor_col, and the two must change
 * together. After a change of table or columns, refresh_buf has to run before the moves and hit
 * tests, which rely on line_items. viewer_key_action is independent of the model and just
 * translates a key into an action.
 */
#include "bushu/core/viewer_model.h"

#include <stdio.h>

#include <algorithm>

#include <X11/keysym.h>

#include "common/base/euc_utf8.h"

namespace kuv::bushu {

// Derives the spacing from the cell width: w 16 gives a column gap of 8 and a label width of 42.
ViewerMetrics ViewerMetrics::for_cell(int w, int h, int lx, int ly) {
    ViewerMetrics m;
    m.w = w;
    m.h = h;
    m.lx = lx;
    m.ly = ly;
    m.col_gap = w / 2;
    m.label_width = 2 * w + 10;
    return m;
}

// Sets the two counts but does not rebuild the lines; refresh_buf does that. With w 16 the pitch
// is 24, so 240 pixels beside the label and margin hold 10 columns.
void ViewerModel::follow_resize(int width, int height) {
    const ViewerMetrics &m = metrics;
    int pitch = std::max(1, m.w + m.col_gap);
    int line_pitch = std::max(1, m.h + m.line_gap);
    // At least 1 even in a tiny window: refresh_buf steps through a row by this number and would
    // never finish with 0.
    columns = std::max(1, (width - m.label_width - m.left_margin) / pitch);
    visible_lines = std::max(1, (height - 2 * m.top_margin) / line_pitch);
}

// Rebuilds the lines from table and columns and finds the cell of the unchanged pos. The view
// returns to the top; scrolling to the cursor is not done here.
void ViewerModel::refresh_buf() {
    lines.clear();
    utf8_lines.clear();
    line_items.clear();
    top = 0;
    if (!has_results()) {
        return;
    }
    const int k = columns;
    for (int i = 1; i <= kKouhoRows; ++i) {
        const int n = table.counts[i];
        // Each stroke count starts on a new line: with 10 columns, 23 candidates become lines of
        // 10, 10 and 3.
        for (int start = 0; start < n; start += k) {
            char label[8];
            // The stroke count stands on the first line of its row; continuation lines get three
            // blanks, so the cells stay aligned.
            snprintf(label, sizeof label, start == 0 ? "%2d:" : "   ", i);
            std::string line = label;
            int items = std::min(k, n - start);
            for (int j = 0; j < items; ++j) {
                kuv_wchar one[2] = {table.rows[i].get()[start + j], 0};
                char euc[8];
                int len = ieuc_to_eeuc(euc, sizeof euc - 1, one, -1);
                line += ' ';
                line.append(euc, static_cast<size_t>(len));
            }
            // A two-byte character and the space before it take 3 bytes, so each missing cell is
            // filled with 3 blanks: 3 items in 10 columns get 21.
            line.append(static_cast<size_t>(3 * (k - items)), ' ');
            utf8_lines.push_back(euc_to_utf8_lossy(line));
            lines.push_back(std::move(line));
            line_items.push_back(items);
        }
    }
    // The cursor cell of pos; a pos beyond the lines stays on the last cell.
    int before = 0;
    // This relies on has_results meaning at least one line, since back() needs a non-empty
    // line_items.
    cursor_line = line_count() - 1;
    cursor_col = line_items.back() - 1;
    for (int l = 0; l < line_count(); ++l) {
        if (pos < before + line_items[l]) {
            cursor_line = l;
            cursor_col = pos - before;
            break;
        }
        before += line_items[l];
    }
    remembered_col = cursor_col;
}

// Clamps so that the last page stays full: 23 lines with 10 visible allow a top of at most 13. The
// return value is the top really set.
int ViewerModel::set_top(int line) {
    int last_top = std::max(0, line_count() - visible_lines);
    top = std::clamp(line, 0, last_top);
    return top;
}

// Sums the items before the line, as lines differ in length. A line past the end gives the total
// number of items.
int ViewerModel::index_of_line(int line) const {
    int index = 0;
    for (int l = 0; l < line && l < line_count(); ++l) {
        index += line_items[l];
    }
    return index;
}

// The inverse of index_of_line plus a column. An index past the end gives the last cell, and
// without lines both results are 0.
void ViewerModel::line_of_index(int index, int *col, int *line) const {
    int before = 0;
    for (int l = 0; l < line_count(); ++l) {
        if (index < before + line_items[l]) {
            *line = l;
            *col = index - before;
            return;
        }
        before += line_items[l];
    }
    *line = std::max(0, line_count() - 1);
    *col = line_count() > 0 ? line_items.back() - 1 : 0;
}

// pos takes the index as given while the cell is limited to the last one, so the index must lie
// within the table for the two to agree. Does not scroll.
void ViewerModel::place_cursor(int index) {
    line_of_index(index, &cursor_col, &cursor_line);
    pos = index;
    remembered_col = cursor_col;
}

MoveResult ViewerModel::ensure_cursor_visible(MoveResult r) {
    r.moved = true;
    int old_top = top;
    if (cursor_line < top) {
        set_top(cursor_line);
    } else if (cursor_line >= top + visible_lines) {
        set_top(cursor_line - visible_lines + 1);
    }
    r.scrolled = r.scrolled || top != old_top;
    return r;
}

// A move that is not possible returns with the cursor untouched; the old cell is recorded first in
// either case.
MoveResult ViewerModel::move(ViewerMove m) {
    MoveResult r;
    r.old_col = cursor_col;
    r.old_line = cursor_line;
    if (!has_results() || lines.empty()) {
        return r;
    }
    const int last_line = line_count() - 1;
    const int last_col = line_items[cursor_line] - 1;
    // Vertical moves keep the remembered column where the line allows it.
    auto to_line = [&](int line) {
        // remembered_col is not changed here: from column 7, a line of 3 items puts the cursor on
        // column 2, and the next line of 10 puts it back on 7.
        cursor_line = line;
        cursor_col = std::min(remembered_col, line_items[line] - 1);
        pos = index_of_line(line) + cursor_col;
    };
    switch (m) {
    case ViewerMove::Forward:
        if (cursor_col < last_col) {
            ++cursor_col;
        } else if (cursor_line < last_line) {
            // Wraps to the next line; since pos is a flat index, one step is still plus 1.
            ++cursor_line;
            cursor_col = 0;
        } else {
            return r;
        }
        ++pos;
        remembered_col = cursor_col;
        return ensure_cursor_visible(r);
    case ViewerMove::Back:
        if (cursor_col > 0) {
            --cursor_col;
        } else if (cursor_line > 0) {
            --cursor_line;
            cursor_col = line_items[cursor_line] - 1;
        } else {
            return r;
        }
        --pos;
        remembered_col = cursor_col;
        return ensure_cursor_visible(r);
    case ViewerMove::Down:
        if (cursor_line == last_line) {
            return r;
        }
        to_line(cursor_line + 1);
        return ensure_cursor_visible(r);
    case ViewerMove::Up:
        if (cursor_line == 0) {
            return r;
        }
        to_line(cursor_line - 1);
        return ensure_cursor_visible(r);
    case ViewerMove::LineStart:
    case ViewerMove::LineEnd: {
        int col = m == ViewerMove::LineStart ? 0 : last_col;
        if (cursor_col == col) {
            return r;
        }
        pos += col - cursor_col;
        cursor_col = col;
        remembered_col = col;
        return ensure_cursor_visible(r);
    }
    case ViewerMove::PageForward: {
        int new_top = top + visible_lines;
        if (new_top >= line_count()) {
            return r;
        }
        cursor_line = new_top;
        break;
    }
    case ViewerMove::PageBack: {
        if (top == 0) {
            return r;
        }
        int new_top = std::max(top - visible_lines, 0);
        cursor_line = std::min(new_top + visible_lines - 1, last_line);
        set_top(new_top);
        cursor_col = 0;
        remembered_col = 0;
        pos = index_of_line(cursor_line);
        r.moved = r.scrolled = true;
        return r;
    }
    }
    // Page forward: the new top line's first candidate, at the top.
    cursor_col = 0;
    remembered_col = 0;
    pos = index_of_line(cursor_line);
    set_top(cursor_line);
    r.moved = r.scrolled = true;
    return r;
}

// Gives the flat index of the candidate under a point, in the form place_cursor takes, or -1.
int ViewerModel::hit_test(int x, int y) const {
    const ViewerMetrics &m = metrics;
    x -= m.label_width;
    y -= m.top_margin;
    // Must come before the divisions: they round toward zero, so a point just left of the cells
    // would count as column 0.
    if (x < 0 || y < 0) {
        return -1;
    }
    const int pitch = m.w + m.col_gap;
    const int line_pitch = m.h + m.line_gap;
    // The pitch checks come first to keep the remainders from dividing by zero. Points in a gap
    // miss: with w 16 and pitch 24, x 20 hits nothing and x 30 hits column 1.
    if (pitch <= 0 || line_pitch <= 0 || x % pitch > m.w ||
        y % line_pitch > m.h) {
        return -1;
    }
    // Lines below the visible ones are not drawn: nothing to hit there.
    int row = y / line_pitch;
    int line = row + top;
    if (row >= visible_lines || line >= line_count()) {
        return -1;
    }
    int col = x / pitch;
    if (col >= line_items[line]) {
        return -1;
    }
    return index_of_line(line) + col;
}

// Counts lines from top, so a line scrolled out of view gets a position outside it; line_visible
// tells which ones are shown.
CellRect ViewerModel::cell_rect(int col, int line) const {
    const ViewerMetrics &m = metrics;
    return {col * (m.w + m.col_gap) + m.lx + m.label_width,
            m.top_margin + (line - top) * (m.h + m.line_gap) + m.h + m.ly, m.w,
            m.h};
}

bool ViewerModel::line_visible(int line) const {
    return line - top >= 0 && line - top < visible_lines;
}

int ViewerModel::baseline(int k) const {
    return k * (metrics.h + metrics.line_gap) - metrics.line_gap +
           metrics.top_margin;
}

std::string ViewerModel::indicator() const {
    if (!has_results()) {
        return "             0/0";
    }
    char text[32];
    // pos starts at 0 but is shown from 1: pos 4 of 120 reads "  5/120".
    snprintf(text, sizeof text, "%3d/%3d", pos + 1, table.total);
    return text;
}

std::string ViewerModel::cursor_speech() const {
    if (!has_results()) {
        return "0/0";
    }
    // Walks the table rather than the lines, so the column count has no effect. With 4 and 6
    // candidates in rows 1 and 2, pos 5 is index 1 of row 2, spoken as "2画 6/10".
    int index = pos;
    for (int row = 1; row <= kKouhoRows; ++row) {
        if (index >= table.counts[row]) {
            index -= table.counts[row];
            continue;
        }
        kuv_wchar one[2] = {table.rows[row].get()[index], 0};
        char euc[8];
        int len = ieuc_to_eeuc(euc, sizeof euc - 1, one, -1);
        char place[48];
        snprintf(place, sizeof place, " %d画 %d/%d", row, pos + 1, table.total);
        // Just the character needs converting; place is already UTF-8.
        return euc_to_utf8_lossy(std::string(euc, static_cast<size_t>(len))) +
               place;
    }
    return "0/0";
}

// Modifiers are tested in the order Ctrl, Shift, Alt and the first one held decides, so
// Ctrl+Shift+A still goes to the line start.
KeyAction viewer_key_action(unsigned keyval, bool ctrl, bool shift, bool alt,
                            bool radical_viewer) {
    auto move = [](ViewerMove m) { return KeyAction{KeyAction::Move, m}; };
    const KeyAction pass{KeyAction::Pass};
    const KeyAction bell{KeyAction::Bell};
    // Letters in either case.
    unsigned lower = keyval >= 'A' && keyval <= 'Z' ? keyval + 32 : keyval;
    if (ctrl) {
        switch (lower) {
        case 'a':
            return move(ViewerMove::LineStart);
        case 'b':
            return move(ViewerMove::Back);
        case 'e':
            return move(ViewerMove::LineEnd);
        case 'f':
            return move(ViewerMove::Forward);
        case 'n':
            return move(ViewerMove::Down);
        case 'p':
            return move(ViewerMove::Up);
        case 'r':
            return move(ViewerMove::PageBack);
        case 'v':
            return move(ViewerMove::PageForward);
        case 'g':
        case XK_Tab:
            return pass;
        default:
            return bell;
        }
    }
    if (shift) {
        // X usually reports Shift+Tab as ISO_Left_Tab, so both keys are accepted. Other shifted
        // keys ring, arrows included.
        return keyval == XK_Tab || keyval == XK_ISO_Left_Tab ? pass : bell;
    }
    if (alt) {
        // The windows' accelerators: Help and Search in both, the radical
        // list and Input in the main window.
        bool accel = lower == 'h' || lower == 's' ||
                     (!radical_viewer && (lower == 'b' || lower == 'l'));
        return accel ? pass : bell;
    }
    switch (keyval) {
    case XK_Return:
        return {KeyAction::Choose};
    case XK_Home:
        return move(ViewerMove::LineStart);
    case XK_End:
        return move(ViewerMove::LineEnd);
    case XK_Left:
        return move(ViewerMove::Back);
    case XK_Right:
        return move(ViewerMove::Forward);
    case XK_Up:
        return move(ViewerMove::Up);
    case XK_Down:
        return move(ViewerMove::Down);
    case XK_Prior:
        return move(ViewerMove::PageBack);
    case XK_Next:
        return move(ViewerMove::PageForward);
    case XK_Tab:
    // A modifier's own press arrives before its state flag is set and so reaches this switch;
    // without these cases, starting a Ctrl or Alt combination would ring the bell.
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Caps_Lock:
    case XK_Alt_L:
    case XK_Alt_R:
        return pass;
    default:
        return bell;
    }
}

} // namespace kuv::bushu
