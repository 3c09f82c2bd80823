// Both windows built in-process as a desktop user meets them: the viewer
// readable under other themes and in one font, the keyboard focus after the
// radical list, Return in the fields, the wheel, and what screen readers
// are told.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "bushu/core/args.h"
#include "bushu/core/lookup.h"
#include "bushu/gui/viewer.h"
#include "bushu/gui/viewer_canvas.h"
#include "bushu/gui/windows.h"
#include "client/kuvclient.h"
#include "common/base/euc_utf8.h"
#include "common/base/kuv_str.h"
#include "common/gtk/gtkkuventry.h"
#include "tests/bushu/kotod_process.h"
#include "tests/common/gtk/entry_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::bushu;
using entrytest::drain;
using entrytest::press;

namespace {

class DesktopGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_unsetenv("GTK_THEME"); // the themes below are the settings'
        gtk_init(nullptr, nullptr);
        create_toplevel();
        create_windows();
        gtk_widget_show(toplevel);
        drain();
    }

    // A row of the main viewer holding these kanji.
    static void fill(const std::string &utf8, int strokes = 8) {
        std::string euc = *utf8_to_euc(utf8);
        std::vector<kuv_wchar> u(euc.size() + 1);
        int n = kuv_Sstrcpy(u.data(), euc.c_str());
        mainviewer->model.table.clear();
        mainviewer->model.table.set_row(strokes, u.data(), n);
        set_pos(mainviewer, 0);
        refresh_buf(mainviewer);
        clear_and_draw_text(mainviewer);
        drain();
    }
};

// ------------------------------------------------------ theme and font

double luminance(uint32_t px) {
    auto lin = [](uint32_t v) {
        double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((px >> 16) & 0xff) + 0.7152 * lin((px >> 8) & 0xff) +
           0.0722 * lin(px & 0xff);
}

double contrast(uint32_t a, uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The main window as the toolkit paints it.
struct Shot {
    Shot() {
        // A layout still waiting for the next frame (a label that changed)
        // is done first: only an allocated window can be drawn.
        gtk_container_check_resize(GTK_CONTAINER(toplevel));
        int w = gtk_widget_get_allocated_width(toplevel);
        int h = gtk_widget_get_allocated_height(toplevel);
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t *cr = cairo_create(surface);
        gtk_widget_draw(toplevel, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        gtk_widget_translate_coordinates(mainviewer->canvas, toplevel, 0, 0,
                                         &ox, &oy);
    }
    ~Shot() { cairo_surface_destroy(surface); }
    // A pixel of the canvas.
    uint32_t at(int x, int y) const {
        const unsigned char *row =
            cairo_image_surface_get_data(surface) +
            (oy + y) * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t *>(row)[ox + x] & 0xffffff;
    }
    // The cell's ground (its top row, above every glyph) and the pixel of
    // the glyph that stands out most from it.
    std::pair<uint32_t, uint32_t> cell(const CellRect &r) const {
        uint32_t ground = at(r.x + r.width / 2, r.y);
        uint32_t glyph = ground;
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                if (contrast(at(x, y), ground) > contrast(glyph, ground)) {
                    glyph = at(x, y);
                }
            }
        }
        return {ground, glyph};
    }
    cairo_surface_t *surface;
    int ox = 0, oy = 0;
};

void use_theme(const char *name, bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", name,
                 "gtk-application-prefer-dark-theme", dark, nullptr);
    drain();
}

// Glyphs stand out from their ground by at least 4.5 : 1 (the legibility
// ratio of normal text) under each theme, and the cursor cell is the
// inverse: its ground is the text colour.
TEST_F(DesktopGui, TheViewerIsReadableUnderEveryTheme) {
    fill("河泳油");
    const ViewerModel &m = mainviewer->model;
    struct Theme {
        const char *name;
        bool dark;
    };
    for (Theme t : {Theme{"Adwaita", false}, Theme{"Adwaita", true},
                    Theme{"HighContrast", false}}) {
        SCOPED_TRACE(std::string(t.name) + (t.dark ? ":dark" : ""));
        use_theme(t.name, t.dark);
        Shot shot;
        auto [ground, glyph] = shot.cell(m.cell_rect(1, 0));
        auto [box, inverted] = shot.cell(m.cell_rect(0, 0));
        EXPECT_GE(contrast(glyph, ground), 4.5);
        EXPECT_GE(contrast(inverted, box), 4.5);
        EXPECT_GE(contrast(box, ground), 4.5);
        // The stroke count label too.
        CellRect label = m.cell_rect(0, 0);
        label.x = m.metrics.left_margin;
        EXPECT_GE(contrast(shot.cell(label).second, ground), 4.5);
        if (t.dark) {
            EXPECT_LT(luminance(ground), luminance(glyph));
        }
    }
    use_theme("Adwaita", false);
}

