#include "bushu/gui/viewer.h"

#include <algorithm>
#include <string>

#include "bushu/gui/dialogs.h"
#include "bushu/gui/viewer_canvas.h"
#include "common/gtk/gobj.h"

namespace kuv::bushu {

int first_call = 0;
int bs_first_call = 0;

namespace {

// The fixed font of the candidates: one monospace CJK face, 16 logical
// pixels (cairo applies the scale), in which ASCII is exactly half a kanji
// wide (so the "%2d:" label and the blank before each candidate fill the
// label column and the gaps). Noto Sans Mono CJK JP is outlines only and has
// every kanji of JIS X 0208 and 0212, so no candidate falls back to another
// face of another size and the grid stays aligned; IPAGothic lacks most of
// JIS X 0212 and brings bitmaps at this size, and is only the fallback.
constexpr const char *kFontFamilies = "Noto Sans Mono CJK JP, IPAGothic, "
                                      "Monospace";
constexpr int kFontPixels = 16;

void bell(kouho_viewer *v) {
    gdk_display_beep(gtk_widget_get_display(v->canvas));
}

bool is_radical_viewer(const kouho_viewer *v) {
    const char *name = gtk_widget_get_name(v->indicator);
    return name != nullptr && name[0] == 'b';
}

void queue_cell(kouho_viewer *v, int col, int line) {
    if (!v->model.line_visible(line)) {
        return;
    }
    CellRect r = v->model.cell_rect(col, line);
    gtk_widget_queue_draw_area(v->canvas, r.x, r.y, r.width, r.height);
}

// The cursor box leaves the old cell and is drawn at the new one.
void move_cursor(kouho_viewer *v, int old_col, int old_line) {
    queue_cell(v, old_col, old_line);
    queue_cell(v, v->model.cursor_col, v->model.cursor_line);
}

void apply_move(kouho_viewer *v, const MoveResult &r) {
    if (!r.moved) {
        bell(v);
        return;
    }
    if (r.scrolled) {
        set_top(v, v->model.top);
        clear_and_draw_text(v);
    } else {
        move_cursor(v, r.old_col, r.old_line);
    }
    set_pos(v, v->model.pos);
}

void choose(kouho_viewer *v, int index) {
    if (v->choice != nullptr) {
        v->choice(v, pickup_kouho(v->model.table, index));
    }
}

// The first background colour that is not transparent, from the widget up
// (the canvas has the theme's view background of its own).
GdkRGBA background_of(GtkWidget *w) {
    for (; w != nullptr; w = gtk_widget_get_parent(w)) {
        GtkStyleContext *sc = gtk_widget_get_style_context(w);
        GdkRGBA *bg = nullptr;
        gtk_style_context_get(sc, gtk_style_context_get_state(sc),
                              GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &bg,
                              nullptr);
        if (bg != nullptr) {
            GdkRGBA c = *bg;
            gdk_rgba_free(bg);
            if (c.alpha > 0) {
                c.alpha = 1;
                return c;
            }
        }
    }
    return {1, 1, 1, 1};
}

void draw_lines(kouho_viewer *v, cairo_t *cr) {
    const ViewerModel &m = v->model;
    auto layout = kuv::gtk::GRef<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(v->canvas, ""));
    pango_layout_set_font_description(layout.get(), v->font);
    // The k-th visible line, k from 1.
    auto show = [&](int k) {
        const std::string &text = m.utf8_lines[m.top + k - 1];
        pango_layout_set_text(layout.get(), text.data(),
                              static_cast<int>(text.size()));
        cairo_move_to(cr, m.metrics.left_margin, m.baseline(k));
        pango_cairo_show_layout_line(
            cr, pango_layout_get_line_readonly(layout.get(), 0));
    };
    gdk_cairo_set_source_rgba(cr, &v->text_color);
    int shown = std::min(m.line_count() - m.top, m.visible_lines);
    for (int k = 1; k <= shown; ++k) {
        show(k);
    }
    // The cursor cell inverted: a box in the text colour, the glyph in the
    // background's.
    if (m.line_visible(m.cursor_line)) {
        CellRect r = m.cell_rect(m.cursor_col, m.cursor_line);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        gdk_cairo_set_source_rgba(cr, &v->text_color);
        cairo_paint(cr);
        gdk_cairo_set_source_rgba(cr, &v->back_color);
        show(m.cursor_line - m.top + 1);
        cairo_restore(cr);
    }
}

gboolean cb_canvas_draw(GtkWidget *canvas, cairo_t *cr, gpointer data) {
    auto *v = static_cast<kouho_viewer *>(data);
    GtkStyleContext *sc = gtk_widget_get_style_context(canvas);
    const int width = gtk_widget_get_allocated_width(canvas);
    const int height = gtk_widget_get_allocated_height(canvas);
    init_gc(v);
    gtk_render_background(sc, cr, 0, 0, width, height);
    if (!v->model.lines.empty()) {
        draw_lines(v, cr);
    }
    if (gtk_widget_has_visible_focus(canvas)) {
        gtk_render_focus(sc, cr, 0, 0, width, height);
    }
    return TRUE;
}

gboolean cb_canvas_configure(GtkWidget *canvas, GdkEventConfigure *,
                             gpointer data) {
    auto *v = static_cast<kouho_viewer *>(data);
    follow_resize(v);
    refresh_buf(v);
    if (gtk_widget_get_window(canvas) != nullptr) {
        clear_and_draw_text(v);
    }
    return FALSE;
}

gboolean cb_canvas_mouse(GtkWidget *canvas, GdkEvent *event, gpointer data) {
    auto *v = static_cast<kouho_viewer *>(data);
    ViewerModel &m = v->model;
    switch (event->type) {
    case GDK_MOTION_NOTIFY:
        m.pressed = m.hit_test(static_cast<int>(event->motion.x),
                               static_cast<int>(event->motion.y));
        break;
    case GDK_BUTTON_PRESS:
        gtk_widget_grab_focus(canvas);
        if (m.has_results()) {
            m.pressed = m.hit_test(static_cast<int>(event->button.x),
                                   static_cast<int>(event->button.y));
        } else {
            bell(v);
        }
        break;
    case GDK_BUTTON_RELEASE:
        if (!m.has_results()) {
            break;
        }
        if (m.pressed != -1) {
            int old_col = m.cursor_col, old_line = m.cursor_line;
            m.place_cursor(m.pressed);
            move_cursor(v, old_col, old_line);
            set_pos(v, m.pos);
        }
        choose(v, m.hit_test(static_cast<int>(event->button.x),
                             static_cast<int>(event->button.y)));
        break;
    default:
        break;
    }
    return TRUE;
}

gboolean cb_canvas_key(GtkWidget *, GdkEventKey *event, gpointer data) {
    auto *v = static_cast<kouho_viewer *>(data);
    KeyAction a =
        viewer_key_action(event->keyval, event->state & GDK_CONTROL_MASK,
                          event->state & GDK_SHIFT_MASK,
                          event->state & GDK_MOD1_MASK, is_radical_viewer(v));
    switch (a.kind) {
    case KeyAction::Move:
        apply_move(v, v->model.move(a.move));
        return TRUE;
    case KeyAction::Choose:
        choose(v, v->model.pos);
        return TRUE;
    case KeyAction::Bell:
        bell(v);
        return FALSE;
    case KeyAction::Pass:
        return FALSE;
    }
    return FALSE;
}

// The wheel (X buttons 4 and 5, or smooth scrolling) comes as scroll
// events: the scrollbar takes them as if the pointer were over it, so the
// view moves by its steps and the cursor stays where it is.
gboolean cb_canvas_scroll(GtkWidget *, GdkEvent *event, gpointer data) {
    auto *v = static_cast<kouho_viewer *>(data);
    gtk_widget_event(v->scrollbar, event);
    return TRUE;
}

void cb_scroll_changed(GtkAdjustment *adjustment, gpointer data) {
    auto *v = static_cast<kouho_viewer *>(data);
    v->model.top = static_cast<int>(gtk_adjustment_get_value(adjustment));
    clear_and_draw_text(v);
}

GtkWidget *create_canvas(kouho_viewer *v) {
    GtkWidget *canvas = viewer_canvas_new();
    gtk_widget_set_size_request(canvas, 300, 200);
    // The theme's colours for content: text on the view background.
    gtk_style_context_add_class(gtk_widget_get_style_context(canvas),
                                GTK_STYLE_CLASS_VIEW);
    gtk_widget_add_events(canvas, GDK_EXPOSURE_MASK | GDK_BUTTON_MOTION_MASK |
                                      GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK |
                                      GDK_KEY_PRESS_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(canvas, "draw", G_CALLBACK(cb_canvas_draw), v);
    g_signal_connect(canvas, "configure-event", G_CALLBACK(cb_canvas_configure),
                     v);
    for (const char *signal : {"button-press-event", "button-release-event",
                               "motion-notify-event"}) {
        g_signal_connect(canvas, signal, G_CALLBACK(cb_canvas_mouse), v);
    }
    g_signal_connect(canvas, "key-press-event", G_CALLBACK(cb_canvas_key), v);
    g_signal_connect(canvas, "scroll-event", G_CALLBACK(cb_canvas_scroll), v);
    return canvas;
}

// The cell: the largest logical extent of the font, which is a kanji's.
void load_font(kouho_viewer *v) {
    v->font = pango_font_description_from_string(kFontFamilies);
    pango_font_description_set_absolute_size(v->font,
                                             kFontPixels * PANGO_SCALE);
    auto layout = kuv::gtk::GRef<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(v->canvas, "漢"));
    pango_layout_set_font_description(layout.get(), v->font);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    int ascent = PANGO_PIXELS(pango_layout_get_baseline(layout.get()));
    v->model.metrics = ViewerMetrics::for_cell(logical.width, logical.height,
                                               logical.x, -ascent);
}

} // namespace

