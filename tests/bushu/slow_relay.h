#pragma once

// A slow conversion server, made of a fast one: a relay on a loopback TCP
// port that passes every byte on to the server's Unix socket and back, and
// holds back the server's next replies a while when told to. The radical
// tool reaches it with -D server_name().

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace bushutest {

class SlowRelay {
public:
    // server_path: the Unix socket of the real server (by default the
    // clients' socket in KUV7_ROOT, where KotodProcess listens).
    explicit SlowRelay(std::string server_path = {});
    ~SlowRelay();
    SlowRelay(const SlowRelay &) = delete;
    SlowRelay &operator=(const SlowRelay &) = delete;

    int port() const { return port_; }
    // "127.0.0.1/PORT"
    std::string server_name() const;
    // Each of the next n replies reaches the client ms late.
    void delay_replies(int n, int ms);
    // A reply is being held back now.
    bool holding() const { return holding_; }
    // Delayed replies not yet passed on, the one held back included.
    int delays_left() const;

private:
    void run();

    std::string server_path_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    int delays_ = 0;
    int delay_ms_ = 0;
    std::atomic<bool> holding_{false};
    std::thread thread_;
};

} // namespace bushutest
