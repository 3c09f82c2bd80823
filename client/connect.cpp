// Opening and closing connections: sockets, the handshake, redirects and the
// extension list, plus the error text.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "client/wire.h"
#include "common/base/handle.h"
#include "common/base/kuv_root.h"
#include "common/base/msgcat.h"

namespace {

kuv::MsgCatalogue *kuv_msg_cat = nullptr;

struct ServicePort {
    std::string name;
    int port;
    ServicePort *next;
};
ServicePort *service_cache = nullptr; // newest first, lives with the process

// Copies at most max characters and terminates.
void copy_cut(char *dst, const char *src, size_t max) {
    // dst must have room for max + 1 bytes; the 256-byte buffers here are passed with 255. A null
    // src gives an empty string.
    size_t n = src != nullptr ? strnlen(src, max) : 0;
    if (n > 0) {
        memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

std::string local_host_name() {
    char buf[256] = {};
    // One byte is held back in a zeroed buffer because gethostname need not terminate a name it
    // has cut. A failure yields an empty name.
    if (gethostname(buf, sizeof buf - 1) != 0) {
        buf[0] = '\0';
    }
    return buf;
}

// Looks the name up by user id, not in the environment, and cuts it to 31 bytes. A user without a
// password entry gives an empty name.
std::string login_name() {
    const passwd *pw = getpwuid(getuid());
    if (pw == nullptr || pw->pw_name == nullptr) {
        return {};
    }
    return std::string(pw->pw_name).substr(0, 31);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// First IPv4 address of a name, host order; false when it does not resolve.
bool resolve_ipv4(const std::string &host, uint32_t *addr) {
    addrinfo hints{};
    // Only IPv4 is asked for, since the address is handed on as one 32-bit number.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 ||
        res == nullptr) {
        return false;
    }
    *addr =
        ntohl(reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return true;
}

bool set_blocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    // Only the one flag is changed; the descriptor's other flags are written back as they were
    // read.
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(fd, F_SETFL, flags) == 0;
}

// How long a connect may take: the caller's time-out, else the stall
// deadline; -1 for no limit.
int connect_wait_ms(int time_out) {
    if (time_out > 0) {
        return time_out > INT_MAX / 1000 ? INT_MAX : time_out * 1000;
    }
    return kuv::client::stall_ms() > 0 ? kuv::client::stall_ms() : -1;
}

// TCP connect() bounded by poll instead of an alarm signal, so no signal
// disposition of the program is touched.
bool connect_with_timeout(int fd, const sockaddr *sa, socklen_t len,
                          int time_out) {
    if (!set_blocking(fd, false)) {
        return false;
    }
    if (connect(fd, sa, len) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const int wait_ms = connect_wait_ms(time_out);
        if (kuv::client::poll_until(&p,
                                    std::chrono::steady_clock::now() +
                                        std::chrono::milliseconds(wait_ms),
                                    wait_ms < 0) <= 0) {
            return false;
        }
        int err = 0;
        socklen_t err_len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) != 0 ||
            err != 0) {
            return false;
        }
    }
    return set_blocking(fd, true);
}

void free_extensions(kt_extension *list) {
    if (list == nullptr) {
        return;
    }
    // The list ends at the first entry with a null name. A list filled only in part can be freed
    // as well, because fetch_extension_list starts from zeroed memory.
    for (kt_extension *e = list; e->name != nullptr; ++e) {
        free(e->name);
    }
    free(list);
}

int open_connection(const char *server, int time_out, std::string *host) {
    if (server == nullptr || server[0] == '\0' || strcmp(server, "unix") == 0) {
        *host = "unix";
        return kuv::client::connect_local_socket(time_out);
    }
    *host = local_host_name();
    return kuv::client::connect_tcp(server, time_out);
}

// Closes a server whose handshake failed (which also leaves no server
// current); kuv_errorno keeps the handshake's error.
void close_keeping_error(kt_server *s) {
    // kt_close makes a request of its own and sets the error number for a dead connection, which
    // would hide why the handshake failed.
    int code = kuv_errorno;
    kt_close(s);
    kuv_errorno = code;
}

std::unique_ptr<kt_server> new_server() {
    // The non-throwing new turns a lack of memory into a null result with an error number, as
    // callers of this C-style interface expect.
    std::unique_ptr<kt_server> s(new (std::nothrow) kt_server);
    if (s == nullptr) {
        kuv_errorno = KUV_ERR_NOMEM;
    }
    return s;
}

// Last step of an open: the extension list. A server that refuses it still
// serves (the list stays empty); one that breaks the connection meanwhile
// gives no server at all, with 70.
kt_server *with_extensions(std::unique_ptr<kt_server> s) {
    kuv::client::set_current(s.get());
    kuv::client::fetch_extension_list();
    if (s->dead) {
        kuv_errorno = KUV_ERR_DEAD;
        return nullptr;
    }
    return s.release();
}

// The goodbye to a server that sent us on: the request goes out but its
// answer is not awaited, so a chain of redirects costs no stall deadline per
// hop. Frees the record.
void leave_without_answer(kt_server *s) {
    std::unique_ptr<kt_server> record(s);
    if (s->dead || !kuv::client::prologue(s)) {
        return;
    }
    kuv::client::request_begin(3);
    kuv::client::request_flush();
}

kt_server *follow_redirect(kt_server *old, const std::string &user,
                           const std::string &host, int time_out) {
    for (int hops = 1;; ++hops) {
        kuv::client::Redirect r;
        bool read_ok = kuv::client::read_redirect(&r);
        leave_without_answer(old);
        if (r.addr_len < 0 || r.addr_len > 32) {
            kuv_errorno = KUV_ERR_REDIRECT_ADDR;
            return nullptr;
        }
        if (!read_ok) {
            kuv_errorno = KUV_ERR_DEAD;
            return nullptr;
        }
        // Only the 4-byte IPv4 form can be connected to; a server that keeps
        // sending us on is stopped after a few hops.
        if (r.addr_len != 4 || hops > kuv::client::kMaxRedirects) {
            kuv_errorno = KUV_ERR_REDIRECT;
            return nullptr;
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        memcpy(&sa.sin_addr, r.addr, 4);
        char canon[NI_MAXHOST] = {};
        if (getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, canon,
                        sizeof canon, nullptr, 0, NI_NAMEREQD) != 0) {
            kuv_errorno = KUV_ERR_REDIRECT;
            return nullptr;
        }
        std::unique_ptr<kt_server> s = new_server();
        if (s == nullptr) {
            return nullptr;
        }
        copy_cut(s->host_name, canon, 255);
        s->socket = kuv::client::connect_ipv4(ntohl(sa.sin_addr.s_addr), r.port,
                                              time_out);
        if (s->socket < 0) {
            kuv_errorno = KUV_ERR_REDIRECT;
            return nullptr;
        }
        s->protocol_version = kuv::client::kProtocolVersion;
        kuv::client::set_current(s.get());
        int result = kuv::client::server_hello(host.c_str(), user.c_str());
        if (result == -1) {
            close_keeping_error(s.release());
            return nullptr;
        }
        if (result != 1) {
            return with_extensions(std::move(s));
        }
        old = s.release();
    }
}

kt_server *open_body(const char *server, const char *display, bool with_display,
                     int time_out) {
    if (kuv_msg_cat == nullptr) {
        kuv_msg_cat = kuv::msg_open("libkuv.msg");
        if (kuv_msg_cat == nullptr) {
            fputs("libkuv: Can't open message file for libkuv.a\n", stderr);
        }
    }
    std::unique_ptr<kt_server> s = new_server();
    if (s == nullptr) {
        return nullptr;
    }
    kuv::client::set_current(s.get());
    copy_cut(s->host_name, server, 255);
    std::string user = login_name();
    std::string host;
    s->socket = open_connection(server, time_out, &host);
    if (s->socket < 0) {
        kuv_errorno = KUV_ERR_CONNECT;
        return nullptr;
    }
    s->protocol_version = kuv::client::kProtocolVersion;
    int result =
        with_display
            ? kuv::client::server_hello_with_display(
                  host.c_str(), user.c_str(), dispname_to_ipaddr(display))
            : kuv::client::server_hello(host.c_str(), user.c_str());
    if (result == -1) {
        close_keeping_error(s.release());
        return nullptr;
    }
    if (result == 1) {
        return follow_redirect(s.release(), user, host, time_out);
    }
    return with_extensions(std::move(s));
}

} // namespace

