/*
 * Runs the server side of a conversation held through X client messages and root-window
 * properties. open() connects, creates a window and takes the selections; run() then loops over X
 * events, ended children, input commands and services until told to stop, and cleans up its
 * children. Commands change the settings in in_force_, send messages or begin a wait, and a wait
 * holds back later commands while events still flow. Messages received are kept in received_ so
 * that a wait can match one that came earlier. Results are reported as JSON lines through emit().
 */
#include "standin/orbim/standin.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include <X11/Xatom.h>
#include <sys/wait.h>

#include "standin/orbim/jsonline.h"
#include "standin/orbim/props.h"

namespace kuv::standin::orbim {

namespace {

// First word of the messages exchanged with the utility. handle_message acts on a utility code
// only when this word is present, and the send command fills it in by itself.
constexpr long kMagic = 4001;
constexpr const char *kLang = "ja_JP";
// Largest property we read back, in 32-bit units, as the utility does.
constexpr long kReadCap = 1000000;

// Xlib error handlers and signal handlers take no user data, so both reach their state through
// these globals. open() sets the server pointer and run() creates the pipe.
Server *g_server = nullptr;
int g_sigchld_pipe[2] = {-1, -1};

// Replaces Xlib's default handler, which would end the process on a protocol error. Such errors
// are to be expected here, as the windows written to belong to other clients and can vanish at any
// moment. Xlib ignores the return value.
int on_x_error(Display *, XErrorEvent *e) {
    if (g_server) {
        g_server->log_x_error(*e);
    }
    return 0;
}

// Only async-signal-safe work is done here: one byte into the pipe wakes poll, and the reaping
// happens in the main loop. The write end does not block, and if the pipe is full the byte is not
// needed, since poll will wake anyway. errno is restored for the code that was interrupted.
void on_sigchld(int) {
    int saved = errno;
    char c = 0;
    [[maybe_unused]] ssize_t n = write(g_sigchld_pipe[1], &c, 1);
    errno = saved;
}

// Completes a name with the language: "_ENV_PROP_FIKUV_" becomes "_ENV_PROP_FIKUV_ja_JP".
std::string with_lang(std::string_view prefix) {
    return std::string(prefix) + kLang;
}

// Accepts decimal, or hexadecimal after 0x, and only if the whole string is used up: "0x1F" is 31
// and "-5" is -5, while "12x", an empty string and a number too large for long give false. A bare
// "0x" stays decimal and fails at the x.
bool parse_long(std::string_view s, long &out) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && p == s.data() + s.size();
}

} // namespace

InForce::InForce() {
    // A plausible set in force: learning on, standard okurigana, half-width
    // pseudo-numbers and alphanumerics, candidate list at the cursor.
    words = {1, 1, 1, -1, 1, 0, 1, 1, 3, -2, -4, -40, 1, 1, 0, 0,  0, 3,
             1, 1, 1, 0,  1, 5, 0, 0, 0, 0,  0,  1,   1, 0, 0, 33, 16};
}

// Splits at blanks and tabs, with C-like escapes inside double quotes. The line word 3 "a b" gives
// the three words word, 3 and a b. On false, error is set and out may already hold the words
// before the bad one.
bool split_command(std::string_view line, std::vector<std::string> &out,
                   std::string &error) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string word;
        // A quote has meaning only at the start of a word; inside an unquoted word it is an
        // ordinary character, and so is a backslash.
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                word += line[i++];
            }
            out.push_back(std::move(word));
            continue;
        }
        ++i;
        bool closed = false;
        while (i < line.size()) {
            char c = line[i++];
            if (c == '"') {
                // The closing quote ends the word even without a blank after it, so "ab"cd gives
                // the two words ab and cd. An empty pair of quotes gives an empty word.
                closed = true;
                break;
            }
            if (c != '\\') {
                word += c;
                continue;
            }
            if (i >= line.size()) {
                break;
            }
            char e = line[i++];
            switch (e) {
            case 'n':
                word += '\n';
                break;
            case 't':
                word += '\t';
                break;
            case '0':
                word += '\0';
                break;
            case 'x': {
                unsigned v = 0;
                // Exactly two hexadecimal digits are needed: \x41 gives A, while \x4g or a line
                // that ends after one digit is refused. The length is tested first so that
                // from_chars never reads past the line.
                if (i + 2 > line.size() ||
                    std::from_chars(line.data() + i, line.data() + i + 2, v, 16)
                            .ptr != line.data() + i + 2) {
                    error = "bad \\x escape";
                    return false;
                }
                word += static_cast<char>(v);
                i += 2;
                break;
            }
            default:
                word += e;
            }
        }
        // Also reached when a line ends in a lone backslash inside quotes.
        if (!closed) {
            error = "unterminated quote";
            return false;
        }
        out.push_back(std::move(word));
    }
    return true;
}

Server::Server(Options opts) : opts_(std::move(opts)) {}

Server::~Server() {
    // In this order: X errors that come with the closing are still logged.
    log_.reset();
    dpy_.reset();
    g_server = nullptr;
}

// Lines of the server and of the XIM service go out here. Flushing after each line lets a reader
// on a pipe see an event at once, and leaves nothing buffered that a fork could duplicate.
void Server::emit(const std::string &line) {
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
    if (log_) {
        fwrite(line.data(), 1, line.size(), log_.get());
        fflush(log_.get());
    }
}

