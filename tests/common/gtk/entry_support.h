#pragma once

// Shared by the GtkKuvEntry tests: keys as GDK delivers them, waiting on the
// main loop, and the entry's log messages.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace entrytest {

// Runs everything GTK has pending.
void drain();
// Runs the main loop until pred holds or ms milliseconds pass; pred's
// last value.
bool wait_for(const std::function<bool()> &pred, int ms = 5000);

// A key press and its release, sent to widget's toplevel as the X server's
// key event would arrive there (keycode from the keymap, so key bindings
// and the input method see what a real key gives).
void press(GtkWidget *widget, guint keyval,
           GdkModifierType mods = static_cast<GdkModifierType>(0));
// Letters, digits and '-' typed one key each.
void type(GtkWidget *widget, std::string_view text);

// Collects what is logged in the entry's domain while it lives.
class LogCatcher {
public:
    LogCatcher();
    ~LogCatcher();
    LogCatcher(const LogCatcher &) = delete;
    LogCatcher &operator=(const LogCatcher &) = delete;

    bool has(std::string_view text) const;
    size_t count(std::string_view text) const;
    const std::vector<std::string> &messages() const { return messages_; }

private:
    static void handler(const gchar *, GLogLevelFlags, const gchar *, gpointer);
    guint id_;
    GLogLevelFlags old_fatal_;
    std::vector<std::string> messages_;
};

} // namespace entrytest
