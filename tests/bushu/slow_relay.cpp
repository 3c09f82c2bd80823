#include "tests/bushu/slow_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "common/base/kuv_root.h"

namespace bushutest {
namespace {

using Clock = std::chrono::steady_clock;

int connect_unix(const std::string &path) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (path.size() >= sizeof sa.sun_path) {
        return -1;
    }
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

bool send_all(int fd, const std::string &bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n =
            send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

// One client and its connection to the server.
struct Pair {
    int client = -1;
    int server = -1;
    std::string held; // server bytes held back
    Clock::time_point due{};
    bool open = true;

    Pair() = default;
    Pair(const Pair &) = delete;
    Pair &operator=(const Pair &) = delete;
    ~Pair() {
        close(client);
        close(server);
    }
};

} // namespace

SlowRelay::SlowRelay(std::string server_path)
    : server_path_(server_path.empty() ? kuv::kuv_socket_path()
                                       : std::move(server_path)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (listen_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        listen(listen_fd_, 8) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&sa), &len) != 0 ||
        pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("slow relay: no listening socket");
    }
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
}

SlowRelay::~SlowRelay() {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(stop_pipe_[1], &b, 1);
    thread_.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

std::string SlowRelay::server_name() const {
    return "127.0.0.1/" + std::to_string(port_);
}

void SlowRelay::delay_replies(int n, int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    delays_ = n;
    delay_ms_ = ms;
}

int SlowRelay::delays_left() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delays_;
}

void SlowRelay::run() {
    std::list<Pair> pairs;
    std::vector<pollfd> fds;
    char buf[65536];
    for (;;) {
        fds.clear();
        fds.push_back({stop_pipe_[0], POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        int wait_ms = -1;
        const auto now = Clock::now();
        for (Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            // Nothing more is read from a server whose reply is held.
            fds.push_back({p.held.empty() ? p.server : -1, POLLIN, 0});
            if (!p.held.empty()) {
                auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(p.due - now)
                        .count();
                int ms = left > 0 ? static_cast<int>(left) : 0;
                wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
            }
        }
        if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        size_t i = 2;
        for (Pair &p : pairs) {
            const short from_client = fds[i++].revents;
            const short from_server = fds[i++].revents;
            if (from_client != 0) {
                ssize_t n = read(p.client, buf, sizeof buf);
                p.open = n > 0 && send_all(p.server, std::string(buf, n));
            }
            if (p.open && from_server != 0) {
                ssize_t n = read(p.server, buf, sizeof buf);
                if (n <= 0) {
                    p.open = false;
                } else {
                    std::string bytes(buf, static_cast<size_t>(n));
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (delays_ > 0) {
                        p.held = std::move(bytes);
                        p.due =
                            Clock::now() + std::chrono::milliseconds(delay_ms_);
                        holding_ = true;
                    } else {
                        p.open = send_all(p.client, bytes);
                    }
                }
            }
            if (p.open && !p.held.empty() && Clock::now() >= p.due) {
                p.open = send_all(p.client, p.held);
                p.held.clear();
                std::lock_guard<std::mutex> lock(mutex_);
                --delays_;
                holding_ = false;
            }
        }
        pairs.remove_if([this](const Pair &p) {
            if (!p.open && !p.held.empty()) {
                holding_ = false;
            }
            return !p.open;
        });
        if (fds[1].revents & POLLIN) {
            int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                int s = connect_unix(server_path_);
                if (s < 0) {
                    close(c); // as a server that is not there
                } else {
                    pairs.emplace_back();
                    pairs.back().client = c;
                    pairs.back().server = s;
                }
            }
        }
    }
}

} // namespace bushutest