kt_server::~kt_server() {
    if (socket >= 0) {
        close(socket);
    }
    free_extensions(extensions);
    if (kuv::client::current() == this) {
        kuv::client::set_current(nullptr);
    }
}

namespace kuv::client {

// Reads "host/port:offset", with both numbers optional. "foo/3000:2" gives host foo and port 3002;
// "foo:2" gives the standard port plus 2. The port has to come before the colon, since everything
// after the colon is read as the offset.
bool parse_server_spec(const char *spec, std::string *host, int *port) {
    char buf[256];
    copy_cut(buf, spec, 255);
    int64_t offset = 0;
    int64_t explicit_port = 0;
    if (char *colon = strchr(buf, ':')) {
        *colon = '\0';
        offset = strtoll(colon + 1, nullptr, 10); // saturates, never wraps
    }
    if (char *slash = strchr(buf, '/')) {
        *slash = '\0';
        explicit_port = strtoll(slash + 1, nullptr, 10);
    }
    *host = buf;
    int64_t base = explicit_port;
    // A missing, zero or negative port counts as not given. The system's entry for the service
    // comes first, then the built-in default.
    if (explicit_port < 1) {
        int service = service_port("kuv7");
        base = service >= 0 ? service : kDefaultPort;
    }
    // Both parts are checked before they are added, so nothing overflows.
    if (offset < -0xFFFF || offset > 0xFFFF || base > 0xFFFF ||
        base + offset < 1 || base + offset > 0xFFFF) {
        return false;
    }
    *port = static_cast<int>(base + offset);
    return true;
}

// Keeps each port it finds, so the services database is asked once per known name. A failed lookup
// is not kept and is repeated on the next call.
int service_port(const char *name) {
    for (ServicePort *e = service_cache; e != nullptr; e = e->next) {
        if (e->name == name) {
            return e->port;
        }
    }
    const servent *se = getservbyname(name, "tcp");
    if (se == nullptr) {
        return -1;
    }
    int port = ntohs(static_cast<uint16_t>(se->s_port));
    service_cache = new ServicePort{name, port, service_cache};
    return port;
}

int connect_local_socket(int time_out) {
    std::string path = kuv_socket_path();
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // A path that does not fit is refused rather than cut to another one.
    if (path.size() >= sizeof sa.sun_path) {
        return -1;
    }
    // The extra byte copies the terminator; the size check above has left room for it.
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    kuv::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return -1;
    }
    // A Unix connect to a full backlog cannot be polled (a non-blocking one
    // fails at once); the send time-out bounds how long it waits instead.
    const int wait_ms = connect_wait_ms(time_out);
    if (wait_ms >= 0) {
        // 2500 ms becomes 2 seconds and 500000 microseconds.
        timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
        // For this option a zero time means no limit at all, so the shortest wait is set to one
        // millisecond.
        if (tv.tv_sec == 0 && tv.tv_usec == 0) {
            tv.tv_usec = 1000;
        }
        if (setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) !=
            0) {
            return -1;
        }
    }
    while (connect(fd.get(), reinterpret_cast<sockaddr *>(&sa), sizeof sa) !=
           0) {
        // Only an interruption is tried again. A wait that runs into the send time-out fails with
        // another error and ends here.
        if (errno != EINTR) {
            return -1;
        }
    }
    // Writes never block (they carry their own deadline); drop the limit.
    timeval none{};
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    // Gives the descriptor to the caller; on the returns before this, its holder closes it.
    return fd.release();
}

