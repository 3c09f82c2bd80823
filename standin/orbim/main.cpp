// orbim-standin: a small input-method server side for tests and demos. It owns
// the selections the settings utility and the radical tool look for, starts
// them, answers them, and logs every message and property it receives as one
// JSON line each on standard output. Commands come one per line on standard
// input; see usage().
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/orbim/standin.h"

namespace {

void usage(FILE *to) {
    std::fputs(
        "usage: orbim-standin [--display D] [--envutil PATH] [--bushu PATH]\n"
        "                     [--kotod NAME] [--log FILE] [--start]\n"
        "                     [--no-push] [--stay]\n"
        "\n"
        "  --kotod     the radical tool gets -D NAME\n"
        "  --start     start the settings utility with -w at once\n"
        "  --no-push   do not answer its announcement with the settings\n"
        "  --stay      after standard input ends, run until the utility ends\n"
        "\n"
        "commands (one a line; replies and events are JSON lines):\n"
        "  start [ARG...]        start the utility: PATH -w ARG... --display "
        "D\n"
        "  bushu ARG...          start the radical tool: PATH [-D NAME] "
        "ARG...\n"
        "                        --display D\n"
        "  send CODE             message 4001/CODE to the utility\n"
        "  raw W0 W1 [W2 W3 W4]  any message to the utility\n"
        "  sendbushu CODE        message CODE to the radical tool\n"
        "  word I V | fuzoku V   change word I (0-34) / the attached-word "
        "value\n"
        "  list A B | nolist     add a list entry / empty the list\n"
        "  push [nolist]         write the record (and list), send 65\n"
        "  keystyle C | rkstyle C  announce a style code\n"
        "  keybind BASE VALID TEXT...  write the key property, send 57\n"
        "  prop NAME TYPE FMT V...     write any root-window property\n"
        "  propfill NAME TYPE FMT COUNT V  the same with COUNT copies of V\n"
        "  delprop NAME\n"
        "  wait CODE [MS]        until the utility sends CODE (default 5000)\n"
        "  waitmap [MS] | waitunmap [MS] | waitexit [MS]\n"
        "  sleep MS | drain | sync | status | quit\n",
        to);
}

} // namespace

int main(int argc, char **argv) {
    orbim_standin::Options opts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                usage(stderr);
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--display") {
            if (!value(opts.display)) {
                return 2;
            }
        } else if (a == "--envutil") {
            if (!value(opts.envutil)) {
                return 2;
            }
        } else if (a == "--bushu") {
            if (!value(opts.bushu)) {
                return 2;
            }
        } else if (a == "--kotod") {
            if (!value(opts.kotod)) {
                return 2;
            }
        } else if (a == "--log") {
            if (!value(opts.log_path)) {
                return 2;
            }
        } else if (a == "--start") {
            opts.start = true;
        } else if (a == "--no-push") {
            opts.push = false;
        } else if (a == "--stay") {
            opts.stay = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    orbim_standin::Server server(opts);
    if (!server.open()) {
        return 1;
    }
    return server.run();
}
