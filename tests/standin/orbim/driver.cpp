#include "tests/standin/orbim/driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <sys/wait.h>

#include "standin/orbim/jsonline.h"

extern char **environ;

namespace orbimtest {

// The view points into this Event's own map, so it must not outlive the Event.
std::string_view Event::ev() const {
    auto it = str.find("ev");
    return it == str.end() ? std::string_view() : std::string_view(it->second);
}

// JSON true and false are stored as 1 and 0, so flags are read through here as well.
long long Event::n(std::string_view key, long long otherwise) const {
    auto it = num.find(key);
    return it == num.end() ? otherwise : it->second;
}

std::string Event::s(std::string_view key) const {
    auto it = str.find(key);
    return it == str.end() ? std::string() : it->second;
}

std::vector<long long> Event::a(std::string_view key) const {
    auto it = arr.find(key);
    return it == arr.end() ? std::vector<long long>() : it->second;
}

namespace {

// A reading position in one line. The readers skip spaces first and return false on a mismatch,
// possibly with i already moved, so the parser gives up at the first false instead of trying
// another form.
struct Cursor {
    std::string_view s;
    size_t i = 0;
    void blank() {
        while (i < s.size() && s[i] == ' ') {
            ++i;
        }
    }
    bool eat(char c) {
        blank();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool string(std::string &out) {
        if (!eat('"')) {
            return false;
        }
        out.clear();
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\' && i + 1 < s.size()) {
                char e = s[i + 1];
                i += 2;
                if (e == 'u' && i + 4 <= s.size()) {
                    out += static_cast<char>(std::strtol(
                        std::string(s.substr(i, 4)).c_str(), nullptr, 16));
                    i += 4;
                } else {
                    // Apart from n and t, an escaped character stands for itself, which covers the
                    // quote and the backslash.
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
            } else {
                out += s[i++];
            }
        }
        // In a string that never closes, the loop runs to the end of the line and this fails.
        return eat('"');
    }
    bool number(long long &out) {
        blank();
        size_t start = i;
        if (i < s.size() && s[i] == '-') {
            ++i;
        }
        // Whole numbers only: 1.5 is read as 1, and the point left over then makes parse_event
        // fail.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        if (i == start) {
            return false;
        }
        out = std::strtoll(std::string(s.substr(start, i - start)).c_str(),
                           nullptr, 10);
        return true;
    }
};

// The argument vector posix_spawn takes, pointing into argv.
std::vector<char *> c_argv(std::vector<std::string> &argv) {
    // The pointers lead into the strings of argv, so argv must stay alive and unchanged until the
    // spawn is done.
    std::vector<char *> out;
    for (auto &a : argv) {
        out.push_back(a.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

// Reads one flat object, sorting values by kind: {"ev":"msg","code":5,"pos":[1,2]} fills
// str["ev"], num["code"] and arr["pos"]. Nested objects are refused. On false, out may already
// hold the fields read before the bad spot.
bool parse_event(std::string_view line, Event &out) {
    out = Event{};
    out.line = line;
    Cursor c{line};
    if (!c.eat('{')) {
        return false;
    }
    if (c.eat('}')) {
        return true;
    }
    do {
        std::string key;
        if (!c.string(key) || !c.eat(':')) {
            return false;
        }
        c.blank();
        // The next step looks at a character directly, so a line that ends after the colon must be
        // caught here.
        if (c.i >= line.size()) {
            return false;
        }
        char first = line[c.i];
        if (first == '"') {
            std::string v;
            if (!c.string(v)) {
                return false;
            }
            out.str[key] = v;
        } else if (first == '[') {
            c.eat('[');
            std::vector<long long> v;
            // An empty array is taken here, because the loop below insists on a number.
            if (!c.eat(']')) {
                do {
                    long long x;
                    if (!c.number(x)) {
                        return false;
                    }
                    v.push_back(x);
                } while (c.eat(','));
                if (!c.eat(']')) {
                    return false;
                }
            }
            out.arr[key] = v;
        } else if (line.substr(c.i, 4) == "true") {
            c.i += 4;
            out.num[key] = 1;
        } else if (line.substr(c.i, 5) == "false") {
            c.i += 5;
            out.num[key] = 0;
        } else {
            long long x;
            if (!c.number(x)) {
                return false;
            }
            out.num[key] = x;
        }
    } while (c.eat(','));
    return c.eat('}');
}

// Two digits make one byte, so "4f6b" gives "Ok"; an odd digit at the end is dropped.
std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(
            std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16));
    }
    return out;
}

long long now_us() {
    return kuv::standin::orbim::now_us();
}

Standin::Standin(std::vector<std::string> args, std::string display) {
    int to_child[2], from_child[2];
    // Close-on-exec keeps these ends out of other programs the test starts, which could otherwise
    // hold a pipe open. The copies made by dup2 below lose the flag, so the child keeps just its
    // stdin and stdout.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> argv{ORBIM_STANDIN_PATH};
    if (!display.empty()) {
        argv.push_back("--display");
        argv.push_back(display);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv = c_argv(argv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, from_child[1], STDOUT_FILENO);
    int rc = posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the child's ends closed here, its death shows as end of file on out_.
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    if (rc != 0) {
        throw std::runtime_error("cannot start the orbim stand-in");
    }
    // poll_output reads until nothing is left, and on a blocking pipe it would hang there.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    std::string line;
    // The ten seconds apply to each line, not to the whole start. Events that come before "ready"
    // are kept too.
    while (read_line(line, 10000)) {
        Event e;
        if (parse_event(line, e)) {
            events_.push_back(e);
            if (e.ev() == "ready") {
                ready_ = e;
                return;
            }
        }
    }
    throw std::runtime_error("the orbim stand-in did not get ready");
}

// Ends the child without a "quit". Resetting pid_ and in_ makes the destructor skip both, while
// out_ stays open so that output already written can still be read.
void Standin::kill_now() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

void Standin::pause_now() {
    if (pid_ > 0) {
        kill(pid_, SIGSTOP);
    }
}

Standin::~Standin() {
    if (in_ >= 0) {
        static const char quit[] = "quit\n";
        [[maybe_unused]] ssize_t n = write(in_, quit, sizeof quit - 1);
        close(in_);
    }
    // It ends a utility it started before it goes; give it the time.
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
        if (pump_) {
            pump_();
        }
        // Draining the pipe keeps a child that is still writing from blocking on it and never
        // exiting.
        poll_output();
        // Zero means still running; the pid or an error both mean there is nothing left to wait
        // for.
        if (waitpid(pid_, nullptr, WNOHANG) != 0) {
            pid_ = -1;
            break;
        }
        // 300 rounds of 10 ms give it about three seconds before SIGKILL.
        usleep(10000);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) {
        close(out_);
    }
}

bool Standin::read_line(std::string &line, int timeout_ms) {
    long long deadline = now_us() + static_cast<long long>(timeout_ms) * 1000;
    for (;;) {
        // A line already buffered is returned before the clock is looked at, whatever the timeout.
        // Bytes after its newline stay for the next call.
        size_t nl = buf_.find('\n');
        if (nl != std::string::npos) {
            line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            return true;
        }
        if (pump_) {
            pump_();
        }
        // Division rounds toward zero, so a deadline missed by less than 1 ms still gives 0 and
        // one more poll. A timeout of 0 therefore still waits up to about 1 ms for output.
        long long left = (deadline - now_us()) / 1000;
        if (left < 0) {
            return false;
        }
        pollfd p{out_, POLLIN, 0};
        // With a pump the peer's own loop must keep turning meanwhile.
        int r = ::poll(&p, 1, pump_ ? 1 : static_cast<int>(left) + 1);
        if (r > 0) {
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n > 0) {
                buf_.append(chunk, static_cast<size_t>(n));
            } else if (n == 0) {
                // End of file: no newline can come any more, so an unfinished line is given up.
                return false;
            }
        }
    }
}