void Server::reply_ok(std::string_view cmd) {
    emit(JsonLine("ok").str("cmd", cmd).finish());
}

void Server::reply_error(std::string_view cmd, std::string_view what) {
    emit(JsonLine("error").str("cmd", cmd).str("what", what).finish());
}

// Called from within Xlib's error handler, where no request may be made on the display.
// XGetErrorText needs none, so keep anything that talks to the server out of here.
void Server::log_x_error(const XErrorEvent &e) {
    char text[128] = "";
    XGetErrorText(e.display, e.error_code, text, sizeof text);
    emit(JsonLine("xerror")
             .num("code", e.error_code)
             .num("request", e.request_code)
             .num("resource", static_cast<long long>(e.resourceid))
             .str("text", text)
             .finish());
}

// Creates the atom if the server does not know it yet. Lookups that must not create one call
// XInternAtom with True themselves.
Atom Server::atom(std::string_view name) {
    return XInternAtom(dpy_.get(), std::string(name).c_str(), False);
}

// None is answered without asking the server, which would report an error for it. An atom the
// server does not know yields "?" in addition to the logged error.
std::string Server::atom_name(Atom a) {
    if (a == None) {
        return "None";
    }
    kuv::x11::XPtr<char> n(XGetAtomName(dpy_.get(), a));
    return n ? std::string(n.get()) : std::string("?");
}

// Setting an owner has no reply, so the owner is read back to learn whether it worked. A refusal
// is only reported as ok false; open() carries on.
void Server::take(std::string_view selection) {
    Atom a = atom(selection);
    XSetSelectionOwner(dpy_.get(), a, window_, CurrentTime);
    bool ok = XGetSelectionOwner(dpy_.get(), a) == window_;
    emit(JsonLine("owns").str("selection", selection).flag("ok", ok).finish());
}

bool Server::open() {
    if (!opts_.log_path.empty()) {
        // Opened in append mode, so runs that share a log file add to it.
        log_.reset(fopen(opts_.log_path.c_str(), "a"));
        if (!log_) {
            std::fprintf(stderr, "orbim-standin: cannot open %s: %s\n",
                         opts_.log_path.c_str(), strerror(errno));
            return false;
        }
    }
    dpy_.reset(
        XOpenDisplay(opts_.display.empty() ? nullptr : opts_.display.c_str()));
    if (!dpy_) {
        std::fprintf(stderr, "orbim-standin: cannot open display %s\n",
                     opts_.display.empty() ? "(default)"
                                           : opts_.display.c_str());
        return false;
    }
    // Set before the handler is installed, so that an error from the very first request below
    // already finds the server.
    g_server = this;
    XSetErrorHandler(on_x_error);
    screen_ = DefaultScreen(dpy_.get());
    root_ = RootWindow(dpy_.get(), screen_);
    window_ = XCreateSimpleWindow(dpy_.get(), root_, 0, 0, 1, 1, 0, 0, 0);
    XStoreName(dpy_.get(), window_, "orbim-standin");

    // On a display with several screens the running check names the screen.
    if (ScreenCount(dpy_.get()) > 1) {
        // With two screens and screen 0 as the default, the selection is "_ORBIM.0".
        take("_ORBIM." + std::to_string(screen_));
    } else {
        take("_ORBIM");
    }
    take(with_lang("_ENV_PROP_START_"));
    take("_BUSHU_START_PRO");
    XFlush(dpy_.get());
    // Comes after the selections are taken, so whoever waits for this line can start programs that
    // look for their owner.
    emit(JsonLine("ready")
             .str("display", DisplayString(dpy_.get()))
             .num("screen", screen_)
             .num("screens", ScreenCount(dpy_.get()))
             .num("window", static_cast<long long>(window_))
             .num("root", static_cast<long long>(root_))
             .num("pid", getpid())
             .finish());
    return true;
}

// The utility's layout: the code is the second word. Compare send_bushu, where it is the first.
void Server::send_to(Window w, long w0, long code, long w2, long w3, long w4) {
    const long data[5] = {w0, code, w2, w3, w4};
    send_words(w, data, code);
}

// With an empty event mask the X server delivers the event to the client that created the window,
// whatever that client has selected. The flush sends it out now, together with property changes
// queued before it. code is passed separately because its place in data depends on the receiver;
// here it is only logged.
void Server::send_words(Window w, const long (&data)[5], long code) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy_.get();
    ev.xclient.window = w;
    ev.xclient.message_type = None;
    ev.xclient.format = 32;
    for (int i = 0; i < 5; ++i) {
        ev.xclient.data.l[i] = data[i];
    }
    XSendEvent(dpy_.get(), w, False, NoEventMask, &ev);
    XFlush(dpy_.get());
    emit(JsonLine("sent")
             .num("window", static_cast<long long>(w))
             .num("code", code)
             .nums("data", data)
             .finish());
}

void Server::send_bushu(long code) {
    const long data[5] = {code, 0, 0, 0, 0};
    send_words(bushu_, data, code);
}

