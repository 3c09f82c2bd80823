/*
 * Lets tests drive the program's windows as a user would, by title and label. WindowTest resets
 * the shared globals and directories around each test. The lookup helpers search the live widget
 * tree, and the timer helpers act from the GTK main loop, so they can answer a dialog while the
 * code that opened it is still waiting. Timers fire only while a main loop runs, and the widgets
 * they hold must still exist by then.
 */
#include "tests/envutil/gui_support.h"

#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/window.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace kuvgui {

// Handles what is pending now and does not wait: a timer that is not yet due stays undone.
void drain() {
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

// Takes the pointer by reference and clears it, so a test may close its window itself and the call
// in TearDown then deletes nothing twice.
void close_window(EnvUtilRecord *&r) {
    if (r != nullptr) {
        // The window goes first, because it is reached through the record.
        gtk_widget_destroy(main_window(r).window);
        delete r;
        r = nullptr;
    }
    drain();
    tekiyou_button = nullptr;
}

void WindowTest::SetUp() {
    set_default_dirs();
    set_user_dirs(login_, root / home_);
    save_file_flag = 0;
    tekiyou_button = nullptr;
    system_flg = 0;
    orbimcall = 0;
    message_file_load(
        (kuvtest::source_dir() + "/data/msg/kuvenvutil.msg").c_str());
}

void WindowTest::TearDown() {
    close_window(r);
    system_flg = 0;
    orbimcall = 0;
}

// Hidden windows are passed over. If several visible ones share the title, the last in GTK's list
// is returned, and nullptr if there is none.
GtkWidget *toplevel_titled(const char *title) {
    GList *all = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *l = all; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && strcmp(t, title) == 0 &&
            gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
        }
    }
    // Frees the list cells; the windows themselves are not owned here.
    g_list_free(all);
    return found;
}

// Depth first, with a parent before its children, which fixes the order that descendants() and
// button_labelled() search in.
static void collect(GtkWidget *w, std::vector<GtkWidget *> &out) {
    out.push_back(w);
    if (GTK_IS_CONTAINER(w)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = children; l != nullptr; l = l->next) {
            collect(GTK_WIDGET(l->data), out);
        }
        g_list_free(children);
    }
}

std::vector<GtkWidget *> descendants(GtkWidget *widget) {
    std::vector<GtkWidget *> out;
    collect(widget, out);
    return out;
}

GtkWidget *button_labelled(GtkWidget *widget, const char *text) {
    for (GtkWidget *w : descendants(widget)) {
        if (GTK_IS_BUTTON(w)) {
            const char *label = gtk_button_get_label(GTK_BUTTON(w));
            if (label != nullptr && strcmp(label, text) == 0) {
                return w;
            }
        }
    }
    return nullptr;
}

void later(unsigned ms, std::function<void()> fn) {
    // On the heap, since later() returns before the timer fires. The destroy callback frees it
    // when the source goes away, whether or not it has fired.
    auto *held = new std::function<void()>(std::move(fn));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()> *>(data))();
            return G_SOURCE_REMOVE;
        },
        held,
        [](gpointer data) {
            delete static_cast<std::function<void()> *>(data);
        });
}

void when(std::function<bool()> ready, std::function<void()> fn,
          std::string what) {
    struct Wait {
        std::function<bool()> ready;
        std::function<void()> fn;
        std::string what;
        gint64 deadline;
    };
    // The monotonic clock counts microseconds, so the deadline is five seconds ahead and is not
    // moved by changes to the system time.
    auto *w = new Wait{std::move(ready), std::move(fn), std::move(what),
                       g_get_monotonic_time() + 5 * G_USEC_PER_SEC};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 5,
        [](gpointer data) -> gboolean {
            auto *wait = static_cast<Wait *>(data);
            // Asked before the deadline is looked at, so a condition that holds at the last poll
            // still counts.
            if (wait->ready()) {
                wait->fn();
                return G_SOURCE_REMOVE;
            }
            if (g_get_monotonic_time() > wait->deadline) {
                ADD_FAILURE() << "never: " << wait->what;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        w, [](gpointer data) { delete static_cast<Wait *>(data); });
}

// Unlike when(), this blocks the caller and runs the main loop itself. A timeout is returned as
// false and records no test failure.
bool eventually(const std::function<bool()> &ready) {
    gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!ready()) {
        if (g_get_monotonic_time() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(1000); // nothing pending: look again in a moment
        }
    }
    return true;
}