int connect_ipv4(uint32_t addr_host_order, int port, int time_out) {
    // Checked before the cast to 16 bits, which would turn 65616 into port 80.
    if (port < 0 || port > 0xFFFF) {
        return -1;
    }
    kuv::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(addr_host_order);
    if (!connect_with_timeout(fd.get(), reinterpret_cast<sockaddr *>(&sa),
                              sizeof sa, time_out)) {
        return -1;
    }
    // Requests are small and answered at once; do not let them wait.
    int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd.release();
}

int connect_tcp(const char *spec, int time_out) {
    std::string host;
    int port = 0;
    if (!parse_server_spec(spec, &host, &port)) {
        return -1;
    }
    uint32_t addr = 0;
    // A leading digit marks a dotted address, which is converted without a lookup; other hosts are
    // resolved by name. Both ways end in host order, as connect_ipv4 expects.
    if (!host.empty() && is_digit(host[0])) {
        addr = ntohl(inet_addr(host.c_str()));
    } else if (!resolve_ipv4(host, &addr)) {
        return -1;
    }
    return connect_ipv4(addr, port, time_out);
}

// Wraps a descriptor that is already connected, without a handshake and without making the record
// current. The record then owns it; if null is returned, the descriptor still belongs to the
// caller.
kt_server *adopt_socket(int fd) {
    std::unique_ptr<kt_server> s = new_server();
    if (s != nullptr) {
        s->socket = fd;
        s->protocol_version = kProtocolVersion;
    }
    return s.release();
}

