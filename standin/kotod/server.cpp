// Listening sockets and the poll loop of the stand-in conversion server.

#include "standin/kotod/server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "common/kuvroot.h"

namespace kotod {

// A client that stops reading its replies is dropped past this much.
constexpr size_t kMaxPendingOutput = size_t{32} << 20;
// Past this many connections new ones wait in the listen queue, well below
// the descriptor limit, so a failing accept never makes poll spin.
constexpr size_t kMaxClients = 256;

namespace {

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
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    // Only a refusal says nobody listens; a full backlog or a permission
    // problem does not make a live server's socket ours to remove.
    bool refused =
        connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 &&
        errno == ECONNREFUSED;
    close(fd);
    return refused;
}

} // namespace

Server::Server(Options options)
    : options_(std::move(options)), state_(options_.data_dir) {
    if (options_.unix_path.empty()) {
        options_.unix_path = kuv_socket_path();
    }
}

Server::~Server() {
    for (Client &c : clients_) {
        close(c.fd);
    }
    if (unix_fd_ >= 0) {
        close(unix_fd_);
    }
    if (unix_bound_) {
        unlink(options_.unix_path.c_str());
    }
    if (tcp_fd_ >= 0) {
        close(tcp_fd_);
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
        unix_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (unix_fd_ < 0 ||
            bind(unix_fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            *error = errno_text(path);
            return false;
        }
        unix_bound_ = true;
        if (::listen(unix_fd_, 64) != 0 || !set_nonblocking(unix_fd_)) {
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
        tcp_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        if (tcp_fd_ < 0 ||
            setsockopt(tcp_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) !=
                0 ||
            bind(tcp_fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
            ::listen(tcp_fd_, 64) != 0 || !set_nonblocking(tcp_fd_)) {
            *error = errno_text("tcp " + options_.tcp_address + ":" +
                                std::to_string(options_.tcp_port));
            return false;
        }
        socklen_t len = sizeof sa;
        getsockname(tcp_fd_, reinterpret_cast<sockaddr *>(&sa), &len);
        bound_port_ = ntohs(sa.sin_port);
    }
    return true;
}

void Server::accept_from(int listen_fd, const char *kind) {
    while (clients_.size() < kMaxClients) {
        int fd =
            accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return; // EAGAIN, or a client that vanished before we took it
        }
        std::string peer = std::string(kind) + "#" + std::to_string(next_id_++);
        clients_.push_back({fd, Session(&state_, peer, options_.log), {}});
    }
}

bool Server::read_from(Client &c) {
    char buf[4096];
    // One read per wake-up: poll reports what is left, and a request that is
    // answered at once needs no second system call.
    for (;;) {
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n > 0) {
            c.out +=
                c.session.feed(std::string_view(buf, static_cast<size_t>(n)));
            return c.out.size() <= kMaxPendingOutput;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool Server::write_to(Client &c) {
    while (!c.out.empty()) {
        ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        c.out.erase(0, static_cast<size_t>(n));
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
        bool room = clients_.size() < kMaxClients;
        fds.push_back({room ? unix_fd_ : -1, POLLIN, 0});
        fds.push_back({room ? tcp_fd_ : -1, POLLIN, 0});
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
            short events = it->out.empty() ? POLLIN : POLLIN | POLLOUT;
            fds.push_back({it->fd, events, 0});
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
        if (fds[1].revents & POLLIN) {
            accept_from(unix_fd_, "unix");
        }
        if (fds[2].revents & POLLIN) {
            accept_from(tcp_fd_, "tcp");
        }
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
                close(c.fd);
                clients_.erase(owners[i]);
            }
        }
    }
}

} // namespace kotod
