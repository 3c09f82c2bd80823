#pragma once

// A scripted conversion server for the client's tests: it listens on the
// (relocated) Unix socket or on a loopback TCP port and runs a script against
// each connection it accepts, in a thread of its own.

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "common/base/kuv_code.h"

namespace fake {

// Builds wire bytes.
class Bytes {
public:
    Bytes &u32(uint32_t v);
    Bytes &str(std::string_view s);
    Bytes &wstr(std::u16string_view s);
    Bytes &raw(std::string_view s);
    const std::string &get() const { return b_; }
    operator const std::string &() const { return b_; }
    operator std::string_view() const { return b_; }

private:
    std::string b_;
};

// One accepted connection, seen from the server's side.
class Conn {
public:
    explicit Conn(int fd) : fd_(fd) {}
    // Exactly n bytes, or fewer when the client closed first.
    std::string read(size_t n);
    // false once the client is gone.
    bool send(std::string_view bytes);
    // Drops what the client sends until it closes (true) or ms pass (false).
    bool wait_closed(int ms);
    void close_now();
    int fd() const { return fd_; }

private:
    int fd_;
};

class Peer {
public:
    enum class Kind { Unix, Tcp };
    // The Unix kind listens on kuv_socket_path(), so KUV7_ROOT must be set.
    explicit Peer(Kind kind);
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    int port() const { return port_; }
    // Runs script on each of the next `connections` connections in turn.
    void serve(std::function<void(Conn &, int index)> script,
               int connections = 1);
    // Waits for the script to finish; the number of connections accepted.
    int join();

private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::string path_;
    std::thread thread_;
    std::atomic<int> accepted_{0};
};

// The handshake a client sends as a byte string.
std::string hello(const std::string &host, uint32_t code = 1,
                  const uint32_t *display = nullptr);
std::string login_name();

} // namespace fake
