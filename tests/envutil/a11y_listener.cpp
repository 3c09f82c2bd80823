// kuv_a11y_listener PROGRAM [ARG...]: a screen reader's part for the tests.
// On the session's accessibility bus it listens to every object and window
// event and walks the tree of accessibles over and over, as a screen reader
// does, which makes GTK build them and answer for them. It starts the program
// with the accessibility bridge on, prints "pid N" and, once a walk has found
// the program's accessibles, "seen"; it ends with the program's exit status
// (128 + the signal when one killed it). Run it under dbus-run-session.
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>

#include <atspi/atspi.h>
#include <sys/wait.h>

namespace {

struct Run {
    GPid pid = 0;
    int status = 1;
    bool seen = false;
};

void on_event(AtspiEvent *event, void *) {
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// Asks each accessible below a for its name and state, as a reader would;
// the number of them.
int walk(AtspiAccessible *a, int depth) {
    if (a == nullptr || depth > 16) {
        return 0;
    }
    g_free(atspi_accessible_get_name(a, nullptr));
    if (AtspiStateSet *states = atspi_accessible_get_state_set(a)) {
        g_object_unref(states);
    }
    int seen = 1;
    int n = atspi_accessible_get_child_count(a, nullptr);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible *child =
            atspi_accessible_get_child_at_index(a, i, nullptr);
        seen += walk(child, depth + 1);
        if (child != nullptr) {
            g_object_unref(child);
        }
    }
    return seen;
}

gboolean walk_all(gpointer data) {
    auto *run = static_cast<Run *>(data);
    AtspiAccessible *desktop = atspi_get_desktop(0);
    // The desktop, an application and its window at least.
    if (walk(desktop, 0) > 2 && !run->seen) {
        run->seen = true;
        printf("seen\n");
        fflush(stdout);
    }
    g_object_unref(desktop);
    return G_SOURCE_CONTINUE;
}

void on_exit(GPid, gint status, gpointer data) {
    auto *run = static_cast<Run *>(data);
    run->status = WIFEXITED(status)     ? WEXITSTATUS(status)
                  : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                        : 1;
    atspi_event_quit();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: kuv_a11y_listener PROGRAM [ARG...]\n");
        return 2;
    }
    if (atspi_init() < 0) {
        fprintf(stderr, "kuv_a11y_listener: no accessibility bus\n");
        return 2;
    }
    AtspiEventListener *listener =
        atspi_event_listener_new(on_event, nullptr, nullptr);
    for (const char *kind : {"object:", "window:", "focus:"}) {
        atspi_event_listener_register(listener, kind, nullptr);
    }
    g_unsetenv("NO_AT_BRIDGE");
    Run run;
    GError *error = nullptr;
    if (!g_spawn_async(nullptr, argv + 1, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                       nullptr, nullptr, &run.pid, &error)) {
        fprintf(stderr, "kuv_a11y_listener: %s\n", error->message);
        g_error_free(error);
        return 2;
    }
    printf("pid %d\n", static_cast<int>(run.pid));
    fflush(stdout);
    g_child_watch_add(run.pid, on_exit, &run);
    g_timeout_add(200, walk_all, &run);
    atspi_event_main();
    g_object_unref(listener);
    return run.status;
}