// Finds the utility's window as the owner of its answering selection. The atom is looked up
// without creating it: if it does not exist, nobody can own the selection.
void Server::learn_utility(std::string_view how) {
    Atom a =
        XInternAtom(dpy_.get(), with_lang("_ENV_PROP_START_OK_").c_str(), True);
    Window owner = a == None ? None : XGetSelectionOwner(dpy_.get(), a);
    emit(JsonLine("utility")
             .str("how", how)
             .num("window", static_cast<long long>(owner))
             .finish());
    // Without an owner the window known before, if there was one, stays in use.
    if (owner == None) {
        return;
    }
    utility_ = owner;
    // Watch its mapping so that waits for show and hide can be answered.
    XSelectInput(dpy_.get(), utility_, StructureNotifyMask);
    // Asked after the event selection above, so a change between the two calls is not missed: it
    // is either in this answer or arrives as an event.
    XWindowAttributes attr;
    if (XGetWindowAttributes(dpy_.get(), utility_, &attr)) {
        utility_mapped_ = attr.map_state != IsUnmapped;
    }
}

// Reads and logs a property, then adopts it if it is the settings record. Passing True for delete
// makes the server remove the property once it has been read to its end; if bytes remain after the
// cap, it stays and "after" gives their number.
void Server::read_property(std::string_view name, Window where) {
    Atom prop = XInternAtom(dpy_.get(), std::string(name).c_str(), True);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *raw = nullptr;
    // A name without an atom cannot be a property, so the request is skipped and the case is
    // reported like an absent property.
    int rc = prop == None
                 ? BadAtom
                 : XGetWindowProperty(dpy_.get(), where, prop, 0, kReadCap,
                                      True, AnyPropertyType, &type, &format, &n,
                                      &after, &raw);
    kuv::x11::XPtr<unsigned char> data(raw);
    JsonLine line("prop");
    line.str("name", name);
    // A property that does not exist is no error to Xlib: the call succeeds with type None.
    if (rc != Success || type == None) {
        emit(line.flag("present", false).finish());
        return;
    }
    line.flag("present", true)
        .str("type", atom_name(type))
        .num("format", format)
        .num("n", static_cast<long long>(n))
        .num("after", static_cast<long long>(after));
    describe_property_data(line, name, format, data.get(), n);
    emit(line.finish());
    if (name == with_lang("_ENV_PROP_FIKUV_") && type == XA_INTEGER &&
        format == 32) {
        // Xlib hands format-32 data back as longs.
        auto *l = reinterpret_cast<const long *>(data.get());
        adopt_record({l, l + n});
    }
}

void Server::adopt_record(const std::vector<long> &words) {
    // Only a whole record changes what is in force; the empty one a Cancel
    // sends before any record is a no-op.
    if (words.size() != 36) {
        return;
    }
    // The layout read here is not the one push_record writes. An incoming record has the 35 words
    // followed directly by the fuzoku value at index 35; an outgoing one has the list count at 35
    // and fuzoku at 36.
    std::copy(words.begin(), words.begin() + 35, in_force_.words.begin());
    in_force_.fuzoku = words[35];
}

// Writes 35 words, the number of list entries, the fuzoku value and then two byte lengths per
// entry; the texts follow one another without separators in the list property. One entry ("ab",
// "c") gives 39 longs ending in 2, 1, and the text "abc". The caller makes sure that utility_ is
// set.
void Server::push_record(bool with_list) {
    std::vector<long> rec(in_force_.words.begin(), in_force_.words.end());
    rec.push_back(static_cast<long>(in_force_.list.size()));
    rec.push_back(in_force_.fuzoku);
    std::string texts;
    for (const auto &[a, b] : in_force_.list) {
        rec.push_back(static_cast<long>(a.size()));
        rec.push_back(static_cast<long>(b.size()));
        texts += a;
        texts += b;
    }
    Atom record = atom(with_lang("_ENV_PROP_FIKUV_"));
    Atom list = atom(with_lang("_ENV_PROP_FIKUV_LIST_"));
    XChangeProperty(dpy_.get(), root_, record, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(rec.data()),
                    static_cast<int>(rec.size()));
    // Without the list only its text property goes away, so no list from an earlier push can be
    // read; the count and lengths remain in the record.
    if (with_list) {
        XChangeProperty(dpy_.get(), root_, list, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(texts.data()),
                        static_cast<int>(texts.size()));
    } else {
        XDeleteProperty(dpy_.get(), root_, list);
    }
    emit(JsonLine("wrote")
             .str("name", with_lang("_ENV_PROP_FIKUV_"))
             .nums("words", rec)
             .flag("list", with_list)
             .finish());
    // Sent last: the X server handles one client's requests in order, so the properties are in
    // place when the message arrives.
    send_to(utility_, kMagic, 65);
}

// Bytes of the property: base, valid, then each text with a closing zero. Base 1, valid 2 and the
// text "ab" give 01 02 61 62 00. Both numbers are cut to one byte.
void Server::write_key_property(int base, int valid,
                                const std::vector<std::string> &texts) {
    std::string bytes;
    bytes += static_cast<char>(base);
    bytes += static_cast<char>(valid);
    for (const auto &t : texts) {
        bytes += t;
        bytes += '\0';
    }
    XChangeProperty(dpy_.get(), root_, atom(with_lang("_ENV_PROP_KEYBIND_")),
                    XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<int>(bytes.size()));
    emit(JsonLine("wrote")
             .str("name", with_lang("_ENV_PROP_KEYBIND_"))
             .hex("hex", {reinterpret_cast<const unsigned char *>(bytes.data()),
                          bytes.size()})
             .finish());
}