// Takes in whatever has arrived without waiting. A reply picked up here goes into events_ only,
// and a later cmd will not see it.
void Standin::poll_output() {
    char chunk[4096];
    ssize_t n;
    while ((n = read(out_, chunk, sizeof chunk)) > 0) {
        buf_.append(chunk, static_cast<size_t>(n));
    }
    size_t nl;
    while ((nl = buf_.find('\n')) != std::string::npos) {
        Event e;
        if (parse_event(std::string_view(buf_).substr(0, nl), e)) {
            events_.push_back(e);
        }
        buf_.erase(0, nl + 1);
    }
}

Event Standin::cmd(const std::string &line, int timeout_ms) {
    std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
        throw std::runtime_error("the orbim stand-in is gone");
    }
    std::string got;
    // The timeout starts afresh with each line, so a steady flow of events can make the wait
    // longer. Events ahead of the reply are recorded on the way.
    while (read_line(got, timeout_ms)) {
        Event e;
        if (!parse_event(got, e)) {
            continue;
        }
        events_.push_back(e);
        if (e.ev() == "ok" || e.ev() == "error") {
            return e;
        }
    }
    // This event is made up for the caller and not added to events_. It also comes back when the
    // output has ended.
    Event t;
    t.str["ev"] = "timeout";
    t.str["cmd"] = line;
    return t;
}