void when_shown(const char *title, std::function<void(GtkWidget *)> fn) {
    // A copy, because the title pointer may be gone when the timer looks at it.
    std::string t = title;
    when([t] { return toplevel_titled(t.c_str()) != nullptr; },
         [t, fn = std::move(fn)] { fn(toplevel_titled(t.c_str())); },
         "a window " + t);
}

// Presses the chooser's ＯＫ once it shows path: it takes a name set a moment
// later than asked.
static void accept_once_at(GtkWidget *chooser, const std::string &path) {
    GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
    when(
        [fc, path] {
            gchar *now = gtk_file_chooser_get_filename(fc);
            // The chooser gives NULL while it has no file name, and comparing a string with NULL
            // is undefined, so that test comes first.
            bool same = now != nullptr && path == now;
            g_free(now);
            return same;
        },
        [chooser] {
            gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(
                GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT)));
        },
        "the chooser at " + path);
}

void accept_file(GtkWidget *chooser, const std::string &path) {
    GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_filename(fc, path.c_str());
    accept_once_at(chooser, path);
}

void accept_new_name(GtkWidget *chooser, const std::string &dir,
                     const std::string &name) {
    // Folder and name are set separately, as the file need not exist yet. dir must not end in a
    // slash: "/a/" and "b" would wait for "/a//b", which the chooser does not report.
    GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_folder(fc, dir.c_str());
    gtk_file_chooser_set_current_name(fc, name.c_str());
    const std::string path = dir + "/" + name;
    accept_once_at(chooser, path);
}

Answers::Answers(const char *title, const char *button)
    : title_(title), button_(button) {
    // The timer keeps this pointer, so the object must stay at its address until the destructor
    // removes the source.
    id_ = g_timeout_add(5, tick, this);
}

Answers::~Answers() {
    // The id is still valid here, because tick() never ends the source itself.
    g_source_remove(id_);
}

gboolean Answers::tick(gpointer self) {
    auto *a = static_cast<Answers *>(self);
    GtkWidget *w = toplevel_titled(a->title_.c_str());
    if (w == nullptr) {
        return G_SOURCE_CONTINUE;
    }
    std::string text;
    for (GtkWidget *d : descendants(w)) {
        // Skips the captions of buttons, so that the text holds the message alone. Several labels
        // are joined without a separator.
        if (GTK_IS_LABEL(d) && !GTK_IS_BUTTON(gtk_widget_get_parent(d))) {
            text += gtk_label_get_text(GTK_LABEL(d));
        }
    }
    // Recorded before the click, which may close the window. A window that stays open is recorded
    // and clicked again at the next tick.
    a->texts.push_back(text);
    GtkWidget *b = button_labelled(w, a->button_.c_str());
    EXPECT_NE(b, nullptr) << a->title_ << ": " << a->button_;
    if (b != nullptr) {
        gtk_button_clicked(GTK_BUTTON(b));
    }
    return G_SOURCE_CONTINUE;
}

void install_default_settings() {
    std::string data = kuvtest::source_dir() + "/data/";
    for (const char *f : {"kuvenvrc", "feprc", "fepkey", "fepkey.kuv7",
                          "fepkey.atok8", "fepkey.msime", "fepkey.egg"}) {
        // Files from ja_JP land directly in deflib_path, without that directory level.
        kuvtest::write_file(deflib_path + f,
                            kuvtest::read_file(data + "ja_JP/" + f));
    }
    for (const char *f : {"orbimrc", "keysym_map"}) {
        kuvtest::write_file(libdir_path + f, kuvtest::read_file(data + f));
    }
    for (const auto &e :
         std::filesystem::directory_iterator(data + "ja_JP/rk")) {
        kuvtest::write_file(deflib_path + "rk/" + e.path().filename().string(),
                            kuvtest::read_file(e.path()));
    }
}

void install_help_file(const char *name) {
    kuvtest::write_file(
        libdir_path + "man/" + name,
        kuvtest::read_file(kuvtest::source_dir() + "/data/man/" + name));
}

void choose(GtkWidget *combo, const char *label) {
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    int i = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok;
         ok = gtk_tree_model_iter_next(m, &it), ++i) {
        gchar *text = nullptr;
        gtk_tree_model_get(m, &it, 0, &text, -1);
        // Column 0 must hold a string in each row that is visited, because a std::string cannot be
        // built from NULL.
        bool hit = std::string(text) == label;
        g_free(text);
        if (hit) {
            // i has kept step with the iterator, so it is the row's index. Setting it emits
            // "changed" if the row was not already active, as a user's choice would.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
            return;
        }
    }
    // Reached when no row has the label; the selection is left as it was.
    ADD_FAILURE() << label;
}

} // namespace kuvgui