// Logs a client message, acts on the codes known here and stores the message for the wait command.
// Words of a message that is not format 32 are taken as zeros, since the union then holds bytes or
// shorts.
void Server::handle_message(const XClientMessageEvent &cm) {
    Received r;
    for (int i = 0; i < 5; ++i) {
        r.data[i] = cm.format == 32 ? cm.data.l[i] : 0;
    }
    r.t = now_us();
    // The radical tool puts its code (2000-2006) first; everything else is
    // read the utility's way, code second.
    bool bushu = r.data[0] >= 2000 && r.data[0] <= 2006;
    r.code = bushu ? r.data[0] : r.data[1];
    emit(JsonLine("msg")
             .num("window", static_cast<long long>(cm.window))
             .str("type", atom_name(cm.message_type))
             .num("format", cm.format)
             .num("code", r.code)
             .nums("data", r.data)
             .finish());
    // Such a message is logged but never acted upon or stored, so no wait can match it.
    if (cm.format != 32) {
        return;
    }
    long code = r.code;
    if (r.data[0] == kMagic) {
        switch (code) {
        case 3:
            learn_utility("announce");
            // The utility's announcement is answered with the settings in force: the record with
            // its list first, then both styles. A style value is itself the message code that
            // announces it.
            if (opts_.push && utility_) {
                push_record(true);
                send_to(utility_, kMagic, in_force_.keystyle);
                send_to(utility_, kMagic, in_force_.rkstyle);
            }
            break;
        case 15:
            learn_utility("no-answer-owner");
            break;
        case 65:
            read_property(with_lang("_ENV_PROP_FIKUV_"), root_);
            break;
        case 68:
            read_property(with_lang("_ENV_PROP_KEYBIND_"), root_);
            break;
        case 78:
            read_property(with_lang("_ENV_PROP_RKSTYLE_"), root_);
            break;
        default:
            // Style codes sent by the utility become the ones in force, so the next announcement
            // is answered with them. Other codes have no effect beyond being logged and stored.
            if ((code >= 49 && code <= 64)) {
                in_force_.keystyle = code;
            } else if (code >= 71 && code <= 77) {
                in_force_.rkstyle = code;
            }
        }
    } else if (bushu && code == 2000) {
        // The radical tool tells its window in the second word; sendbushu is refused until this
        // has happened.
        bushu_ = static_cast<Window>(r.data[1]);
    } else if (bushu && code == 2003) {
        read_property(kBushuAnswer, root_);
    }
    // Stored after the handling above, so by the time a wait reports this message, its property
    // has been read and logged.
    received_.push_back(r);
}

void Server::handle_event(XEvent &ev) {
    auto emit_utility = [&](const char *what) {
        emit(JsonLine(what)
                 .num("window", static_cast<long long>(utility_))
                 .finish());
    };
    switch (ev.type) {
    case ClientMessage:
        handle_message(ev.xclient);
        break;
    case MapNotify:
        if (ev.xmap.window == utility_) {
            utility_mapped_ = true;
            mapped_at_ = now_us();
            emit_utility("mapped");
        }
        break;
    case UnmapNotify:
        if (ev.xunmap.window == utility_) {
            utility_mapped_ = false;
            unmapped_at_ = now_us();
            emit_utility("unmapped");
        }
        break;
    case DestroyNotify:
        if (ev.xdestroywindow.window == utility_) {
            // Logged before utility_ is cleared, because the lambda takes the window number from
            // it.
            emit_utility("destroyed");
            utility_ = 0;
            utility_mapped_ = false;
        }
        break;
    case SelectionClear:
        emit(JsonLine("lost")
                 .str("selection", atom_name(ev.xselectionclear.selection))
                 .finish());
        break;
    default:
        break;
    }
}

// Starts a program found through PATH. True means only that the fork worked: if the program cannot
// be run, the child exits with 127, which shows up later as an "exit" line. argv is a copy because
// execvp wants pointers to writable strings, which must live until the call.
bool Server::spawn(std::vector<std::string> argv, pid_t &pid) {
    std::vector<char *> args;
    for (auto &a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    // Anything left in the buffer would exist in both processes after the fork and could be
    // written twice.
    fflush(stdout);
    pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // Our standard output is the log; the child's goes to standard error.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        // Closed at the exec; the child keeps only its copy.
        int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // With /dev/null as its input, the child cannot take commands meant for us from standard
        // input.
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
        }
        signal(SIGCHLD, SIG_DFL);
        execvp(args[0], args.data());
        std::fprintf(stderr, "orbim-standin: cannot run %s: %s\n", args[0],
                     strerror(errno));
        // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers that were copied
        // from the parent.
        _exit(127);
    }
    children_.push_back(pid);
    JsonLine line("started");
    line.str("program", argv[0]).num("pid", pid);
    std::string all;
    for (size_t i = 1; i < argv.size(); ++i) {
        all += (i > 1 ? " " : "") + argv[i];
    }
    emit(line.str("args", all).finish());
    return true;
}

// One wake-up may stand for several ended children, as signals of the same kind merge, so it loops
// until waitpid has no more to give.
void Server::reap_children() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        // A child ended by a signal is reported as 128 plus the signal number, as shells do:
        // SIGTERM (15) gives 143.
        int code =
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        emit(JsonLine("exit").num("pid", pid).num("status", code).finish());
        std::erase(children_, pid);
        if (pid == envutil_pid_) {
            envutil_pid_ = 0;
            envutil_status_ = code;
            envutil_exited_ = true;
        } else if (pid == bushu_pid_) {
            bushu_pid_ = 0;
        }
    }
}

