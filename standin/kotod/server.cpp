// Listening sockets and the poll loop of the stand-in conversion server.

#include "standin/kotod/server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "common/base/kuv_root.h"

namespace kuv::standin::kotod {

namespace {

// Descriptors the server needs besides its clients: standard streams,
// listeners, the stop pipe, the spare, a dictionary being read, some slack.
constexpr rlim_t kReservedFds = 16;
// Error number of a refused client: too many clients.
constexpr int32_t kErrTooManyClients = 56;

size_t clients_allowed() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) {
        return 1;
    }
    // poll takes any number of descriptors; only the limit bounds them.
    rlim_t soft = rl.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : rl.rlim_cur;
    return soft > kReservedFds + 1 ? static_cast<size_t>(soft - kReservedFds)
                                   : 1;
}

bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string errno_text(const std::string &what) {
    return what + ": " + strerror(errno);
}

// A socket file nobody answers on is left over from an earlier run.
bool stale_socket(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return false;
    }
    kuv::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return false;
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    // Only a refusal says nobody listens; a full backlog or a permission
    // problem does not make a live server's socket ours to remove.
    return connect(fd.get(), reinterpret_cast<sockaddr *>(&sa), sizeof sa) !=
               0 &&
           errno == ECONNREFUSED;
}

} // namespace

Server::Server(Options options)
    : options_(std::move(options)), state_(options_.data_dir),
      max_clients_(clients_allowed()) {
    if (options_.unix_path.empty()) {
        options_.unix_path = kuv_socket_path();
    }
}

Server::~Server() {
    clients_.clear();
    unix_fd_.reset();
    if (unix_bound_) {
        unlink(options_.unix_path.c_str());
    }
}

bool Server::listen(std::string *error) {
    if (options_.use_unix) {
        const std::string &path = options_.unix_path;
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        if (path.size() >= sizeof sa.sun_path) {
            *error = path + ": socket path too long";
            return false;
        }
        memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        std::error_code ec;
        std::filesystem::path parent =
            std::filesystem::path(path).parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent, ec);
        }
        if (stale_socket(path)) {
            unlink(path.c_str());
        }
        unix_fd_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!unix_fd_ || bind(unix_fd_.get(), reinterpret_cast<sockaddr *>(&sa),
                              sizeof sa) != 0) {
            *error = errno_text(path);
            return false;
        }
        unix_bound_ = true;
        if (::listen(unix_fd_.get(), 64) != 0 ||
            !set_nonblocking(unix_fd_.get())) {
            *error = errno_text(path);
            return false;
        }
    }
    if (options_.use_tcp) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(options_.tcp_port));
        if (inet_pton(AF_INET, options_.tcp_address.c_str(), &sa.sin_addr) !=
            1) {
            *error = options_.tcp_address + ": not an IPv4 address";
            return false;
        }
        tcp_fd_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int fd = tcp_fd_.get();
        int one = 1;
        if (fd < 0 ||
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
            bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
            ::listen(fd, 64) != 0 || !set_nonblocking(fd)) {
            *error = errno_text("tcp " + options_.tcp_address + ":" +
                                std::to_string(options_.tcp_port));
            return false;
        }
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        bound_port_ = ntohs(sa.sin_port);
    }
    spare_fd_.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    return true;
}

void Server::accept_from(int listen_fd, const char *kind) {
    // A few per wake-up: clients that keep connecting must not keep the
    // loop from serving the others (or from seeing who left).
    for (int batch = 0; batch < 32; ++batch) {
        kuv::UniqueFd fd(
            accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if ((errno != EMFILE && errno != ENFILE) || !spare_fd_) {
                return; // EAGAIN, or a client that vanished before we took it
            }
            // Out of descriptors after all: take the client with the spare
            // one, so that it hears no instead of waiting in the queue.
            spare_fd_.reset();
            kuv::UniqueFd late(accept4(listen_fd, nullptr, nullptr,
                                       SOCK_CLOEXEC | SOCK_NONBLOCK));
            const bool took = static_cast<bool>(late);
            refuse(std::move(late), kind);
            spare_fd_.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!took) {
                // Not even that: listen again once a client has left, so
                // that poll does not spin on the queue.
                accept_paused_ = true;
                return;
            }
            continue;
        }
        if (clients_.size() >= max_clients_) {
            refuse(std::move(fd), kind);
            continue;
        }
        std::string peer = std::string(kind) + "#" + std::to_string(next_id_++);
        clients_.push_back(
            {std::move(fd), Session(&state_, peer, options_.log), {}});
    }
}

// The refusal is the answer to the handshake the client is about to send;
// then the connection ends at once.
void Server::refuse(kuv::UniqueFd fd, const char *kind) {
    if (!fd) {
        return;
    }
    const unsigned char no[8] = {0xFF, 0xFF, 0xFF, 0xFF,
                                 0,    0,    0,    kErrTooManyClients};
    [[maybe_unused]] ssize_t n =
        send(fd.get(), no, sizeof no, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (options_.log) {
        fprintf(stderr, "kotod-standin: %s client refused: %zu clients\n", kind,
                clients_.size());
    }
}

void Server::answer(Client &c, std::string_view bytes) {
    c.out += c.session.feed(bytes, kOutputLimit -
                                       std::min(kOutputLimit, c.out.size()));
}

bool Server::read_from(Client &c) {
    char buf[4096];
    // One read per wake-up: poll reports what is left, and a request that is
    // answered at once needs no second system call.
    for (;;) {
        ssize_t n = read(c.fd.get(), buf, sizeof buf);
        if (n > 0) {
            answer(c, std::string_view(buf, static_cast<size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool Server::write_to(Client &c) {
    while (!c.out.empty()) {
        ssize_t n = send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        c.out.erase(0, static_cast<size_t>(n));
        // Room again: answer what waited for it.
        if (c.session.backlogged() && c.out.size() < kOutputLimit) {
            answer(c, {});
        }
    }
    return !c.session.closing();
}

void Server::run(int stop_fd) {
    std::vector<pollfd> fds;
    std::vector<std::list<Client>::iterator> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        fds.push_back({stop_fd, POLLIN, 0});
        fds.push_back({accept_paused_ ? -1 : unix_fd_.get(), POLLIN, 0});
        fds.push_back({accept_paused_ ? -1 : tcp_fd_.get(), POLLIN, 0});
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
            // A client with a full output, or with requests still waiting
            // for room, is not read from until it takes its replies.
            const bool room =
                it->out.size() < kOutputLimit && !it->session.backlogged();
            short events = room ? POLLIN : 0;
            if (!it->out.empty()) {
                events |= POLLOUT;
            }
            fds.push_back({it->fd.get(), events, 0});
            owners.push_back(it);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        // Clients first: one that left makes room for a new one.
        for (size_t i = 0; i < owners.size(); ++i) {
            Client &c = *owners[i];
            short rev = fds[i + 3].revents;
            bool keep = true;
            if (rev & (POLLIN | POLLHUP | POLLERR)) {
                keep = read_from(c);
            }
            if (keep) {
                keep = write_to(c);
            }
            if (!keep) {
                clients_.erase(owners[i]);
                accept_paused_ = false;
            }
        }
        if (fds[1].revents & POLLIN) {
            accept_from(unix_fd_.get(), "unix");
        }
        if (fds[2].revents & POLLIN) {
            accept_from(tcp_fd_.get(), "tcp");
        }
    }
}

} // namespace kuv::standin::kotod
