#pragma once

// The candidate viewer without its widgets: the display lines built from the
// candidate table, the cursor and its movements, paging, the hit test and the
// key table. The drawing area (bushu/gui/viewer.h) draws what this says and
// hands it its events, so all of it is tested without a display.

#include <string>
#include <vector>

#include "bushu/core/kouho.h"

namespace kuv::bushu {

struct ViewerMetrics {
    int w = 0, h = 0;   // a cell: the font's largest logical extent
    int lx = 0, ly = 0; // its x and y (y is minus the ascent)
    int line_gap = 2;
    int col_gap = 0; // w / 2
    int top_margin = 10;
    int left_margin = 10;
    int label_width = 0; // 2 w + 10: x of the first candidate column

    static ViewerMetrics for_cell(int w, int h, int lx, int ly);
};

enum class ViewerMove {
    Forward,
    Back,
    Up,
    Down,
    LineStart,
    LineEnd,
    PageForward,
    PageBack,
};

struct CellRect {
    int x, y, width, height;
};

struct MoveResult {
    bool moved = false;    // false: impossible, ring the bell
    bool scrolled = false; // top changed: redraw everything, else two cells
    int old_col = 0, old_line = 0;
};

// What a key does in the viewer. Bell rings and passes the key on; Pass
// passes it on quietly; Move and Choose are handled.
struct KeyAction {
    enum Kind { Move, Choose, Pass, Bell } kind;
    ViewerMove move = ViewerMove::Forward;
};

class ViewerModel {
public:
    kouho_table table;
    ViewerMetrics metrics;
    int top = 0;      // first visible line
    int pos = 0;      // cursor as a flat index, row 1 first
    int pressed = -1; // candidate under the last press or drag
    int columns = 1;
    int visible_lines = 1;
    std::vector<std::string> lines;      // EUC-JP display lines
    std::vector<std::string> utf8_lines; // the same as the toolkit draws them
    std::vector<int> line_items;         // candidates on each line
    int cursor_col = 0, cursor_line = 0;
    int remembered_col = 0; // the column vertical moves try to keep

    bool has_results() const { return table.nonempty > 0; }
    int line_count() const { return static_cast<int>(lines.size()); }

    // Columns and visible lines for a canvas of this size; at least one of
    // each, however small the canvas.
    void follow_resize(int width, int height);
    // Rebuilds the lines from the table, puts the cursor cell at pos and the
    // top back at 0.
    void refresh_buf();
    // Sets the top line as the scrollbar can show it (0 to line count minus
    // visible lines); returns it.
    int set_top(int line);
    MoveResult move(ViewerMove m);
    // Flat index of the candidate under a canvas point, or -1.
    int hit_test(int x, int y) const;
    // Puts the cursor on a flat index (a click); remembered column follows.
    void place_cursor(int index);
    int index_of_line(int line) const;
    void line_of_index(int index, int *col, int *line) const;

    // The cursor box of a cell, in canvas pixels.
    CellRect cell_rect(int col, int line) const;
    bool line_visible(int line) const;
    // Baseline of the k-th visible line, k from 1.
    int baseline(int k) const;
    // "%3d/%3d" (pos + 1, total), or the empty text "             0/0".
    std::string indicator() const;
    // What a screen reader says of the cursor, in UTF-8: the candidate, its
    // row's stroke count and the position, "河 8画 3/51"; "0/0" when empty.
    std::string cursor_speech() const;

private:
    MoveResult ensure_cursor_visible(MoveResult r);
};

// The key table of the viewer. keyval is an X keysym (GDK uses the same
// numbers); the modifier is judged Ctrl first, then Shift, then Alt.
KeyAction viewer_key_action(unsigned keyval, bool ctrl, bool shift, bool alt,
                            bool radical_viewer);

} // namespace kuv::bushu
