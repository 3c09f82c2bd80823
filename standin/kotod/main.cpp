// kotod-standin: a small conversion server for tests and demos, serving the
// radical dictionary to the radical tool.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "standin/kotod/server.h"

namespace {

// Turns the command line into Options, opens the server's sockets and runs its poll loop until a
// signal asks it to end. The handler and main share only this pipe: on_stop writes a byte to one
// end and Server::run polls the other. The pipe has to exist before the handlers are installed,
// and they come before listen(), so a signal during start-up leaves its byte waiting for the first
// poll. Exit status 2 means a bad command line, 1 a failed set-up.
int stop_pipe[2] = {-1, -1};

// Restricted to write(), which is async-signal-safe, as stdio is not. The byte's value is never
// looked at; the pipe becoming readable is the message.
void on_stop(int) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(stop_pipe[1], &b, 1);
}

void usage() {
    fputs("usage: kotod-standin [--unix PATH | --no-unix] [--tcp PORT | "
          "--no-tcp]\n"
          "                     [--bind ADDR] [--data DIR] [--log]\n"
          "  --unix PATH  Unix socket (default: the clients' socket path)\n"
          "  --tcp PORT   TCP port on ADDR (default 22273; 0: any free port)\n"
          "  --bind ADDR  TCP address (default 127.0.0.1)\n"
          "  --data DIR   where bushu/bushu.dic and bushu/bushu.fzk are\n"
          "  --log        one line per request on standard error\n"
          "Prints \"ready unix=PATH tcp=PORT\" on standard output once it "
          "listens;\nends on SIGTERM or SIGINT.\n",
          stderr);
}

} // namespace

int main(int argc, char **argv) {
    kuv::standin::kotod::Options options;
    options.data_dir = KOTOD_STANDIN_DATA;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value, so the loop does not take it for an option. The next argument
        // is taken as it is, even if it starts with dashes.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                fprintf(stderr, "kotod-standin: %s needs a value\n", a.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--unix") {
            options.unix_path = value();
        } else if (a == "--no-unix") {
            options.use_unix = false;
        } else if (a == "--tcp") {
            char *end = nullptr;
            const char *v = value();
            long port = strtol(v, &end, 10);
            // An empty value also leaves end at the terminator, hence the test of *v; "80x" stops
            // at the x. strtol clamps on overflow, so huge numbers fail the range test.
            if (*v == '\0' || *end != '\0' || port < 0 || port > 65535) {
                fprintf(stderr, "kotod-standin: bad port %s\n", v);
                return 2;
            }
            options.tcp_port = static_cast<int>(port);
        } else if (a == "--no-tcp") {
            options.use_tcp = false;
        } else if (a == "--bind") {
            options.tcp_address = value();
        } else if (a == "--data") {
            options.data_dir = value();
        } else if (a == "--log") {
            options.log = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
        perror("kotod-standin: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    kuv::standin::kotod::Server server(options);
    std::string error;
    if (!server.listen(&error)) {
        fprintf(stderr, "kotod-standin: %s\n", error.c_str());
        return 1;
    }
    printf("ready unix=%s tcp=%d\n",
           options.use_unix ? server.unix_path().c_str() : "-",
           server.tcp_port());
    // Standard output into a pipe is fully buffered, and run() blocks: without the flush, a parent
    // waiting for the ready line would not see it.
    fflush(stdout);
    server.run(stop_pipe[0]);
    return 0;
}
