/*
 * Acts on X clients from outside, as a user or a window manager does. xdo() runs xdotool as a
 * child process and waits for it to end; wm_close() sends its request over the caller's own
 * connection.
 */
#include "tests/support/xuser.h"

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

#include <sys/wait.h>

extern char **environ;

namespace kuvtest {

bool xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char *> argv;
    for (std::string &a : args) {
        // These pointers refer to the strings in args, which must stay unchanged until the spawn.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The texts it types are UTF-8, whatever locale the caller has: C.UTF-8
    // is in every glibc, unlike the locales a user may name.
    std::vector<std::string> env_text;
    // Drops the caller's LC_ALL so that the one added below is the only one; it overrides LANG and
    // the other LC_ variables.
    for (char **e = environ; *e != nullptr; ++e) {
        if (strncmp(*e, "LC_ALL=", 7) != 0) {
            env_text.emplace_back(*e);
        }
    }
    env_text.emplace_back("LC_ALL=C.UTF-8");
    std::vector<char *> envp;
    for (std::string &e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                     0);
    pid_t pid;
    int rc =
        posix_spawnp(&pid, "xdotool", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void wm_close(Display *dpy, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] =
        static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

} // namespace kuvtest