// Ends the current wait if its condition holds or its time is up, and gives the command's only
// reply. The condition is tested before the deadline, so an event that was handled in time for
// this check wins even if the deadline has passed.
void Server::check_wait() {
    int64_t now = now_us();
    JsonLine done("ok");
    done.str("cmd", wait_cmd_);
    switch (wait_) {
    case Wait::Idle:
        return;
    case Wait::Message:
        // Takes the oldest match and marks it, so one message answers one wait: two waits for the
        // same code need two messages. Messages that came before the wait count too, unless drain
        // has removed them.
        for (auto &r : received_) {
            if (!r.taken && r.code == wait_code_) {
                r.taken = true;
                wait_ = Wait::Idle;
                emit(done.num("code", wait_code_).num("at", r.t).finish());
                return;
            }
        }
        break;
    case Wait::Exit:
        if (envutil_exited_) {
            wait_ = Wait::Idle;
            emit(done.num("status", envutil_status_).finish());
            return;
        }
        break;
    case Wait::Sleep:
        if (now >= wait_deadline_) {
            wait_ = Wait::Idle;
            emit(done.finish());
            return;
        }
        break;
    case Wait::Mapped:
    case Wait::Unmapped: {
        bool want = wait_ == Wait::Mapped;
        if (utility_mapped_ == want) {
            wait_ = Wait::Idle;
            emit(done.num("at", want ? mapped_at_ : unmapped_at_).finish());
            return;
        }
        break;
    }
    }
    if (now >= wait_deadline_) {
        wait_ = Wait::Idle;
        reply_error(wait_cmd_, "timeout");
    }
}

bool Server::arg_long(const Words &tok, size_t i, long &out) {
    return i < tok.size() && parse_long(tok[i], out);
}

// Turns an optional argument in milliseconds into a deadline on the clock of now_us(). Without the
// argument it is 5000 ms, that is 5,000,000 microseconds from now.
int64_t Server::timeout_at(const Words &tok, size_t i) {
    long ms = 5000;
    if (i < tok.size()) {
        parse_long(tok[i], ms);
    }
    return now_us() + ms * 1000;
}

bool Server::need_utility(std::string_view cmd) {
    if (!utility_) {
        reply_error(cmd, "no utility window yet");
        return false;
    }
    return true;
}

// Needs at least one word in tok. Related commands share a method, which looks at tok[0] to tell
// them apart. A method either replies itself or begins a wait, in which case check_wait replies
// later.
void Server::run_command(const Words &tok) {
    static constexpr struct {
        std::string_view name;
        void (Server::*run)(const Words &);
    } kCommands[] = {
        {"start", &Server::cmd_start},
        {"bushu", &Server::cmd_start},
        {"send", &Server::cmd_send},
        {"raw", &Server::cmd_send},
        {"sendbushu", &Server::cmd_sendbushu},
        {"word", &Server::cmd_word},
        {"fuzoku", &Server::cmd_fuzoku},
        {"list", &Server::cmd_list},
        {"nolist", &Server::cmd_nolist},
        {"push", &Server::cmd_push},
        {"keystyle", &Server::cmd_style},
        {"rkstyle", &Server::cmd_style},
        {"keybind", &Server::cmd_keybind},
        {"prop", &Server::cmd_prop},
        {"propfill", &Server::cmd_prop},
        {"delprop", &Server::cmd_delprop},
        {"wait", &Server::cmd_wait},
        {"waitexit", &Server::cmd_wait_for},
        {"waitmap", &Server::cmd_wait_for},
        {"waitunmap", &Server::cmd_wait_for},
        {"sleep", &Server::cmd_sleep},
        {"drain", &Server::cmd_drain},
        {"sync", &Server::cmd_sync},
        {"status", &Server::cmd_status},
        {"memory", &Server::cmd_memory},
        {"quit", &Server::cmd_quit},
    };
    for (const auto &c : kCommands) {
        if (c.name == tok[0]) {
            (this->*c.run)(tok);
            return;
        }
    }
    // The services are asked after the table, so a name in the table hides the same name in a
    // service. The first service to return true has handled the command.
    for (Service *svc : services_) {
        if (svc->command(tok)) {
            return;
        }
    }
    reply_error(tok[0], "unknown command");
}

// start [ARG...], bushu [ARG...]: the utility with -w, or the radical tool
// with the conversion server we were given.
void Server::cmd_start(const Words &tok) {
    const std::string &cmd = tok[0];
    bool util = cmd == "start";
    std::vector<std::string> argv{util ? opts_.envutil : opts_.bushu};
    if (util) {
        argv.push_back("-w");
    } else if (!opts_.kotod.empty()) {
        argv.push_back("-D");
        argv.push_back(opts_.kotod);
    }
    // The caller's arguments go between ours and --display: "start -x" on display :0 runs the
    // utility with -w -x --display :0.
    argv.insert(argv.end(), tok.begin() + 1, tok.end());
    argv.push_back("--display");
    argv.push_back(DisplayString(dpy_.get()));
    pid_t pid = 0;
    if (!spawn(argv, pid)) {
        reply_error(cmd, strerror(errno));
        return;
    }
    (util ? envutil_pid_ : bushu_pid_) = pid;
    if (util) {
        // Otherwise a waitexit after this start would be answered by the end of an earlier run.
        envutil_exited_ = false;
    }
    reply_ok(cmd);
}