// Sends many commands without waiting for each reply and returns how many were answered "ok". A
// result below lines.size() means errors, or replies that did not come in time.
size_t Standin::batch(const std::vector<std::string> &lines, int timeout_ms) {
    std::string all;
    for (const auto &l : lines) {
        all += l + "\n";
    }
    size_t off = 0;
    size_t replies = 0, ok = 0;
    long long deadline = now_us() + static_cast<long long>(timeout_ms) * 1000;
    // Write and read in turns: the stand-in answers as it reads.
    while (replies < lines.size() && now_us() < deadline) {
        if (off < all.size()) {
            // Asks for room without waiting. A Linux pipe reports writable when a page is free, so
            // a write of at most 4096 bytes does not block, and replies keep being read.
            pollfd p{in_, POLLOUT, 0};
            if (::poll(&p, 1, 0) > 0) {
                ssize_t n = write(in_, all.data() + off,
                                  std::min<size_t>(all.size() - off, 4096));
                if (n > 0) {
                    off += static_cast<size_t>(n);
                }
            }
        }
        std::string got;
        // While commands remain to be sent, it hardly waits for a reply. After that it waits up to
        // a second at a time, so the deadline is still checked in between.
        if (read_line(got, off < all.size() ? 0 : 1000)) {
            Event e;
            if (parse_event(got, e)) {
                events_.push_back(e);
                if (e.ev() == "ok" || e.ev() == "error") {
                    ++replies;
                    ok += e.ev() == "ok";
                }
            }
        }
    }
    return ok;
}

// Searches only what has been parsed so far and does not read the pipe; call poll_output first to
// include the latest output.
std::vector<Event> Standin::all(std::string_view ev) const {
    std::vector<Event> out;
    for (const auto &e : events_) {
        if (e.ev() == ev) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<Event> Standin::messages(long code) const {
    std::vector<Event> out;
    for (const auto &e : events_) {
        if (e.ev() == "msg" && e.n("code") == code) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<Event> Standin::props(std::string_view name) const {
    std::vector<Event> out;
    for (const auto &e : events_) {
        if (e.ev() == "prop" && e.s("name") == name) {
            out.push_back(e);
        }
    }
    return out;
}

PrivateXvfb::PrivateXvfb(int screens) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3
    // once it is up. Reading the number thus also waits for the server to be ready.
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-nolisten",
                                  "tcp"};
    for (int i = 0; i < screens; ++i) {
        // Two screens give "-screen 0 800x600x24 -screen 1 800x600x24".
        argv.insert(argv.end(), {"-screen", std::to_string(i), "800x600x24"});
    }
    std::vector<char *> cargv = c_argv(argv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                     0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY,
                                     0);
    int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Without this, a server that dies early would leave the read below waiting for its timeout
    // instead of ending it.
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        return;
    }
    std::string num;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    // Up to ten seconds for each byte. If no digit comes, number_ keeps the value it had.
    while (::poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        num += c;
    }
    close(fds[0]);
    if (!num.empty()) {
        number_ = std::atoi(num.c_str());
    }
}

PrivateXvfb::~PrivateXvfb() {
    if (pid_ > 0) {
        // SIGTERM lets the X server remove its lock file and socket, which SIGKILL would leave
        // behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// With number_ 5, screen 0 gives ":5.0" and a negative screen gives ":5".
std::string PrivateXvfb::display(int screen) const {
    std::string d = ":" + std::to_string(number_);
    if (screen >= 0) {
        d += "." + std::to_string(screen);
    }
    return d;
}

} // namespace orbimtest
