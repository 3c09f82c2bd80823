/*
 * Times a page's first draw by running a private main loop until a painted frame has drawn it. The
 * frame clock's before-paint handler stamps the frame, the page's draw handler sets a flag, and
 * the after-paint handler computes the result and quits the loop. window_drawn() uses the page
 * given at construction, show() the one it switches to.
 */
#include "bench/first_show.h"

#include <algorithm>

FirstShow::FirstShow(GtkWidget *window, GtkWidget *page) : page_(page) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(page, "draw", G_CALLBACK(on_draw), this);
    // An unrealized widget has no frame clock, so this must come first.
    gtk_widget_realize(window);
    GdkFrameClock *clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "before-paint", G_CALLBACK(on_before_paint), this);
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), this);
}

FirstShow::~FirstShow() {
    g_main_loop_unref(loop_);
}

gboolean FirstShow::on_draw(GtkWidget *, cairo_t *, gpointer self) {
    static_cast<FirstShow *>(self)->drawn_ = true;
    // FALSE lets the page's normal drawing go on.
    return FALSE;
}

void FirstShow::on_before_paint(GdkFrameClock *, gpointer self) {
    static_cast<FirstShow *>(self)->frame_ = g_get_monotonic_time();
}

void FirstShow::on_after_paint(GdkFrameClock *, gpointer self) {
    auto *p = static_cast<FirstShow *>(self);
    if (p->page_ == nullptr || !p->drawn_ || p->result_.ms >= 0) {
        return;
    }
    // Waits for the X server to process the drawing requests, so their cost counts.
    gdk_display_sync(gdk_display_get_default());
    gint64 now = g_get_monotonic_time();
    // With start 0, switched 2000, frame 9000 and now 12000 us, work is 5 ms and latency 12 ms.
    gint64 frame_start = std::max(p->frame_, p->switched_);
    p->result_.ms =
        static_cast<double>((p->switched_ - p->start_) + (now - frame_start)) /
        1000.0;
    p->result_.latency = static_cast<double>(now - p->start_) / 1000.0;
    g_main_loop_quit(p->loop_);
}

// On a timeout the result keeps its -1 values.
gboolean FirstShow::give_up(gpointer self) {
    g_main_loop_quit(static_cast<FirstShow *>(self)->loop_);
    return G_SOURCE_REMOVE;
}

FirstShow::Result FirstShow::wait(GtkWidget *page) {
    guint timer = g_timeout_add(5000, give_up, this);
    g_main_loop_run(loop_);
    g_source_remove(timer);
    g_signal_handlers_disconnect_by_data(page, this);
    // Later frames, such as those during settle(), are then ignored.
    page_ = nullptr;
    return result_;
}

FirstShow::Result FirstShow::window_drawn() {
    drawn_ = false;
    result_ = {};
    start_ = switched_ = g_get_monotonic_time();
    return wait(page_);
}

FirstShow::Result FirstShow::show(GtkNotebook *notebook, int page) {
    page_ = gtk_notebook_get_nth_page(notebook, page);
    drawn_ = false;
    result_ = {};
    g_signal_connect(page_, "draw", G_CALLBACK(on_draw), this);
    start_ = g_get_monotonic_time();
    gtk_notebook_set_current_page(notebook, page);
    switched_ = g_get_monotonic_time();
    return wait(page_);
}

void FirstShow::settle(bool (*done)(void *), void *arg) {
    gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done(arg) && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_timeout_add(50, give_up, this);
    g_main_loop_run(loop_);
}
