// orbim-standin: a small input-method server side for tests and demos. It owns
// the selections the settings utility and the radical tool look for, starts
// them, answers them, and logs every message and property it receives as one
// JSON line each on standard output. Commands come one per line on standard
// input; see usage(). It is also an XIM server (xim.h) for the entries.
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/orbim/standin.h"
#include "standin/orbim/xim.h"

namespace {

// The stream is a parameter because a requested help text goes to standard output with status 0,
// while a bad command line gets it on standard error with status 2. The command list is plain text
// and is kept in step by hand with the table in Server::run_command; preedit, commit and mode are
// not in that table and reach the services instead.
void usage(FILE *to) {
    std::fputs(
        "usage: orbim-standin [--display D] [--envutil PATH] [--bushu PATH]\n"
        "                     [--kotod NAME] [--log FILE] [--start]\n"
        "                     [--no-push] [--stay]\n"
        "                     [--no-xim] [--xim-styles LIST] [--kana]\n"
        "                     [--async-keys]\n"
        "\n"
        "  --kotod     the radical tool gets -D NAME\n"
        "  --start     start the settings utility with -w at once\n"
        "  --no-push   do not answer its announcement with the settings\n"
        "  --stay      after standard input ends, run until the utility ends\n"
        "  --no-xim    do not serve XIM under \"_ORBIM\"\n"
        "  --xim-styles LIST  offer only these styles, e.g.\n"
        "              PreeditPosition|StatusArea,PreeditNone|StatusNone\n"
        "  --kana      start in kana mode (romaji typed becomes kana)\n"
        "  --async-keys  key presses may come without asking for an\n"
        "              acknowledgement; only those that ask get one\n"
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
        "  sleep MS | drain | sync | status | quit\n"
        "  memory                the bytes of heap in use\n"
        "  preedit [TEXT]        show TEXT as preedit on the focused input\n"
        "                        context (none: hide it)\n"
        "  commit TEXT           commit TEXT to the focused input context\n"
        "  mode kana|direct      the input mode (Ctrl+space toggles it)\n",
        to);
}

} // namespace

// Exit status: 0 after --help, 2 for an unknown option or a missing value, 1 when the server
// cannot open, otherwise what Server::run returns. Options are read left to right, so a repeated
// option with a value keeps the last one given.
int main(int argc, char **argv) {
    kuv::standin::orbim::Options opts;
    kuv::standin::orbim::XimOptions xim;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves i onto it, so the loop's own ++i
        // then passes both. With "--display :1" at i = 1, out becomes ":1" and parsing goes on at
        // i = 3. The next argument is taken as it is, even if it starts with "--"; at the end of
        // the line usage is printed and false returned.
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
        } else if (a == "--no-xim") {
            xim.enabled = false;
        } else if (a == "--xim-styles") {
            if (!value(xim.styles)) {
                return 2;
            }
        } else if (a == "--kana") {
            xim.kana = true;
        } else if (a == "--async-keys") {
            xim.async_keys = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    // Declared before xim_server and so destroyed after it, which keeps the reference held by the
    // callback below valid for as long as xim_server exists.
    kuv::standin::orbim::Server server(opts);
    if (!server.open()) {
        return 1;
    }
    // Lines of the XIM side go through server.emit, so they share standard output and the log file
    // with the server's own lines.
    kuv::standin::orbim::XimServer xim_server(
        xim, [&server](const std::string &line) { server.emit(line); });
    // Failing to open XIM does not end the program: the service is then not registered and the
    // rest runs without it.
    if (xim.enabled && xim_server.open(opts.display)) {
        // The server gets a pointer to this local object; run() polls its descriptor, dispatches
        // it and offers it the commands the server does not know. It must stay alive until run()
        // returns.
        server.add_service(&xim_server);
    }
    return server.run();
}
