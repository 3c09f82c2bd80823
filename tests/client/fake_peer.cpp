/*
 * Builds big-endian wire messages and plays the server's half of a connection from a script
 * supplied by the test. A Peer already listens when its constructor returns, so a client may
 * connect before serve() starts the thread that accepts. That thread wraps each accepted
 * descriptor in a Conn, hands it to the script and closes it before taking the next one. The
 * accepted count is final only after join().
 */
#include "tests/client/fake_peer.h"

#include <poll.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "common/base/kuv_root.h"

using namespace kuv;

namespace fake {

// Most significant byte first: 0x4F01 becomes 00 00 4F 01.
Bytes &Bytes::u32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b_.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    return *this;
}

Bytes &Bytes::str(std::string_view s) {
    b_.append(s);
    b_.push_back('\0');
    return *this;
}

// Each unit goes out high byte first, and the terminator is a whole zero unit, so an empty string
// still takes two bytes.
Bytes &Bytes::wstr(std::u16string_view s) {
    for (char16_t u : s) {
        b_.push_back(static_cast<char>(u >> 8));
        b_.push_back(static_cast<char>(u & 0xFF));
    }
    b_.append(2, '\0');
    return *this;
}

Bytes &Bytes::raw(std::string_view s) {
    b_.append(s);
    return *this;
}

std::string Conn::read(size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        // Scripts never wait long: a client that sends less than expected
        // shows up as a short read, not as a hanging test.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) {
            break;
        }
        // Capped at what is still missing, so bytes of a following message stay in the socket for
        // the next call.
        ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

bool Conn::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // vanished client into an error return instead of a SIGPIPE that would end the test
        // process.
        ssize_t w = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (w <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(w));
    }
    return true;
}

bool Conn::wait_closed(int ms) {
    // The deadline is fixed once, so a client that keeps sending cannot extend it.
    auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 ||
            poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        if (::read(fd_, buf, sizeof buf) <= 0) {
            return true;
        }
    }
}

void Conn::close_now() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second call harmless: serve() closes after the script, which may have closed
        // already.
        fd_ = -1;
    }
}

Peer::Peer(Kind kind) {
    if (kind == Kind::Unix) {
        path_ = kuv_socket_path();
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
        std::string dir = path_.substr(0, path_.rfind('/'));
        std::string mk = "mkdir -p '" + dir + "'";
        if (system(mk.c_str()) != 0) {
            throw std::runtime_error("mkdir " + dir);
        }
        // A socket file left by an earlier run would make bind fail.
        unlink(path_.c_str());
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) !=
            0) {
            throw std::runtime_error("bind " + path_);
        }
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        // The port stays 0, so the kernel picks a free one and getsockname reads it back.
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        socklen_t len = sizeof sa;
        if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) !=
                0 ||
            getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&sa), &len) !=
                0) {
            throw std::runtime_error("bind tcp");
        }
        port_ = ntohs(sa.sin_port);
    }
    ::listen(listen_fd_, 16);
}

Peer::~Peer() {
    // The thread polls and accepts on listen_fd_, so it must end before the descriptor is closed.
    join();
    close(listen_fd_);
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

void Peer::serve(std::function<void(Conn &, int)> script, int connections) {
    // The script is captured by value because the thread outlives this call.
    thread_ = std::thread([this, script, connections] {
        for (int i = 0; i < connections; ++i) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                return;
            }
            int fd = accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            ++accepted_;
            Conn c(fd);
            script(c, i);
            c.close_now();
        }
    });
}

int Peer::join() {
    // False when serve() never ran or after an earlier join, so a test and the destructor may both
    // call this.
    if (thread_.joinable()) {
        thread_.join();
    }
    return accepted_;
}

std::string login_name() {
    const passwd *pw = getpwuid(getuid());
    return pw != nullptr ? std::string(pw->pw_name).substr(0, 31) : "";
}

std::string hello(const std::string &host, uint32_t code,
                  const uint32_t *display) {
    Bytes b;
    // With host "h" and login "u" this makes 4 + 4 + 2 + 2 = 12 bytes, or 16 with a display value.
    b.u32(code).u32(0x4F01).str(host).str(login_name());
    if (display != nullptr) {
        b.u32(*display);
    }
    return b.get();
}

} // namespace fake
