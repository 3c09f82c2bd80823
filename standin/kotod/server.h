#pragma once

#include <stddef.h>

#include <list>
#include <string>

#include "common/base/handle.h"
#include "standin/kotod/session.h"

namespace kuv::standin::kotod {

struct Options {
    bool use_unix = true;
    std::string unix_path; // empty: the client's default socket path
    bool use_tcp = true;
    std::string tcp_address = "127.0.0.1";
    int tcp_port = 22273; // 0: any free port
    std::string data_dir;
    bool log = false;
};

// The listening sockets and every connection, served by one poll loop.
class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Opens the listeners; false with *error when one cannot be opened.
    bool listen(std::string *error);
    // The TCP port actually bound, or 0.
    int tcp_port() const { return bound_port_; }
    const std::string &unix_path() const { return options_.unix_path; }
    // Serves until stop_fd becomes readable.
    void run(int stop_fd);

    // How many clients are served at once: what the descriptor limit leaves
    // after the server's own descriptors. Clients beyond are refused.
    size_t max_clients() const { return max_clients_; }

    // Replies buffered for one client before its requests are no longer
    // read (until it takes them).
    static constexpr size_t kOutputLimit = size_t{1} << 20;

private:
    struct Client {
        kuv::UniqueFd fd;
        Session session;
        std::string out; // replies not yet taken by the client
    };
    void accept_from(int listen_fd, const char *kind);
    void refuse(kuv::UniqueFd fd, const char *kind);
    bool read_from(Client &c);
    bool write_to(Client &c);
    void answer(Client &c, std::string_view bytes);

    Options options_;
    ServerState state_;
    kuv::UniqueFd unix_fd_;
    kuv::UniqueFd tcp_fd_;
    // Held so that a refusal can still be accepted when the limit is hit.
    kuv::UniqueFd spare_fd_;
    int bound_port_ = 0;
    bool unix_bound_ = false;
    bool accept_paused_ = false;
    size_t max_clients_ = 1;
    std::list<Client> clients_;
    int next_id_ = 1;
};

} // namespace kuv::standin::kotod