kouho_viewer *create_viewer(GtkWidget *parent, const char *name,
                            ViewerChoice choice) {
    // Lives for the whole process.
    auto *v = new kouho_viewer;
    v->choice = choice;

    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 1);
    v->indicator = gtk_label_new("             0/0");
    gtk_label_set_justify(GTK_LABEL(v->indicator), GTK_JUSTIFY_RIGHT);
    gtk_label_set_xalign(GTK_LABEL(v->indicator), 0.9f);
    gtk_label_set_yalign(GTK_LABEL(v->indicator), 0.0f);
    std::string indicator_name = std::string(name) + "Indicator";
    gtk_widget_set_name(v->indicator, indicator_name.c_str());
    gtk_box_pack_start(GTK_BOX(hbox), v->indicator, TRUE, TRUE, 1);
    gtk_box_pack_start(GTK_BOX(parent), hbox, FALSE, FALSE, 1);

    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 2);
    gtk_box_pack_start(GTK_BOX(parent), grid, TRUE, TRUE, 1);
    // What the canvas's handlers use comes first: a canvas attached to a
    // window that is realised already is configured at once.
    v->adjustment = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
    g_signal_connect(v->adjustment, "value-changed",
                     G_CALLBACK(cb_scroll_changed), v);
    v->canvas = create_canvas(v);
    load_font(v);
    gtk_widget_set_name(v->canvas, name);
    gtk_widget_set_hexpand(v->canvas, TRUE);
    gtk_widget_set_vexpand(v->canvas, TRUE);
    gtk_grid_attach(GTK_GRID(grid), v->canvas, 0, 0, 1, 1);
    v->scrollbar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, v->adjustment);
    gtk_widget_set_vexpand(v->scrollbar, TRUE);
    gtk_grid_attach(GTK_GRID(grid), v->scrollbar, 1, 0, 1, 1);
    // What screen readers call the list and its scrollbar.
    const char *shown = is_radical_viewer(v) ? "部首" : "候補";
    for (GtkWidget *w : {v->canvas, v->scrollbar}) {
        atk_object_set_name(gtk_widget_get_accessible(w), shown);
    }

    set_pos(v, 0);
    return v;
}

