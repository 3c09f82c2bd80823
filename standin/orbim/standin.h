#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <sys/types.h>

#include "common/x11/xhandle.h"
#include "standin/orbim/jsonline.h"

namespace kuv::standin::orbim {

struct Options {
    std::string display; // empty: $DISPLAY
    std::string envutil = "kuvenvutil";
    std::string bushu = "kuvbushu";
    std::string kotod;    // the conversion server the radical tool gets (-D)
    std::string log_path; // a copy of every line, appended
    bool start = false;   // start the settings utility at once
    bool push = true;     // answer an announcement with the settings in force
    bool stay = false;    // after standard input ends, run until the child ends
};

// The conversion settings this server has in force: words 0-34 of the record,
// the attached-word value, the list that goes with it, and the two styles.
struct InForce {
    std::array<long, 35> words{};
    long fuzoku = 0;
    std::vector<std::pair<std::string, std::string>> list;
    long keystyle = 49;
    long rkstyle = 71;

    InForce();
};

// A client message that arrived on our window, kept until a wait takes it.
struct Received {
    long data[5];
    long code; // the first word of the radical tool's, else the second
    int64_t t;
    bool taken = false;
};

// Another part of the stand-in with an X connection of its own (the XIM
// server): its descriptor is polled with the others, and commands the
// stand-in does not know are offered to it.
class Service {
public:
    virtual ~Service() = default;
    // -1: nothing to poll.
    virtual int fd() const = 0;
    // Handles what has arrived, including what its connection read while a
    // command ran; called right before every poll.
    virtual void dispatch() = 0;
    // True when the command is its own (it has replied).
    virtual bool command(const std::vector<std::string> &tok) = 0;
};

class Server {
public:
    explicit Server(Options opts);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // False (after logging why) when the display cannot be opened.
    bool open();
    // The main loop; returns the process exit status.
    int run();

    // For the X error handler.
    void log_x_error(const XErrorEvent &e);

    // Runs s beside the stand-in (not owned; it outlives run()).
    void add_service(Service *s) { services_.push_back(s); }
    // One JSON line to standard output and the log.
    void emit(const std::string &line);

private:
    enum class Wait { Idle, Message, Exit, Mapped, Unmapped, Sleep };

    void reply_ok(std::string_view cmd);
    void reply_error(std::string_view cmd, std::string_view what);

    // X side
    Atom atom(std::string_view name);
    std::string atom_name(Atom a);
    void take(std::string_view selection);
    void send_to(Window w, long w0, long code, long w2 = 0, long w3 = 0,
                 long w4 = 0);
    void send_words(Window w, const long (&data)[5], long code);
    // The radical tool's side: its messages carry the code first.
    void send_bushu(long code);
    void handle_event(XEvent &ev);
    void handle_message(const XClientMessageEvent &cm);
    void learn_utility(std::string_view how);
    void read_property(std::string_view name, Window where);
    void adopt_record(const std::vector<long> &words);
    void push_record(bool with_list);
    void write_key_property(int base, int valid,
                            const std::vector<std::string> &texts);

    // Child processes
    bool spawn(std::vector<std::string> argv, pid_t &pid);
    void reap_children();

    // Control: a command is a line of words, run by the handler its first
    // word names (the table in run_command), else offered to the services.
    using Words = std::vector<std::string>;
    void read_commands();
    void run_command(const Words &tok);
    void check_wait();
    static bool arg_long(const Words &tok, size_t i, long &out);
    // Now plus the milliseconds of word i (5000 when there is none).
    static int64_t timeout_at(const Words &tok, size_t i);
    // False, after the error reply, while no utility has announced itself.
    bool need_utility(std::string_view cmd);
    void cmd_start(const Words &tok);
    void cmd_send(const Words &tok);
    void cmd_sendbushu(const Words &tok);
    void cmd_word(const Words &tok);
    void cmd_fuzoku(const Words &tok);
    void cmd_list(const Words &tok);
    void cmd_nolist(const Words &tok);
    void cmd_push(const Words &tok);
    void cmd_style(const Words &tok);
    void cmd_keybind(const Words &tok);
    void cmd_prop(const Words &tok);
    void cmd_delprop(const Words &tok);
    void cmd_wait(const Words &tok);
    void cmd_wait_for(const Words &tok);
    void cmd_sleep(const Words &tok);
    void cmd_drain(const Words &tok);
    void cmd_sync(const Words &tok);
    void cmd_status(const Words &tok);
    void cmd_memory(const Words &tok);
    void cmd_quit(const Words &tok);

    Options opts_;
    kuv::x11::DisplayPtr dpy_;
    int screen_ = 0;
    Window root_ = 0;
    Window window_ = 0;  // ours: the owner of the start selections
    Window utility_ = 0; // owner of the answer selection after code 3
    Window bushu_ = 0;   // the radical tool's window from message 2000
    bool utility_mapped_ = false;
    int64_t mapped_at_ = 0, unmapped_at_ = 0;
    // The latest of each; children_ holds every one not yet reaped.
    pid_t envutil_pid_ = 0, bushu_pid_ = 0;
    std::vector<pid_t> children_;
    int envutil_status_ = -1;
    bool envutil_exited_ = false;
    InForce in_force_;
    std::deque<Received> received_;

    std::string input_; // unparsed bytes from standard input
    bool input_closed_ = false;
    bool quit_ = false;
    Wait wait_ = Wait::Idle;
    long wait_code_ = 0;
    int64_t wait_deadline_ = 0;
    std::string wait_cmd_;
    kuv::FilePtr log_;
    std::vector<Service *> services_;
};

// Splits a command line into words; a word in double quotes may hold blanks
// and the escapes \\ \" \n \t \0 and \xHH.
bool split_command(std::string_view line, std::vector<std::string> &out,
                   std::string &error);

} // namespace kuv::standin::orbim