// send CODE, raw W0 W1 [W2 W3 W4]: a message to the utility.
void Server::cmd_send(const Words &tok) {
    const std::string &cmd = tok[0];
    long d[5] = {kMagic, 0, 0, 0, 0};
    // Index of the first word to fill: "send 65" starts at d[1] and keeps 4001 in d[0], while "raw
    // 4001 65" starts at d[0]. Words left out stay zero, and words beyond the fifth are ignored.
    size_t first = cmd == "send" ? 1 : 0;
    bool ok = tok.size() > 1;
    for (size_t i = 1; ok && i < tok.size() && first + i - 1 < 5; ++i) {
        ok = parse_long(tok[i], d[first + i - 1]);
    }
    if (!ok) {
        reply_error(cmd, "usage: send CODE | raw W0 W1 [W2 W3 W4]");
    } else if (need_utility(cmd)) {
        send_to(utility_, d[0], d[1], d[2], d[3], d[4]);
        reply_ok(cmd);
    }
}

void Server::cmd_sendbushu(const Words &tok) {
    const std::string &cmd = tok[0];
    long code;
    if (!arg_long(tok, 1, code)) {
        reply_error(cmd, "usage: sendbushu CODE");
    } else if (!bushu_) {
        reply_error(cmd, "no radical tool window yet");
    } else {
        send_bushu(code);
        reply_ok(cmd);
    }
}

void Server::cmd_word(const Words &tok) {
    const std::string &cmd = tok[0];
    long i, v;
    // The order of the tests matters: i and v have values only after both arguments have been
    // parsed.
    if (!arg_long(tok, 1, i) || !arg_long(tok, 2, v) || i < 0 || i > 34) {
        reply_error(cmd, "usage: word 0..34 VALUE");
        return;
    }
    in_force_.words[static_cast<size_t>(i)] = v;
    reply_ok(cmd);
}

void Server::cmd_fuzoku(const Words &tok) {
    const std::string &cmd = tok[0];
    if (!arg_long(tok, 1, in_force_.fuzoku)) {
        reply_error(cmd, "usage: fuzoku VALUE");
        return;
    }
    reply_ok(cmd);
}

void Server::cmd_list(const Words &tok) {
    const std::string &cmd = tok[0];
    if (tok.size() != 3) {
        reply_error(cmd, "usage: list TEXT1 TEXT2");
        return;
    }
    // Like word, fuzoku and nolist, this changes only our own copy; the utility learns of it with
    // the next push.
    in_force_.list.emplace_back(tok[1], tok[2]);
    reply_ok(cmd);
}

void Server::cmd_nolist(const Words &tok) {
    in_force_.list.clear();
    reply_ok(tok[0]);
}

void Server::cmd_push(const Words &tok) {
    const std::string &cmd = tok[0];
    bool with_list = !(tok.size() > 1 && tok[1] == "nolist");
    if (need_utility(cmd)) {
        push_record(with_list);
        reply_ok(cmd);
    }
}

// keystyle CODE, rkstyle CODE: the style in force, told to the utility.
void Server::cmd_style(const Words &tok) {
    const std::string &cmd = tok[0];
    long code;
    if (!arg_long(tok, 1, code)) {
        reply_error(cmd, "usage: keystyle|rkstyle CODE");
    } else if (need_utility(cmd)) {
        (cmd == "keystyle" ? in_force_.keystyle : in_force_.rkstyle) = code;
        send_to(utility_, kMagic, code);
        reply_ok(cmd);
    }
}

void Server::cmd_keybind(const Words &tok) {
    const std::string &cmd = tok[0];
    long base, valid;
    if (!arg_long(tok, 1, base) || !arg_long(tok, 2, valid)) {
        reply_error(cmd, "usage: keybind BASE VALID TEXT...");
    } else if (need_utility(cmd)) {
        // Both numbers were parsed, so tok has at least three words and the range from the fourth
        // may be empty but is valid. The property is written before the message that announces it.
        write_key_property(static_cast<int>(base), static_cast<int>(valid),
                           {tok.begin() + 3, tok.end()});
        send_to(utility_, kMagic, 57);
        reply_ok(cmd);
    }
}

