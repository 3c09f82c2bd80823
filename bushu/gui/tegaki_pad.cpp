/*
 * Collects pen strokes on a square canvas, has them recognised after each change and offers the
 * results as buttons. Mouse events build the stroke in progress, and lifting the pen passes it to
 * tegaki_add_stroke(). Every change to the finished strokes ends in recognise(), which refreshes
 * the candidates, the buttons and the drawing together. Choosing a candidate clears the pad and
 * hands its EUC text to the callback. All state is file-level, so there is one pad per process;
 * its window is made once the recogniser has opened, and afterwards only hidden.
 */
#include "bushu/gui/tegaki_pad.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "bushu/core/kanjidic.h"
#include "bushu/gui/dialogs.h"
#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"

namespace kuv::bushu {

GtkWidget *tegakiShell = nullptr;
GtkWidget *tegakiCanvas = nullptr;
GtkWidget *tegakiUndoButton = nullptr;
GtkWidget *tegakiClearButton = nullptr;
GtkWidget *tegakiCloseButton = nullptr;
GtkWidget *tegakiCandidates[kPadCandidates] = {};

namespace {

// Between the main window and the pad, in logical pixels.
constexpr int kGap = 8;
constexpr double kInkWidth = 4;

GtkWidget *main_shell = nullptr;
GtkWidget *tegaki_button = nullptr;
void (*on_choice)(const char *euc) = nullptr;

// Opened on the pad's first show; null until then and when it failed.
std::unique_ptr<Recogniser> recogniser;
// Finished strokes in the order they were added; undo drops the last.
std::vector<Stroke> strokes;
Stroke current; // the stroke under the pen
bool pen_down = false;
// EUC texts; entry i belongs to button i, so the list and the buttons must be refreshed together.
std::vector<std::string> candidates;

// The side of the drawing square: the canvas's smaller extent.
int pad_side() {
    // A canvas of 300 by 260 gives 260; the floor of 1 keeps the square from being empty.
    return std::max(1, std::min(gtk_widget_get_allocated_width(tegakiCanvas),
                                gtk_widget_get_allocated_height(tegakiCanvas)));
}

// The square starts at the canvas's top left corner, and points outside it are pulled to its edge:
// with a side of 260, (270.6, -3) becomes (260, 0).
StrokePoint pad_point(double x, double y) {
    int side = pad_side();
    return {std::clamp(static_cast<int>(x), 0, side),
            std::clamp(static_cast<int>(y), 0, side)};
}

// Buttons past the end of the list are hidden, and undo and clear work only while a finished
// stroke exists.
void show_candidates() {
    for (int i = 0; i < kPadCandidates; ++i) {
        GtkWidget *b = tegakiCandidates[i];
        if (static_cast<size_t>(i) >= candidates.size()) {
            gtk_widget_hide(b);
            continue;
        }
        const std::string &euc = candidates[static_cast<size_t>(i)];
        // The printf variant escapes the candidate, so a character such as '&' or '<' cannot break
        // the markup.
        gtk::GStr markup(
            g_markup_printf_escaped("<span size=\"x-large\">%s</span>",
                                    euc_to_utf8_lossy(euc).c_str()));
        gtk_label_set_markup(GTK_LABEL(gtk_bin_get_child(GTK_BIN(b))),
                             markup.get());
        // The readings tell similar candidates apart.
        std::string info = euc_to_utf8_lossy(kanji_info_line(euc.c_str()));
        // Null removes the tooltip that an earlier candidate left on this button.
        gtk_widget_set_tooltip_text(b, info.empty() ? nullptr : info.c_str());
        gtk_widget_show(b);
    }
    bool any = !strokes.empty();
    gtk_widget_set_sensitive(tegakiUndoButton, any);
    gtk_widget_set_sensitive(tegakiClearButton, any);
}

// The whole set of strokes is recognised anew each time; without a recogniser the list is simply
// empty. It touches the pad's widgets, so its callers run only once the window exists.
void recognise() {
    candidates.clear();
    if (recogniser != nullptr) {
        candidates = recogniser->recognise(strokes, pad_side(), kPadCandidates);
    }
    show_candidates();
    gtk_widget_queue_draw(tegakiCanvas);
}

// Dropping the pen state too means that a button release arriving afterwards adds no stroke.
void clear_pad() {
    strokes.clear();
    current.clear();
    pen_down = false;
    recognise();
}

void draw_stroke(cairo_t *cr, const Stroke &s) {
    if (s.empty()) {
        return;
    }
    cairo_move_to(cr, s[0].x, s[0].y);
    // A dot is a stroke too: a short line shows it.
    cairo_line_to(cr, s[0].x + 0.01, s[0].y);
    for (const StrokePoint &p : s) {
        cairo_line_to(cr, p.x, p.y);
    }
    cairo_stroke(cr);
}

gboolean cb_pad_draw(GtkWidget *canvas, cairo_t *cr, gpointer) {
    GtkStyleContext *sc = gtk_widget_get_style_context(canvas);
    const int width = gtk_widget_get_allocated_width(canvas);
    const int height = gtk_widget_get_allocated_height(canvas);
    gtk_render_background(sc, cr, 0, 0, width, height);
    GdkRGBA ink;
    gtk_style_context_get_color(sc, gtk_style_context_get_state(sc), &ink);
    // The square's halves, faintly, as on squared writing paper.
    const int side = pad_side();
    // Saved and restored so that the guides' dashes do not carry over to the ink.
    cairo_save(cr);
    GdkRGBA guide = ink;
    guide.alpha = 0.25;
    gdk_cairo_set_source_rgba(cr, &guide);
    cairo_set_line_width(cr, 1);
    const double dash[] = {4, 4};
    cairo_set_dash(cr, dash, 2, 0);
    // The half pixel puts a line one unit wide on a pixel's centre when the side is even: 260
    // gives 130.5, which stays sharp.
    cairo_move_to(cr, side / 2.0 + 0.5, 0);
    cairo_line_to(cr, side / 2.0 + 0.5, side);
    cairo_move_to(cr, 0, side / 2.0 + 0.5);
    cairo_line_to(cr, side, side / 2.0 + 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);

    gdk_cairo_set_source_rgba(cr, &ink);
    cairo_set_line_width(cr, kInkWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Stroke &s : strokes) {
        draw_stroke(cr, s);
    }
    // The stroke under the pen joins the finished ones only when the pen lifts, so it is drawn
    // separately.
    if (pen_down) {
        draw_stroke(cr, current);
    }
    if (gtk_widget_has_visible_focus(canvas)) {
        gtk_render_focus(sc, cr, 0, 0, width, height);
    }
    return TRUE;
}

void pen_to(double x, double y) {
    StrokePoint p = pad_point(x, y);
    // Coordinates are whole pixels, so small motions often repeat a point. A press and release on
    // one spot thus leaves a single point, the dot that draw_stroke() handles.
    if (current.empty() || current.back().x != p.x || current.back().y != p.y) {
        current.push_back(p);
    }
    gtk_widget_queue_draw(tegakiCanvas);
}

void pen_up() {
    // A broken grab can arrive with no stroke in progress.
    if (!pen_down) {
        return;
    }
    pen_down = false;
    // The exchange empties current before the finished stroke is stored and recognised.
    tegaki_add_stroke(std::exchange(current, {}));
}

gboolean cb_pad_mouse(GtkWidget *canvas, GdkEvent *event, gpointer) {
    switch (event->type) {
    case GDK_BUTTON_PRESS:
        if (event->button.button != 1) {
            return FALSE;
        }
        gtk_widget_grab_focus(canvas);
        pen_down = true;
        current.clear();
        pen_to(event->button.x, event->button.y);
        return TRUE;
    case GDK_MOTION_NOTIFY:
        if (pen_down) {
            pen_to(event->motion.x, event->motion.y);
        }
        return TRUE;
    case GDK_BUTTON_RELEASE:
        if (event->button.button != 1 || !pen_down) {
            return FALSE;
        }
        pen_to(event->button.x, event->button.y);
        pen_up();
        return TRUE;
    case GDK_GRAB_BROKEN:
        pen_up(); // the stroke ends where the pen was last seen
        return FALSE;
    // Double-click events end here: GDK also sends the second press as a plain one, which has
    // already started a stroke.
    default:
        return FALSE;
    }
}

// The arrow keys leave the square for the candidates, the best first.
gboolean cb_pad_key(GtkWidget *, GdkEventKey *event, gpointer) {
    switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
        // The first button is visible exactly when the list is not empty; otherwise the key is
        // passed on.
        if (!candidates.empty()) {
            gtk_widget_grab_focus(tegakiCandidates[0]);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Every point of a stroke counts: the toolkit would otherwise merge the
// motion between two frames into one.
void cb_pad_realize(GtkWidget *canvas, gpointer) {
    // The setting belongs to the GdkWindow, which exists only from realize on.
    gdk_window_set_event_compression(gtk_widget_get_window(canvas), FALSE);
}

void cb_candidate(GtkWidget *, gpointer data) {
    auto i = static_cast<size_t>(GPOINTER_TO_INT(data));
    if (i >= candidates.size()) {
        return;
    }
    // Copied because clear_pad() empties the list that holds it.
    std::string euc = candidates[i];
    clear_pad();
    gtk_widget_grab_focus(tegakiCanvas);
    if (on_choice != nullptr) {
        on_choice(euc.c_str());
    }
}

void cb_undo(GtkWidget *, gpointer) {
    if (!strokes.empty()) {
        strokes.pop_back();
    }
    recognise();
    gtk_widget_grab_focus(tegakiCanvas);
}

void cb_clear(GtkWidget *, gpointer) {
    clear_pad();
    gtk_widget_grab_focus(tegakiCanvas);
}

void cb_close(GtkWidget *, gpointer) {
    popdown_tegaki();
}

// TRUE keeps GTK from destroying the window, whose widgets the next show uses again.
gboolean cb_tegaki_delete(GtkWidget *, GdkEvent *, gpointer) {
    popdown_tegaki();
    return TRUE;
}

void disable_button(const std::string &why) {
    gtk_widget_set_sensitive(tegaki_button, FALSE);
    gtk_widget_set_tooltip_text(tegaki_button, why.c_str());
}

// To the right of the main window, or to its left where the screen ends.
void place_beside_main() {
    int x, y, w, h, pw, ph;
    gtk_window_get_position(GTK_WINDOW(main_shell), &x, &y);
    gtk_window_get_size(GTK_WINDOW(main_shell), &w, &h);
    gtk_window_get_size(GTK_WINDOW(tegakiShell), &pw, &ph);
    // With the main window at x 600 and 400 wide, a pad 280 wide starts at 1008 and would end at
    // 1288. If the work area ends at 1200, it goes to 600 - 8 - 280 = 312 instead.
    int px = x + w + kGap, py = y;
    GdkDisplay *d = gtk_widget_get_display(main_shell);
    GdkWindow *gw = gtk_widget_get_window(main_shell);
    if (GdkMonitor *m = gw != nullptr ? gdk_display_get_monitor_at_window(d, gw)
                                      : gdk_display_get_primary_monitor(d)) {
        GdkRectangle area;
        gdk_monitor_get_workarea(m, &area);
        if (px + pw > area.x + area.width) {
            px = std::max(area.x, x - kGap - pw);
        }
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. A pad taller than the work area then starts at its top.
        py =
            std::clamp(py, area.y, std::max(area.y, area.y + area.height - ph));
    }
    gtk_window_move(GTK_WINDOW(tegakiShell), px, py);
}

GtkWidget *pad_button(GtkWidget *box, const char *label, GCallback clicked) {
    GtkWidget *b = gtk_button_new_with_label(label);
    g_signal_connect(b, "clicked", clicked, nullptr);
    gtk_container_add(GTK_CONTAINER(box), b);
    return b;
}

// The pad's window and widgets, hidden; made on its first show.
void create_tegaki_window() {
    tegakiShell = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(tegakiShell), "kuvbushu - tegaki");
    gtk_window_set_transient_for(GTK_WINDOW(tegakiShell),
                                 GTK_WINDOW(main_shell));
    g_signal_connect(tegakiShell, "delete-event", G_CALLBACK(cb_tegaki_delete),
                     nullptr);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 3);
    gtk_container_add(GTK_CONTAINER(tegakiShell), vbox);

    // The square stays square however the window is sized.
    GtkWidget *square = gtk_aspect_frame_new(nullptr, 0.5, 0.5, 1.0, FALSE);
    gtk_frame_set_shadow_type(GTK_FRAME(square), GTK_SHADOW_IN);
    gtk_box_pack_start(GTK_BOX(vbox), square, TRUE, TRUE, 0);
    tegakiCanvas = gtk_drawing_area_new();
    gtk_widget_set_name(tegakiCanvas, "tegakiCanvas");
    gtk_widget_set_size_request(tegakiCanvas, kPadSide, kPadSide);
    gtk_widget_set_can_focus(tegakiCanvas, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(tegakiCanvas),
                                GTK_STYLE_CLASS_VIEW);
    // Motion is asked for only while button 1 is held, as pen_to() needs nothing else.
    gtk_widget_add_events(tegakiCanvas,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                              GDK_BUTTON1_MOTION_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(tegakiCanvas, "draw", G_CALLBACK(cb_pad_draw), nullptr);
    g_signal_connect(tegakiCanvas, "realize", G_CALLBACK(cb_pad_realize),
                     nullptr);
    for (const char *signal : {"button-press-event", "button-release-event",
                               "motion-notify-event", "grab-broken-event"}) {
        g_signal_connect(tegakiCanvas, signal, G_CALLBACK(cb_pad_mouse),
                         nullptr);
    }
    g_signal_connect(tegakiCanvas, "key-press-event", G_CALLBACK(cb_pad_key),
                     nullptr);
    atk_object_set_name(gtk_widget_get_accessible(tegakiCanvas), "手書き");
    gtk_container_add(GTK_CONTAINER(square), tegakiCanvas);

    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
    // Narrow buttons: the row of candidates is about as wide as the square.
    auto css = gtk::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(
        css.get(), "button { padding: 2px 3px; min-width: 24px; }", -1,
        nullptr);
    for (int i = 0; i < kPadCandidates; ++i) {
        GtkWidget *b = gtk_button_new_with_label("");
        gtk_style_context_add_provider(gtk_widget_get_style_context(b),
                                       GTK_STYLE_PROVIDER(css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The index travels as the signal's data, which is how cb_candidate() finds the matching
        // entry.
        g_signal_connect(b, "clicked", G_CALLBACK(cb_candidate),
                         GINT_TO_POINTER(i));
        gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
        tegakiCandidates[i] = b;
    }

    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_EDGE);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
    tegakiUndoButton = pad_button(bbox, "一画戻す", G_CALLBACK(cb_undo));
    tegakiClearButton = pad_button(bbox, "消去", G_CALLBACK(cb_clear));
    tegakiCloseButton = pad_button(bbox, "閉じる", G_CALLBACK(cb_close));

    gtk_widget_show_all(vbox);
    // show_all has just made every candidate button visible, so the unused ones must be hidden
    // again. The shell itself is not shown here.
    show_candidates();
}

} // namespace

// Must run before the pad's first show, which uses the main window as its parent and for its
// placement.
void init_tegaki_pad(GtkWidget *main_window, void (*choose)(const char *)) {
    main_shell = main_window;
    on_choice = choose;
}

// Only the model's presence is tested here; opening it waits for the first click.
void tegaki_button_setup(GtkWidget *button) {
    tegaki_button = button;
    if (handwriting_model_present()) {
        return;
    }
    disable_button(
        std::string("手書きには ") + kHandwritingPackage + " が必要です（" +
        (handwriting_model ? handwriting_model : "") + " がありません）");
}

void cb_popup_tegaki(GtkWidget *, gpointer) {
    // A failed opening leaves the pointer null, disables the button and returns before any window
    // is made. A success is kept for later shows.
    if (recogniser == nullptr) {
        std::string error;
        recogniser = open_zinnia_recogniser(handwriting_model, &error);
        if (recogniser == nullptr) {
            // GTK needs valid UTF-8, which the error text may not be, so invalid bytes are
            // replaced first.
            gtk::GStr text(g_utf8_make_valid(
                ("手書きを使えません: " + error).c_str(), -1));
            disable_button(text.get());
            show_dialog_utf8(text.get());
            return;
        }
    }
    if (tegakiShell == nullptr) {
        create_tegaki_window();
    }
    // Only a hidden pad starts empty and is placed anew; one already visible keeps its strokes and
    // position and is just brought forward.
    if (!gtk_widget_get_visible(tegakiShell)) {
        clear_pad();
        place_beside_main();
    }
    gtk_window_present(GTK_WINDOW(tegakiShell));
    gtk_widget_grab_focus(tegakiCanvas);
}

// Does nothing before the first show, when there are no widgets to hide or clear.
void popdown_tegaki() {
    if (tegakiShell == nullptr) {
        return;
    }
    gtk_widget_hide(tegakiShell);
    clear_pad();
}

const std::vector<Stroke> &tegaki_strokes() {
    return strokes;
}

// Refers to the live list, which the next stroke, undo or clear replaces; copy what must last
// longer.
const std::vector<std::string> &tegaki_candidates() {
    return candidates;
}

// Takes strokes from pen_up() and from callers outside alike. Empty ones are dropped, as is any
// stroke that comes before the window exists, because recognise() needs its widgets.
void tegaki_add_stroke(Stroke stroke) {
    if (stroke.empty() || tegakiShell == nullptr) {
        return;
    }
    strokes.push_back(std::move(stroke));
    recognise();
}

} // namespace kuv::bushu