// One face draws every candidate, kanji of JIS X 0212 as well, at 16 pixels:
// each line is exactly as wide as its cells, so the grid the cursor and the
// pointer use is the one drawn.
TEST_F(DesktopGui, OneFontKeepsTheGrid) {
    fill("丄丅丌河泳油"); // the first three from JIS X 0212
    const ViewerModel &m = mainviewer->model;
    ASSERT_EQ(m.metrics.w, 16);
    PangoLayout *layout = gtk_widget_create_pango_layout(
        mainviewer->canvas, m.utf8_lines[0].c_str());
    pango_layout_set_font_description(layout, mainviewer->font);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    EXPECT_EQ(logical.width,
              3 * m.metrics.col_gap + // " 8:"
                  m.columns * (m.metrics.w + m.metrics.col_gap));
    std::set<std::string> faces;
    for (GSList *run = pango_layout_get_line_readonly(layout, 0)->runs;
         run != nullptr; run = run->next) {
        auto *item = static_cast<PangoGlyphItem *>(run->data)->item;
        PangoFontDescription *d = pango_font_describe(item->analysis.font);
        faces.insert(pango_font_description_get_family(d));
        pango_font_description_free(d);
    }
    EXPECT_EQ(faces.size(), 1u);
    g_object_unref(layout);
}

// --------------------------------------------------- focus and pointer

// Closing the radical list gives the focus back to the main window: to the
// widget that had it, or, when a radical was chosen, to the stroke count,
// where the count typed next is the one 検索 (here through Return) uses.
TEST_F(DesktopGui, FocusComesBackWhenTheRadicalListCloses) {
    bs_shown = 1; // probed before
    auto open_from = [](GtkWidget *focus) {
        gtk_widget_grab_focus(focus);
        gtk_button_clicked(GTK_BUTTON(ichiranButton));
        drain();
        EXPECT_TRUE(gtk_widget_get_visible(bsShell));
    };
    auto close_by_wm = [] {
        GdkEvent *ev = gdk_event_new(GDK_DELETE);
        ev->any.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(bsShell)));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    };
    struct Close {
        const char *how;
        std::function<void()> close;
    } closes[] = {
        {"キャンセル", [] { gtk_button_clicked(GTK_BUTTON(bsCancelButton)); }},
        {"Ctrl+G", [] { press(bsCancelButton, GDK_KEY_g, GDK_CONTROL_MASK); }},
        {"the window's close", close_by_wm},
    };
    for (const Close &c : closes) {
        SCOPED_TRACE(c.how);
        open_from(resultEntry);
        c.close();
        drain();
        EXPECT_FALSE(gtk_widget_get_visible(bsShell));
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel)), resultEntry);
    }

    kuvtest::TempRoot root;
    bushutest::KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    kotod_name = nullptr;
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 0);
    open_from(bushuEntry);
    cb_bushu_selected(bsviewer, utf8_to_euc("口")->c_str());
    drain();
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel)), soukakuEntry);
    press(soukakuEntry, GDK_KEY_9);
    press(soukakuEntry, GDK_KEY_Return);
    wait_for_lookups();
    ASSERT_FALSE(kotod.readings().empty());
    EXPECT_EQ(kotod.readings().back(), "口09");
    EXPECT_GT(mainviewer->model.table.counts[9], 0);

    // Return in the radical name too; while a lookup runs (the button is
    // insensitive) it starts none.
    const size_t before = kotod.readings().size();
    gtk_widget_grab_focus(bushuEntry);
    press(bushuEntry, GDK_KEY_Return);
    wait_for_lookups();
    const size_t after = kotod.readings().size();
    EXPECT_GT(after, before);
    gtk_widget_set_sensitive(searchButton, FALSE);
    press(bushuEntry, GDK_KEY_Return);
    wait_for_lookups();
    EXPECT_EQ(kotod.readings().size(), after);
    gtk_widget_set_sensitive(searchButton, TRUE);
}

// The wheel moves the view as the scrollbar does; the cursor stays.
TEST_F(DesktopGui, TheWheelScrollsTheView) {
    std::string many;
    for (int i = 0; i < 8; ++i) {
        many += "河泳油沿泣況沓治沼注泥波泊泌沸法";
    }
    fill(many);
    ViewerModel &m = mainviewer->model;
    ASSERT_GT(m.line_count(), m.visible_lines);
    auto wheel = [](GdkScrollDirection dir) {
        GdkEvent *ev = gdk_event_new(GDK_SCROLL);
        ev->scroll.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(mainviewer->canvas)));
        ev->scroll.direction = dir;
        gdk_event_set_device(
            ev, gdk_seat_get_pointer(
                    gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
        drain();
    };
    wheel(GDK_SCROLL_DOWN);
    const int after_one = m.top;
    EXPECT_GT(after_one, 0);
    EXPECT_EQ(m.top, static_cast<int>(
                         gtk_adjustment_get_value(mainviewer->adjustment)));
    EXPECT_EQ(m.pos, 0);
    EXPECT_STREQ(viewer_canvas_get_speech(mainviewer->canvas), "河 8画 1/128");
    for (int i = 0; i < 50; ++i) {
        wheel(GDK_SCROLL_DOWN);
    }
    EXPECT_EQ(m.top, m.line_count() - m.visible_lines); // and no further
    wheel(GDK_SCROLL_UP);
    EXPECT_LT(m.top, m.line_count() - m.visible_lines);
    for (int i = 0; i < 50; ++i) {
        wheel(GDK_SCROLL_UP);
    }
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.pos, 0);
}