// prop NAME TYPE FORMAT VALUE...; propfill NAME TYPE FORMAT COUNT V
void Server::cmd_prop(const Words &tok) {
    const std::string &cmd = tok[0];
    long format;
    if (tok.size() < 4 || !parse_long(tok[3], format) ||
        (format != 8 && format != 16 && format != 32)) {
        reply_error(cmd, "usage: prop NAME TYPE 8|16|32 VALUE...");
        return;
    }
    // The type is given by name as well, so "STRING" or "INTEGER" yields the predefined atom, and
    // an unknown name creates a new one.
    Atom prop = atom(tok[1]), type = atom(tok[2]);
    std::vector<long> longs;
    std::vector<short> shorts;
    std::string bytes;
    size_t count = 0;
    // Used for formats 16 and 32 only; format 8 fills bytes directly. A value for format 16 keeps
    // its low 16 bits.
    auto add = [&](long v) {
        if (format == 32) {
            longs.push_back(v);
        } else if (format == 16) {
            shorts.push_back(static_cast<short>(v));
        }
    };
    if (cmd == "propfill") {
        long n, v;
        if (!arg_long(tok, 4, n) || !arg_long(tok, 5, v) || n < 0) {
            reply_error(cmd, "usage: propfill NAME TYPE FORMAT COUNT V");
            return;
        }
        count = static_cast<size_t>(n);
        if (format == 8) {
            bytes.assign(count, static_cast<char>(v));
        } else {
            for (size_t i = 0; i < count; ++i) {
                add(v);
            }
        }
    } else if (format == 8) {
        // The words are joined without separators, so zeros or blanks between texts must be
        // written in the quoted words: "a\0" followed by b gives the three bytes 61 00 62.
        for (size_t i = 4; i < tok.size(); ++i) {
            bytes += tok[i];
        }
        count = bytes.size();
    } else {
        for (size_t i = 4; i < tok.size(); ++i) {
            long v;
            // All values are parsed before the first write, so a bad number leaves an existing
            // property as it was.
            if (!parse_long(tok[i], v)) {
                reply_error(cmd, "not a number: " + tok[i]);
                return;
            }
            add(v);
        }
        count = format == 32 ? longs.size() : shorts.size();
    }
    const unsigned char *base =
        format == 32   ? reinterpret_cast<const unsigned char *>(longs.data())
        : format == 16 ? reinterpret_cast<const unsigned char *>(shorts.data())
                       : reinterpret_cast<const unsigned char *>(bytes.data());
    // Xlib expects format-32 data as an array of long, even where long has 64 bits, so the step
    // through memory is sizeof(long) and not 4.
    size_t unit = format == 32 ? sizeof(long) : format / 8;
    // Large values go in pieces that fit one request.
    constexpr size_t kChunk = 1 << 18;
    size_t done = 0;
    // The first piece replaces the old value and later ones are appended: 300000 items go as
    // 262144 and 37856. The test stands at the end so that a count of 0 still makes one request
    // and leaves an empty property.
    do {
        size_t part = std::min(kChunk, count - done);
        XChangeProperty(dpy_.get(), root_, prop, type, static_cast<int>(format),
                        done == 0 ? PropModeReplace : PropModeAppend,
                        base + done * unit, static_cast<int>(part));
        done += part;
    } while (done < count);
    // Waits until the server has handled the requests, so any X error from them is logged before
    // the reply.
    XSync(dpy_.get(), False);
    emit(JsonLine("wrote")
             .str("name", tok[1])
             .str("type", tok[2])
             .num("format", format)
             .num("n", static_cast<long long>(count))
             .finish());
    reply_ok(cmd);
}

void Server::cmd_delprop(const Words &tok) {
    const std::string &cmd = tok[0];
    if (tok.size() != 2) {
        reply_error(cmd, "usage: delprop NAME");
        return;
    }
    XDeleteProperty(dpy_.get(), root_, atom(tok[1]));
    XSync(dpy_.get(), False);
    reply_ok(cmd);
}

// wait CODE [MS]: until a message with that code has come.
void Server::cmd_wait(const Words &tok) {
    const std::string &cmd = tok[0];
    if (!arg_long(tok, 1, wait_code_)) {
        reply_error(cmd, "usage: wait CODE [MS]");
        return;
    }
    // No reply here: read_commands stops taking lines while wait_ is set, and check_wait answers
    // when the wait ends.
    wait_ = Wait::Message;
    wait_deadline_ = timeout_at(tok, 2);
    wait_cmd_ = cmd;
}

// waitexit [MS], waitmap [MS], waitunmap [MS]: until the utility has ended,
// is mapped, is unmapped.
void Server::cmd_wait_for(const Words &tok) {
    const std::string &cmd = tok[0];
    // These waits look at a state and not at a change, so one whose state already holds is
    // answered at once.
    wait_ = cmd == "waitexit"  ? Wait::Exit
            : cmd == "waitmap" ? Wait::Mapped
                               : Wait::Unmapped;
    wait_deadline_ = timeout_at(tok, 1);
    wait_cmd_ = cmd;
}

void Server::cmd_sleep(const Words &tok) {
    const std::string &cmd = tok[0];
    long ms;
    if (!arg_long(tok, 1, ms) || ms < 0) {
        reply_error(cmd, "usage: sleep MS");
        return;
    }
    // Nothing blocks: the main loop goes on with events and services, and only the commands behind
    // this one are held back.
    wait_ = Wait::Sleep;
    wait_deadline_ = now_us() + ms * 1000;
    wait_cmd_ = cmd;
}

void Server::cmd_drain(const Words &tok) {
    // Forgets what has been handled so far, taken or not. Messages still queued in Xlib or on the
    // socket are not affected and count as new ones.
    received_.clear();
    reply_ok(tok[0]);
}

void Server::cmd_sync(const Words &tok) {
    // A round trip to the X server: errors caused by earlier commands are logged before the ok
    // line.
    XSync(dpy_.get(), False);
    reply_ok(tok[0]);
}

void Server::cmd_status(const Words &tok) {
    // Window numbers are 0 while unknown, and pid is 0 when no utility started by us is running.
    emit(JsonLine("ok")
             .str("cmd", tok[0])
             .num("utility", static_cast<long long>(utility_))
             .flag("mapped", utility_mapped_)
             .num("bushu", static_cast<long long>(bushu_))
             .num("pid", envutil_pid_)
             .finish());
}

// memory: the bytes of heap in use, for tests that look for growth.
void Server::cmd_memory(const Words &tok) {
    struct mallinfo2 m = mallinfo2();
    emit(JsonLine("ok")
             .str("cmd", tok[0])
             .num("heap", static_cast<long long>(m.uordblks))
             .finish());
}

