#pragma once

// The first show of a notebook page as a person sees it: the work from the
// tab switch to the page drawn, that is the switch itself plus the frame in
// which the page was laid out and drawn and the X server did the drawing.
// The wait for the frame clock's next slot (up to a frame) is not work and
// is given apart, in the latency from the switch to drawn.

#include <gtk/gtk.h>

class FirstShow {
public:
    struct Result {
        double ms = -1;      // work
        double latency = -1; // with the wait for the frame
    };

    // For a window about to be shown; page is the notebook's page that
    // will be in front.
    FirstShow(GtkWidget *window, GtkWidget *page);
    ~FirstShow();
    FirstShow(const FirstShow &) = delete;
    FirstShow &operator=(const FirstShow &) = delete;

    // Runs the main loop until the window's first frame has drawn the page.
    Result window_drawn();
    // Switches to the page and runs the main loop until it is drawn (5 s at
    // most).
    Result show(GtkNotebook *notebook, int page);
    // Runs the main loop until done() or 5 s, then for one frame more.
    void settle(bool (*done)(void *), void *arg);

private:
    static gboolean on_draw(GtkWidget *, cairo_t *, gpointer self);
    static void on_before_paint(GdkFrameClock *, gpointer self);
    static void on_after_paint(GdkFrameClock *, gpointer self);
    static gboolean give_up(gpointer self);
    Result wait(GtkWidget *page);

    GtkWidget *page_ = nullptr;
    bool drawn_ = false;
    gint64 start_ = 0;
    gint64 switched_ = 0; // when the switch call returned
    gint64 frame_ = 0;    // when the latest frame began
    Result result_;
    GMainLoop *loop_ = nullptr;
};
