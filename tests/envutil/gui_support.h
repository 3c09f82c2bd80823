#pragma once

// Shared by the in-process GTK tests of the window shell.

#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "tests/support/kuvtest.h"

namespace kuv::env {
struct EnvUtilRecord;
} // namespace kuv::env

namespace kuvgui {

// Runs pending GTK work.
void drain();

// Ends what a test made with envutil_create_window: the window destroyed,
// the record freed (r null after), the page view's hooks cleared, pending
// work run and no Apply button remembered. With r null only the clearing.
void close_window(kuv::env::EnvUtilRecord *&r);

// The shown toplevel with this title, or nullptr.
GtkWidget *toplevel_titled(const char *title);

// Every descendant of widget, depth first.
std::vector<GtkWidget *> descendants(GtkWidget *widget);

// The first button below widget whose label is text.
GtkWidget *button_labelled(GtkWidget *widget, const char *text);

// Makes the row labelled label the active one of combo; a test failure when
// there is none.
void choose(GtkWidget *combo, const char *label);

// Puts the shipped kuvenvrc, feprc, orbimrc, key files, keysym_map and
// romaji styles (data/) where the settings search and the key-code table
// look for the installed defaults (the directory buffers must be set).
void install_default_settings();

// Puts the shipped help file name (data/man/) where help_file_load looks.
void install_help_file(const char *name);

// Calls fn from the main loop with the toplevel titled title as soon as it
// is shown (once); a test failure when none is within 5 s.
void when_shown(const char *title, std::function<void(GtkWidget *)> fn);

// While it lives, every shown toplevel titled title is answered with its
// button labelled button, and the texts of its labels are kept, one string
// per window.
class Answers {
public:
    Answers(const char *title, const char *button);
    ~Answers();
    Answers(const Answers &) = delete;
    Answers &operator=(const Answers &) = delete;
    std::vector<std::string> texts;

private:
    static gboolean tick(gpointer self);
    std::string title_, button_;
    guint id_;
};

// Calls fn from the main loop after ms milliseconds (once).
void later(unsigned ms, std::function<void()> fn);

// Calls fn from the main loop as soon as ready() holds (once); a test
// failure naming what when it does not within 5 s.
void when(std::function<bool()> ready, std::function<void()> fn,
          std::string what);

// Runs the main loop until ready() holds: true, or false after 5 s.
bool eventually(const std::function<bool()> &ready);

// In a file chooser dialog: selects path, waits until the chooser reports it
// (it loads folders in the background) and presses its OK button.
void accept_file(GtkWidget *chooser, const std::string &path);
// The same for a name typed into a saving chooser, which need not exist.
void accept_new_name(GtkWidget *chooser, const std::string &dir,
                     const std::string &name);

// The base of the tests that build the utility's window in process: a root
// of their own with the user's home in it, the globals as start-up finds
// them (no change marked, no Apply button, user mode, not started by orbim)
// and the shipped catalogue loaded. At the end the window it holds in r is
// closed and the modes are back to user mode without orbim.
class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(std::string login = "taro",
                        std::string home = "home/taro")
        : login_(std::move(login)), home_(std::move(home)) {}
    void SetUp() override;
    void TearDown() override;

    kuvtest::TempRoot root;
    kuv::env::EnvUtilRecord *r = nullptr;

private:
    std::string login_, home_;
};

} // namespace kuvgui
