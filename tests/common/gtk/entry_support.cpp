/*
 * Feeds key events to GTK widgets, runs the main loop until their effects can be seen, and records
 * log messages. press and type build their events in send, which hands them to GTK's dispatcher
 * directly. Handlers have therefore run when press returns, while work they put off needs drain or
 * wait_for.
 */
#include "tests/common/gtk/entry_support.h"

#include <chrono>

namespace entrytest {

// Returns only once nothing is pending, so a source that is always ready again would keep it
// running.
void drain() {
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

bool wait_for(const std::function<bool()> &pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            // pred is asked once more, as it may have come true since the check at the top of the
            // loop.
            return pred();
        }
        if (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        } else {
            // Sleeping for 1 ms instead of blocking in the main loop keeps the deadline in force
            // when no event arrives.
            g_usleep(1000);
        }
    }
    return true;
}

namespace {

void send(GtkWidget *widget, GdkEventType type, guint keyval,
          GdkModifierType mods) {
    GtkWidget *top = gtk_widget_get_toplevel(widget);
    GdkWindow *window = gtk_widget_get_window(top);
    GdkDisplay *display = gdk_window_get_display(window);
    GdkEvent *ev = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event needs one of its own. The
    // widget's toplevel must be realized to have a window at all.
    ev->key.window = GDK_WINDOW(g_object_ref(window));
    // "Now": a made-up time could lie before the clipboard's ownership.
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    guint state = mods;
    GdkKeymapKey *keys = nullptr;
    gint n = 0;
    // The first keymap entry supplies keycode and group. Level 1 is the shifted symbol of a key,
    // so Shift joins the state, as a real 'A' would have it. A keyval without an entry keeps
    // keycode 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display),
                                          keyval, &keys, &n) &&
        n > 0) {
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        ev->key.group = static_cast<guint8>(keys[0].group);
        if (keys[0].level == 1) {
            state |= GDK_SHIFT_MASK;
        }
    }
    g_free(keys);
    ev->key.state = state;
    gunichar c = gdk_keyval_to_unicode(keyval);
    char buf[8] = {};
    // Keys without a printable character, such as the arrows, leave the string empty.
    if (c != 0 && g_unichar_isprint(c)) {
        g_unichar_to_utf8(c, buf);
    }
    ev->key.string = g_strdup(buf);
    ev->key.length = static_cast<gint>(strlen(buf));
    gdk_event_set_device(
        ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

} // namespace

void press(GtkWidget *widget, guint keyval, GdkModifierType mods) {
    send(widget, GDK_KEY_PRESS, keyval, mods);
    send(widget, GDK_KEY_RELEASE, keyval, mods);
}

void type(GtkWidget *widget, std::string_view text) {
    for (char c : text) {
        // Each byte is taken as one code point, so UTF-8 sequences of several bytes would be typed
        // as separate characters. The cast keeps bytes above 127 from turning negative.
        press(widget, gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
    }
}

LogCatcher::LogCatcher() {
    // The messages caught here are expected: G_DEBUG=fatal-criticals must not
    // end the test on them.
    old_fatal_ =
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
    // GLib picks a handler only if its mask covers all flags of a message, so the fatal and
    // recursion flags have to be named besides the levels.
    id_ = g_log_set_handler("GtkKuvEntry",
                            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK |
                                                        G_LOG_FLAG_FATAL |
                                                        G_LOG_FLAG_RECURSION),
                            handler, this);
}

LogCatcher::~LogCatcher() {
    // GLib holds this object's address as handler data, so the handler must go before the object
    // does.
    g_log_remove_handler("GtkKuvEntry", id_);
    g_log_set_always_fatal(old_fatal_);
}

void LogCatcher::handler(const gchar *, GLogLevelFlags, const gchar *message,
                         gpointer self) {
    static_cast<LogCatcher *>(self)->messages_.emplace_back(message);
}

bool LogCatcher::has(std::string_view text) const {
    return count(text) > 0;
}

size_t LogCatcher::count(std::string_view text) const {
    size_t n = 0;
    for (const std::string &m : messages_) {
        // Adds one for each message that contains the text, however often it occurs in it.
        n += m.find(text) != std::string::npos;
    }
    return n;
}

} // namespace entrytest