// ------------------------------------------------------ screen readers

// What a reader hears of the viewer: its text is the candidate under the
// cursor, and each move announces the new one.
TEST_F(DesktopGui, TheViewersTextFollowsTheCursor) {
    fill("河泳油");
    AtkObject *acc = gtk_widget_get_accessible(mainviewer->canvas);
    ASSERT_TRUE(ATK_IS_TEXT(acc));
    EXPECT_STREQ(atk_object_get_name(acc), "候補");
    EXPECT_STREQ(
        atk_object_get_name(gtk_widget_get_accessible(bsviewer->canvas)),
        "部首");
    auto text = [&] {
        gchar *t = atk_text_get_text(ATK_TEXT(acc), 0, -1);
        std::string s = t;
        g_free(t);
        return s;
    };
    EXPECT_EQ(text(), "河 8画 1/3");
    std::vector<std::string> heard;
    gulong id = g_signal_connect(
        acc, "text-insert",
        G_CALLBACK(+[](AtkObject *, gint, gint, gchar *t, gpointer data) {
            static_cast<std::vector<std::string> *>(data)->push_back(t);
        }),
        &heard);
    gtk_widget_grab_focus(mainviewer->canvas);
    press(mainviewer->canvas, GDK_KEY_Right);
    press(mainviewer->canvas, GDK_KEY_End);
    press(mainviewer->canvas, GDK_KEY_Right); // the bell: no move
    EXPECT_EQ(text(), "油 8画 3/3");
    EXPECT_EQ(heard, (std::vector<std::string>{"泳 8画 2/3", "油 8画 3/3"}));
    gunichar c = atk_text_get_character_at_offset(ATK_TEXT(acc), 0);
    EXPECT_EQ(c, g_utf8_get_char("油"));
    g_signal_handler_disconnect(acc, id);
}

bool is_control(AtkRole role) {
    switch (role) {
    case ATK_ROLE_PUSH_BUTTON:
    case ATK_ROLE_CHECK_BOX:
    case ATK_ROLE_TEXT:
    case ATK_ROLE_ENTRY:
    case ATK_ROLE_SPIN_BUTTON:
    case ATK_ROLE_SCROLL_BAR:
    case ATK_ROLE_LIST:
        return true;
    default:
        return false;
    }
}

// Every control of both windows below acc that has no name.
void unnamed(AtkObject *acc, std::vector<std::string> &out) {
    const char *name = atk_object_get_name(acc);
    AtkRole role = atk_object_get_role(acc);
    if (is_control(role) && (name == nullptr || *name == '\0')) {
        out.push_back(atk_role_get_name(role));
    }
    for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
        AtkObject *child = atk_object_ref_accessible_child(acc, i);
        unnamed(child, out);
        g_object_unref(child);
    }
}

// Every control is named; the fields by their captions (the relation a
// reader follows, and the name), the buttons' accelerators in their
// tooltips.
TEST_F(DesktopGui, EveryControlIsNamed) {
    std::vector<std::string> none;
    for (GtkWidget *w : {toplevel, bsShell}) {
        unnamed(gtk_widget_get_accessible(w), none);
    }
    EXPECT_EQ(none, std::vector<std::string>{});
    for (auto [field, name] :
         {std::pair{bushuEntry, "部首名"}, std::pair{soukakuEntry, "総画数"},
          std::pair{resultEntry, "結果"},
          std::pair{bsKakusuuEntry, "部首画数"}}) {
        AtkObject *acc = gtk_widget_get_accessible(field);
        EXPECT_STREQ(atk_object_get_name(acc), name);
        AtkRelationSet *rels = atk_object_ref_relation_set(acc);
        EXPECT_TRUE(atk_relation_set_contains(rels, ATK_RELATION_LABELLED_BY))
            << name;
        g_object_unref(rels);
    }
    for (auto [button, keys] :
         {std::pair{ichiranButton, "Alt+B"}, std::pair{searchButton, "Alt+S"},
          std::pair{applyButton, "Alt+L"}, std::pair{cancelButton, "Ctrl+G"},
          std::pair{helpButton, "Alt+H"}, std::pair{bsSearchButton, "Alt+S"},
          std::pair{bsCancelButton, "Ctrl+G"},
          std::pair{bsHelpButton, "Alt+H"}}) {
        gchar *tip = gtk_widget_get_tooltip_text(button);
        EXPECT_STREQ(tip, keys);
        g_free(tip);
    }
}

} // namespace