void init_gc(kouho_viewer *v) {
    GtkStyleContext *sc = gtk_widget_get_style_context(v->canvas);
    gtk_style_context_get_color(sc, gtk_style_context_get_state(sc),
                                &v->text_color);
    v->back_color = background_of(v->canvas);
}

void refresh_buf(kouho_viewer *v) {
    v->model.refresh_buf();
    refresh_scrollbar(v);
    if (v->model.has_results()) {
        set_top(v, 0);
    }
}

void clear_and_draw_text(kouho_viewer *v) {
    if (gtk_widget_get_window(v->canvas) != nullptr) {
        gtk_widget_queue_draw(v->canvas);
    }
    // The drawing itself happens when the toolkit asks for it; the indicator
    // follows at once, as after drawing.
    if (!v->model.lines.empty()) {
        update_indicator(v);
    }
}

void set_top(kouho_viewer *v, int line) {
    v->model.set_top(line);
    gtk_adjustment_set_value(v->adjustment, v->model.top);
}

void set_top2(kouho_viewer *v, int line) {
    v->model.top = line;
}

void set_pos(kouho_viewer *v, int index) {
    v->model.pos = index;
    update_indicator(v);
}

void follow_resize(kouho_viewer *v) {
    v->model.follow_resize(gtk_widget_get_allocated_width(v->canvas),
                           gtk_widget_get_allocated_height(v->canvas));
}

void refresh_scrollbar(kouho_viewer *v) {
    const ViewerModel &m = v->model;
    if (m.has_results()) {
        double page = m.visible_lines;
        gtk_adjustment_configure(v->adjustment, 0, 0,
                                 std::max(m.visible_lines, m.line_count()), 1,
                                 page, page);
    } else {
        gtk_adjustment_configure(v->adjustment, 0, 0, 1, 1, 1, 1);
    }
}

void update_indicator(kouho_viewer *v) {
    gtk_label_set_text(GTK_LABEL(v->indicator), v->model.indicator().c_str());
    viewer_canvas_set_speech(v->canvas, v->model.cursor_speech().c_str());
    if (v->cursor_moved != nullptr) {
        v->cursor_moved(v);
    }
    if (v->model.has_results()) {
        return;
    }
    int &flag = is_radical_viewer(v) ? bs_first_call : first_call;
    if (flag > 1) {
        show_dialog_utf8("候補はありません");
    }
    flag = 2;
}

} // namespace kuv::bushu
