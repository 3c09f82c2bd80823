#pragma once

// Drives the orbim stand-in from a test: starts it, sends it commands, and
// keeps every JSON line it prints so that tests can assert on what the other
// side really sent.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace orbimtest {

// One line of the stand-in's output. Its objects are flat: numbers, strings,
// booleans and arrays of numbers.
struct Event {
    std::string line;
    std::map<std::string, std::string, std::less<>> str;
    std::map<std::string, long long, std::less<>> num;
    std::map<std::string, std::vector<long long>, std::less<>> arr;

    std::string_view ev() const;
    long long n(std::string_view key, long long otherwise = -1) const;
    std::string s(std::string_view key) const;
    std::vector<long long> a(std::string_view key) const;
};

bool parse_event(std::string_view line, Event &out);

// Bytes from the "hex" field of a property event.
std::string unhex(std::string_view hex);

// Microseconds on the monotonic clock, the stand-in's "t".
long long now_us();

class Standin {
public:
    // Starts the stand-in on $DISPLAY (or `display`) with extra arguments and
    // waits for its "ready" line.
    explicit Standin(std::vector<std::string> args = {},
                     std::string display = {});
    ~Standin();
    Standin(const Standin &) = delete;
    Standin &operator=(const Standin &) = delete;

    // Runs one command line and returns its reply (ev "ok" or "error"; ev
    // "timeout" when none came within timeout_ms).
    Event cmd(const std::string &line, int timeout_ms = 10000);
    // Sends many lines at once; the number of "ok" replies among them.
    size_t batch(const std::vector<std::string> &lines, int timeout_ms = 30000);

    // Called while waiting for output, e.g. to run the GTK main loop of an
    // in-process peer.
    void set_pump(std::function<void()> pump) { pump_ = std::move(pump); }

    // Reads what the stand-in has printed so far without waiting.
    void poll_output();

    const std::vector<Event> &events() const { return events_; }
    // Every event of the given kind, in order.
    std::vector<Event> all(std::string_view ev) const;
    // Messages the stand-in received with the given code.
    std::vector<Event> messages(long code) const;
    // Properties it read, by name.
    std::vector<Event> props(std::string_view name) const;
    // The "ready" line.
    const Event &ready() const { return ready_; }
    pid_t pid() const { return pid_; }

    // Ends it at once with SIGKILL, as a crash would (no goodbye to its
    // clients).
    void kill_now();
    // Stops it with SIGSTOP, as a server that hangs: it reads nothing more
    // until it is killed.
    void pause_now();

private:
    bool read_line(std::string &line, int timeout_ms);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buf_;
    std::vector<Event> events_;
    Event ready_;
    std::function<void()> pump_;
};

// An X server of the test's own, for cases the shared one cannot show (for
// example several screens). Killed at the end of the scope.
class PrivateXvfb {
public:
    explicit PrivateXvfb(int screens = 1);
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;

    bool ok() const { return number_ >= 0; }
    pid_t pid() const { return pid_; }
    // ":N" or ":N.screen".
    std::string display(int screen = -1) const;

private:
    pid_t pid_ = -1;
    int number_ = -1;
};

} // namespace orbimtest