namespace {

// Both forms of the handshake send the version, host and user in this order; the display address
// follows only with the code that announces it. The result is -1 for a failure and 1 when a
// redirect follows.
int hello(int code, const char *host, const char *user, bool with_display,
          uint32_t display_addr) {
    if (!prologue(current())) {
        return -1;
    }
    request_begin(code);
    put_u32(kProtocolVersion);
    put_str(host);
    put_str(user);
    if (with_display) {
        put_u32(display_addr);
    }
    // The request has to be sent before the result is read, or both sides would wait for each
    // other.
    request_flush();
    return read_result();
}

} // namespace

int server_hello(const char *host, const char *user) {
    return hello(1, host, user, false, 0);
}

int server_hello_with_display(const char *host, const char *user,
                              uint32_t display_addr) {
    return hello(0xF00091, host, user, true, display_addr);
}

bool read_redirect(Redirect *out) {
    int32_t n = get_u32();
    // Checked before n is used, because a value read from a broken connection means nothing.
    if (aborted()) {
        return false;
    }
    out->addr_len = n;
    if (n >= 0 && n <= 32) {
        for (int i = 0; i < n; ++i) {
            out->addr[i] = static_cast<unsigned char>(get_u8());
        }
    } else if (n > 0 && n <= 0xFFFF) {
        // An address too long to store is still read to its end, so that the port is found in its
        // place. The call may then succeed, and follow_redirect refuses the length.
        for (int i = 0; i < n; ++i) {
            get_u8();
        }
    } else {
        // Nothing sane follows a length like this; do not read on.
        reject_reply();
        return false;
    }
    uint32_t v = static_cast<uint32_t>(get_u32());
    // The server sends the port as it stands in its socket address, so the
    // two low bytes of the value come in swapped.
    out->port = static_cast<int>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
    return !aborted();
}