void Server::cmd_quit(const Words &tok) {
    // Command lines still in the buffer are not run; the main loop then leaves and does its
    // cleaning up.
    quit_ = true;
    reply_ok(tok[0]);
}

// Runs the complete lines in input_ until one of them begins a wait or quits. Each line is removed
// before it runs, and what is left, including an unfinished last line, stays for a later call.
void Server::read_commands() {
    while (!quit_ && wait_ == Wait::Idle) {
        size_t nl = input_.find('\n');
        if (nl == std::string::npos) {
            return;
        }
        std::string line = input_.substr(0, nl);
        input_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::vector<std::string> tok;
        std::string error;
        if (!split_command(line, tok, error)) {
            reply_error(line, error);
            continue;
        }
        // tok has at least one word here: blank lines were skipped above, and any other character
        // starts a word.
        run_command(tok);
        check_wait(); // a message may already be there
    }
}

// Needs a successful open() first. The pipe must exist before the signal handler that writes to it
// is installed, and the handler before the first child is started.
int Server::run() {
    if (pipe2(g_sigchld_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = on_sigchld;
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    // Children must not inherit the X connection: a copy held by one would keep it open after our
    // end, and with it our window and selections.
    fcntl(ConnectionNumber(dpy_.get()), F_SETFD, FD_CLOEXEC);

    if (opts_.start) {
        run_command({"start"});
    }
    while (!quit_) {
        // Events come first and ended children next, so that the wait check and the commands after
        // them see the current windows and exit status.
        while (XPending(dpy_.get())) {
            XEvent ev;
            XNextEvent(dpy_.get(), &ev);
            handle_event(ev);
        }
        reap_children();
        check_wait();
        read_commands();
        if (quit_) {
            break;
        }
        // End of input counts only once the buffered commands have run and no wait is open. With
        // --stay the loop goes on until the utility started by us has ended.
        if (input_closed_ && wait_ == Wait::Idle &&
            input_.find('\n') == std::string::npos) {
            if (!opts_.stay || envutil_pid_ == 0) {
                break;
            }
        }
        // Last before poll: a command may have had a service's connection
        // read events meanwhile.
        for (Service *svc : services_) {
            svc->dispatch();
        }
        // The results below are read by position, so these three keep their order and the services
        // come after them. poll ignores an entry with a negative descriptor, which is how closed
        // input drops out.
        std::vector<pollfd> fds = {
            {ConnectionNumber(dpy_.get()), POLLIN, 0},
            {g_sigchld_pipe[0], POLLIN, 0},
            {input_closed_ ? -1 : STDIN_FILENO, POLLIN, 0},
        };
        for (Service *svc : services_) {
            fds.push_back({svc->fd(), POLLIN, 0});
        }
        int timeout = -1;
        if (wait_ != Wait::Idle) {
            // Rounded up to whole milliseconds, so that poll does not return just before the
            // deadline and spin: 1500 microseconds left give 2 ms. A deadline well past gives a
            // negative number, which becomes 0, because -1 would mean no limit.
            int64_t left = (wait_deadline_ - now_us()) / 1000 + 1;
            timeout = left < 0 ? 0 : static_cast<int>(left);
        }
        XFlush(dpy_.get());
        // Xlib may have read events off the socket meanwhile; poll would
        // not see them.
        if (XEventsQueued(dpy_.get(), QueuedAlready) > 0) {
            timeout = 0;
        }
        // A signal can interrupt poll; the entries then still hold their initial zero results, and
        // the next pass does the reaping.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            char buf[64];
            // Empties the pipe, or poll would return at once every time. The bytes carry no
            // information, and the loop ends because the read end does not block.
            while (read(g_sigchld_pipe[0], buf, sizeof buf) > 0) {
            }
        }
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) {
                input_.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                input_closed_ = true;
                // A last command without a line feed gets one, so that read_commands still runs
                // it.
                if (!input_.empty() && input_.back() != '\n') {
                    input_ += '\n';
                }
            }
        }
    }
    // Leave nothing behind: a utility we started is asked to end as orbim
    // would end it; every program we started (a second start that was
    // refused does not make us forget the first) is given a second, then
    // terminated, then killed, and reaped.
    if (envutil_pid_ && utility_) {
        send_to(utility_, kMagic, 4);
    }
    // At most 100 rounds of 20 ms, about two seconds in all: SIGTERM goes out after about one
    // second, and whatever is left after the loop gets SIGKILL. Children reaped here produce no
    // "exit" line.
    for (int i = 0; i < 100 && !children_.empty(); ++i) {
        std::erase_if(children_, [](pid_t pid) {
            // Nonzero covers both a child just reaped and an error such as no such child, so an
            // entry that can no longer be waited for leaves the list as well.
            return waitpid(pid, nullptr, WNOHANG) != 0;
        });
        if (i == 50) {
            for (pid_t pid : children_) {
                kill(pid, SIGTERM);
            }
        }
        if (!children_.empty()) {
            usleep(20000);
        }
    }
    for (pid_t pid : children_) {
        kill(pid, SIGKILL);
        // Blocks until the child is gone, which SIGKILL brings about since it cannot be caught or
        // ignored.
        waitpid(pid, nullptr, 0);
    }
    children_.clear();
    emit(JsonLine("bye").finish());
    return 0;
}

} // namespace kuv::standin::orbim
