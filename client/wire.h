#pragma once

// Framing and connection pieces of the conversion-server client, shared by
// its sources and open to the tests and fuzzers. Programs use kuvclient.h.

#include <poll.h>
#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

#include "client/kuvclient.h"

namespace kuv::client {

// Requests go out in pieces of this size.
constexpr size_t kBufferSize = 1024;
// Replies are read in pieces of up to this size: a long candidate list then
// takes a few reads instead of one per KiB. The bytes consumed are the same.
constexpr size_t kReadSize = 64 * 1024;
// Most memory one reply may make the client allocate; a reply that would need
// more is taken as a broken peer.
constexpr int64_t kReplyLimit = int64_t{16} << 20;
constexpr int kMaxRedirects = 8;
constexpr int kProtocolVersion = 0x4F01;
constexpr int kDefaultPort = 22273;
constexpr int kDefaultStallMs = 30000;

// The stall deadline set by kt_set_stall_timeout, in milliseconds.
int stall_ms();

// poll() for one descriptor until `until` (or without limit when unlimited);
// a signal does not restart the wait. poll's result.
int poll_until(pollfd *p, std::chrono::steady_clock::time_point until,
               bool unlimited);

// The current server; every operation makes its own one current first.
kt_server *current();
void set_current(kt_server *server);

// Operation prologue: makes server current, fails with 70 when it is dead,
// else clears kuv_errorno and the abort state. false: do not send anything.
bool prologue(kt_server *server);

// Once an operation aborts (lost connection, refused command, hostile reply)
// every later framing call of it does nothing and reads give 0, so the
// operation only has to look at aborted() before it trusts a value.
bool aborted();
// The connection broke: dead flag, error 70, socket closed, abort.
void mark_server_dead();
// The peer sent something no server would (a count beyond every limit):
// handled as a broken connection.
void reject_reply();

bool request_begin(int code);
bool request_begin_env(const kt_env *env, int code);
void put_u8(unsigned value);
void put_u32(uint32_t value);
void put_str(const char *s);
void put_wstr(const kuv_wchar *s);
int request_flush();

unsigned get_u8();
unsigned get_u16();
int32_t get_u32();
// n 32-bit values in a row, as n get_u32 would read them.
void get_u32s(int32_t *out, size_t n);
// The bytes of the reply read from the socket and not yet taken by the
// reading steps (none once the operation aborted), for decoding in bulk;
// skip_read(n) then takes the first n of them.
struct ReadAhead {
    const unsigned char *data;
    size_t size;
};
ReadAhead read_ahead();
void skip_read(size_t n);
inline int32_t be32_at(const unsigned char *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) |
                                (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                                p[3]);
}
// Reads one NUL-terminated string; a longer one is cut to capacity - 1 bytes
// and its rest read and dropped.
void get_str(char *buf, int capacity);
// The same for 16-bit units and a 0 unit; the number of units stored.
int get_wstr(kuv_wchar *buf, int capacity);

// One 32-bit result; -1 is followed by the server's error code, which goes to
// kuv_errorno. -1 also when the operation aborted.
int read_result();

// "host[/port][:offset]" -> host and port (service "kuv7" or 22273 when no
// explicit port is given). false when the port is not one of 1 to 65535.
bool parse_server_spec(const char *spec, std::string *host, int *port);
// Port of a TCP service in host order from a cache filled on first use; -1
// when the system does not know the service.
int service_port(const char *name);

// Connected sockets, or -1. time_out in seconds, 0 or less: the stall
// deadline bounds the connect.
int connect_local_socket(int time_out = 0);
int connect_tcp(const char *spec, int time_out);
int connect_ipv4(uint32_t addr_host_order, int port, int time_out);

// Record around an already connected socket (protocol version set), without
// handshake; for tests and fuzzers that play the server on a socket pair.
kt_server *adopt_socket(int fd);

// Handshake on the current server: the server's result (-1, 1 = redirect
// data follows, else accepted).
int server_hello(const char *host, const char *user);
int server_hello_with_display(const char *host, const char *user,
                              uint32_t display_addr);
// Fills the current server's extension list; -1 when it could not.
int fetch_extension_list();

struct Redirect {
    int addr_len = 0;
    unsigned char addr[32] = {};
    int port = 0;
};
// Reads the redirect data that follows a handshake result of 1.
bool read_redirect(Redirect *out);

} // namespace kuv::client