// Works on the current server and returns 0 or -1. The former list is replaced only when the new
// one has been read completely.
int fetch_extension_list() {
    kt_server *s = current();
    if (!prologue(s)) {
        return -1;
    }
    request_begin(0xF00001);
    request_flush();
    int32_t n = read_result();
    if (n == -1) {
        return -1; // the server's refusal; its code is in kuv_errorno
    }
    // Any other negative number is not a count, so the reply cannot be read further.
    if (n < 0) {
        reject_reply();
        return -1;
    }
    constexpr int64_t kPerEntry = sizeof(kt_extension) + 512;
    // Limits what a reply can make us allocate, counting each entry with a name of full length.
    // The sum is done in 64 bits, so a count of 2147483647 plus 1 does not overflow.
    if ((static_cast<int64_t>(n) + 1) * kPerEntry > kReplyLimit) {
        reject_reply();
        return -1;
    }
    auto *list = static_cast<kt_extension *>(
        calloc(static_cast<size_t>(n) + 1, sizeof(kt_extension)));
    bool stored = list != nullptr;
    char name[512];
    for (int32_t i = 0; i < n && !aborted(); ++i) {
        int id = get_u32();
        get_str(name, sizeof name);
        // Without memory the remaining entries are still read and dropped, so that the next reply
        // starts at the right place in the stream.
        if (!stored) {
            continue;
        }
        char *copy = strdup(name);
        if (copy == nullptr) {
            free_extensions(list);
            list = nullptr;
            stored = false;
            continue;
        }
        list[i] = {id, copy};
    }
    if (aborted() || !stored) {
        free_extensions(list);
        return -1;
    }
    free_extensions(s->extensions);
    s->extensions = list;
    return 0;
}

} // namespace kuv::client

kt_server *kt_open_lang(const char *server, const char *lang, int time_out) {
    (void)lang; // the language names the environment, not the connection
    return open_body(server, nullptr, false, time_out);
}

kt_server *kt_open_lang_with_display(const char *server, const char *lang,
                                     const char *display, int time_out) {
    (void)lang;
    return open_body(server, display, true, time_out);
}

int kt_close(kt_server *server) {
    if (server == nullptr) {
        return -1;
    }
    std::unique_ptr<kt_server> record(server);
    kuv::client::set_current(server);
    if (server->dead) {
        kuv_errorno = KUV_ERR_DEAD;
        return -1;
    }
    if (!kuv::client::prologue(server)) {
        return -1;
    }
    kuv::client::request_begin(3);
    kuv::client::request_flush();
    int result = kuv::client::read_result();
    return result;
}

// Despite its name, 0 means that the connection still stands and a nonzero value that it is
// broken; -1 means there is no environment or server.
int kt_isconnect(kt_env *env) {
    if (env == nullptr || env->server == nullptr) {
        return -1;
    }
    return env->server->dead;
}

int kt_check_idle(kt_server *server) {
    if (server == nullptr) {
        return -1;
    }
    if (server->dead) {
        return server->dead;
    }
    // No request is in progress, so anything readable is the end.
    pollfd p{server->socket, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r != 0) {
        kuv::client::set_current(server);
        kuv::client::mark_server_dead();
    }
    return server->dead;
}

const char *kt_get_lang(kt_env *env) {
    return env != nullptr ? env->lang : nullptr;
}

void kt_flush() {}

// ":0" and "unix:0" stand for this machine, "pc1:0.0" for the host pc1. The result is in host
// order, and 0 means no display or a name that does not resolve.
uint32_t dispname_to_ipaddr(const char *display) {
    if (display == nullptr || display[0] == '\0') {
        return 0;
    }
    char buf[256];
    copy_cut(buf, display, 255);
    std::string host;
    if (buf[0] == ':' || strncmp(buf, "unix:", 5) == 0) {
        host = local_host_name();
        if (host.empty()) {
            // Without a host name the loopback address stands in, so host is never empty at the
            // digit test below.
            host = "127.0.0.1";
        }
    } else {
        char *colon = strchr(buf, ':');
        if (colon != nullptr) {
            *colon = '\0';
        }
        host = buf;
    }
    if (is_digit(host[0])) {
        return ntohl(inet_addr(host.c_str()));
    }
    uint32_t addr = 0;
    return resolve_ipv4(host, &addr) ? addr : 0;
}

const char *kuv_perror() {
    static char fallback[256];
    snprintf(fallback, sizeof fallback, "%d:BAD ERRORNO!!! ", kuv_errorno);
    return kuv::msg_get(kuv_msg_cat, kuv_errorno, fallback);
}
