// Request and reply framing over the process-wide buffers: requests go out
// in 1024-byte pieces, replies are read in larger ones.

#include "client/wire.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

#include <sys/socket.h>

// Frames requests and replies as big-endian numbers and zero-terminated strings over a
// non-blocking socket, with all state held in one process-wide record. An operation first passes
// prologue(), then request_begin(), the put calls and request_flush(), and finally the get calls
// or read_result(). The put calls collect bytes and send each full piece at once; the get calls
// refill the receive buffer when it runs dry. Any failure sets the aborted flag, after which puts
// do nothing and gets yield zeros, so callers may run through a whole sequence and test aborted()
// once at the end.
int kuv_errorno = 0;

namespace kuv::client {
namespace {

using Clock = std::chrono::steady_clock;

struct WireState {
    kt_server *server = nullptr;
    bool aborted = false;
    int stall_ms = kDefaultStallMs;
    Clock::time_point deadline{}; // of the request in progress
    std::array<unsigned char, kBufferSize> out{};
    size_t out_fill = 0;
    std::array<unsigned char, kReadSize> in{};
    size_t in_pos = 0;
    // Otherwise the number of unread bytes starting at in_pos.
    ssize_t in_count = -1; // -1: the reply has not been read from yet
};

WireState state;

// Leaves the connection open, so an abort that did not come through mark_server_dead() ends with
// the next prologue().
void abort_with(int code) {
    kuv_errorno = code;
    state.aborted = true;
}

// Waits until fd is ready or the request's deadline has passed; false on
// the deadline.
bool wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    // A hang-up or socket error also counts as ready; the send or recv that follows then reports
    // it.
    return poll_until(&p, state.deadline, state.stall_ms <= 0) > 0;
}

// Both directions never block: a server that stops reading or answering
// runs into the deadline of the request instead.
bool write_all(const unsigned char *p, size_t n) {
    int fd = state.server->socket;
    while (n > 0) {
        // MSG_NOSIGNAL: a server that went away is a lost connection, not the
        // end of the process.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                wait_for(fd, POLLOUT)) {
                continue;
            }
            mark_server_dead();
            return false;
        }
        // send may take only part of the data; the rest goes out in the next round under the same
        // deadline.
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Overwrites the buffer from its start, so it may run only when no unread bytes are left. A recv
// of 0, the end of the stream, falls through to the dead mark just as an error or the deadline
// does.
bool fill_receive_buffer() {
    int fd = state.server->socket;
    for (;;) {
        ssize_t r = recv(fd, state.in.data(), state.in.size(), MSG_DONTWAIT);
        if (r > 0) {
            state.in_pos = 0;
            state.in_count = r;
            return true;
        }
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_for(fd, POLLIN)) {
            continue;
        }
        mark_server_dead();
        return false;
    }
}

void put_bytes(const unsigned char *p, size_t n) {
    if (state.aborted) {
        return;
    }
    while (n > 0) {
        size_t room = state.out.size() - state.out_fill;
        size_t take = n < room ? n : room;
        std::copy(p, p + take, state.out.data() + state.out_fill);
        state.out_fill += take;
        p += take;
        n -= take;
        // A full piece leaves at once, so a request can be longer than the buffer. With 1020 of
        // 1024 bytes filled, a 6-byte put stores 4, sends the piece and stores the remaining 2 at
        // the front.
        if (state.out_fill == state.out.size()) {
            state.out_fill = 0;
            if (!write_all(state.out.data(), state.out.size())) {
                return;
            }
        }
    }
}

} // namespace

int stall_ms() {
    return state.stall_ms;
}

int poll_until(pollfd *p, Clock::time_point until, bool unlimited) {
    for (;;) {
        int wait_ms = -1;
        if (!unlimited) {
            // Recomputed after each interrupted poll, so signals cannot stretch the deadline.
            // Rounding up matters: 0.4 ms left waits 1 ms, where rounding down would give 0 and
            // end the wait early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - Clock::now());
            wait_ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
        }
        int r = poll(p, 1, wait_ms);
        if (r >= 0 || errno != EINTR) {
            return r;
        }
    }
}

kt_server *current() {
    return state.server;
}
void set_current(kt_server *server) {
    state.server = server;
}

// Must succeed before a request starts: it selects the server and clears the abort and error of
// the previous request. A null server returns false and leaves kuv_errorno as it was.
bool prologue(kt_server *server) {
    if (server == nullptr) {
        return false;
    }
    state.server = server;
    if (server->dead) {
        kuv_errorno = KUV_ERR_DEAD;
        return false;
    }
    state.aborted = false;
    kuv_errorno = 0;
    return true;
}

bool aborted() {
    return state.aborted;
}

void mark_server_dead() {
    if (kt_server *s = state.server; s != nullptr) {
        if (s->socket >= 0) {
            shutdown(s->socket, SHUT_RDWR);
            close(s->socket);
            // The number may be reused by another descriptor after close, so a second call must
            // not find it here.
            s->socket = -1;
        }
        s->dead = -1;
    }
    // Unsent and unread bytes belong to the broken connection and must not reach the next one.
    state.out_fill = 0;
    state.in_count = -1;
    abort_with(KUV_ERR_DEAD);
}

// Once a reply makes no sense, the start of the next one cannot be found in the stream, so the
// connection is given up.
void reject_reply() {
    mark_server_dead();
}

bool request_begin(int code) {
    if (state.aborted) {
        return false;
    }
    // Bits 12 to 23 of the code hold the protocol level it needs: 0x2013 needs level 2, while 0x13
    // needs 0 and passes with any version. A refused request has sent nothing, so the connection
    // stays usable.
    int level = (code >> 12) & 0xFFF;
    if (level > (state.server->protocol_version & 0xFFF)) {
        abort_with(KUV_ERR_LEVEL);
        return false;
    }
    state.out_fill = 0;
    state.in_count = -1;
    // Set once per request; sending and reading the whole reply share it, so a trickling server
    // gains no time with each byte.
    state.deadline = Clock::now() + std::chrono::milliseconds(state.stall_ms);
    put_u32(static_cast<uint32_t>(code));
    return true;
}

bool request_begin_env(const kt_env *env, int code) {
    if (!request_begin(code)) {
        return false;
    }
    put_u32(static_cast<uint32_t>(env->env_id));
    return true;
}

void put_u8(unsigned value) {
    unsigned char b = static_cast<unsigned char>(value);
    put_bytes(&b, 1);
}

void put_u32(uint32_t value) {
    unsigned char b[4] = {
        static_cast<unsigned char>(value >> 24),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value),
    };
    put_bytes(b, 4);
}

// Null is sent like an empty string, as the terminator alone.
void put_str(const char *s) {
    if (s != nullptr) {
        for (; *s != '\0'; ++s) {
            put_u8(static_cast<unsigned char>(*s));
        }
    }
    put_u8(0);
}

void put_wstr(const kuv_wchar *s) {
    if (s != nullptr) {
        for (; *s != 0; ++s) {
            put_u8(*s >> 8);
            put_u8(*s & 0xFF);
        }
    }
    put_u8(0);
    put_u8(0);
}

int request_flush() {
    if (state.aborted || state.out_fill == 0) {
        return -1;
    }
    size_t n = state.out_fill;
    // Cleared before sending, so the buffer is empty whether or not the write succeeds.
    state.out_fill = 0;
    return write_all(state.out.data(), n) ? 0 : -1;
}

unsigned get_u8() {
    if (state.aborted || (state.in_count <= 0 && !fill_receive_buffer())) {
        return 0;
    }
    --state.in_count;
    return state.in[state.in_pos++];
}

unsigned get_u16() {
    if (state.in_count >= 2 && !state.aborted) {
        const unsigned char *p = state.in.data() + state.in_pos;
        state.in_pos += 2;
        state.in_count -= 2;
        return (unsigned{p[0]} << 8) | p[1];
    }
    // Two statements, because the operands of | have no fixed order of evaluation and the high
    // byte must be read first.
    unsigned hi = get_u8();
    return (hi << 8) | get_u8();
}

int32_t get_u32() {
    uint32_t v = 0;
    if (state.in_count >= 4 && !state.aborted) {
        const unsigned char *p = state.in.data() + state.in_pos;
        v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
            (uint32_t{p[2]} << 8) | p[3];
        state.in_pos += 4;
        state.in_count -= 4;
        return static_cast<int32_t>(v);
    }
    for (int i = 0; i < 4; ++i) {
        v = (v << 8) | get_u8();
    }
    return static_cast<int32_t>(v);
}

// With 10 bytes here and 12 values wanted, two are decoded in bulk, the third is pieced together
// by get_u32() across the refill, and bulk decoding resumes. After an abort the remaining values
// become 0.
void get_u32s(int32_t *out, size_t n) {
    while (n > 0) {
        size_t whole =
            state.aborted || state.in_count < 4 ? 0 : state.in_count / 4;
        if (whole == 0) {
            // A value across two reads, or none read yet.
            *out++ = get_u32();
            --n;
            continue;
        }
        size_t take = std::min(whole, n);
        const unsigned char *p = state.in.data() + state.in_pos;
        for (size_t i = 0; i < take; ++i, p += 4) {
            out[i] = static_cast<int32_t>((uint32_t{p[0]} << 24) |
                                          (uint32_t{p[1]} << 16) |
                                          (uint32_t{p[2]} << 8) | p[3]);
        }
        state.in_pos += 4 * take;
        state.in_count -= static_cast<ssize_t>(4 * take);
        out += take;
        n -= take;
    }
}

// Never waits or reads from the socket. The pointer holds until the next refill, and the bytes
// stay unread until skip_read() takes them, with n no larger than the size given here.
ReadAhead read_ahead() {
    if (state.aborted || state.in_count <= 0) {
        return {state.in.data(), 0};
    }
    return {state.in.data() + state.in_pos,
            static_cast<size_t>(state.in_count)};
}

void skip_read(size_t n) {
    state.in_pos += n;
    state.in_count -= static_cast<ssize_t>(n);
}

void get_str(char *buf, int capacity) {
    int i = 0;
    for (;;) {
        unsigned c = get_u8();
        if (state.aborted || c == 0) {
            break;
        }
        // Characters beyond capacity - 1 are read and dropped, so the next field starts in the
        // right place. The capacity must be at least 1 for the terminator.
        if (i < capacity - 1) {
            buf[i++] = static_cast<char>(c);
        }
    }
    buf[i] = '\0';
}

// Returns the units stored, not received: a 300-unit string with capacity 256 gives 255.
int get_wstr(kuv_wchar *buf, int capacity) {
    int i = 0;
    for (;;) {
        if (state.aborted || state.in_count < 2) {
            // A unit across two reads, or none read yet.
            unsigned c = get_u16();
            if (state.aborted || c == 0) {
                break;
            }
            if (i < capacity - 1) {
                buf[i++] = static_cast<kuv_wchar>(c);
            }
            continue;
        }
        // The units that are already here, without a call for each.
        const unsigned char *p = state.in.data() + state.in_pos;
        // Rounded down to whole units: of 7 bytes, 6 are scanned and the odd one waits for
        // get_u16() to join it with the next read.
        const unsigned char *end = p + (state.in_count & ~ssize_t{1});
        bool ended = false;
        for (; p < end; p += 2) {
            unsigned c = (unsigned{p[0]} << 8) | p[1];
            if (c == 0) {
                p += 2;
                ended = true;
                break;
            }
            if (i < capacity - 1) {
                buf[i++] = static_cast<kuv_wchar>(c);
            }
        }
        size_t used = static_cast<size_t>(p - (state.in.data() + state.in_pos));
        state.in_pos += used;
        state.in_count -= static_cast<ssize_t>(used);
        if (ended) {
            break;
        }
    }
    buf[i] = 0;
    return i;
}

int read_result() {
    int32_t r = get_u32();
    if (state.aborted) {
        return -1;
    }
    // A -1 is followed by the server's error number, which must be read to keep the stream in
    // step. If that read aborts, the abort's own code stays in kuv_errorno.
    if (r == -1) {
        int32_t code = get_u32();
        if (!state.aborted) {
            kuv_errorno = code;
        }
    }
    return r;
}

} // namespace kuv::client

void kt_set_stall_timeout(int milliseconds) {
    // A request already begun keeps its deadline, but a value of 0 or less lifts it from the next
    // wait on.
    kuv::client::state.stall_ms = milliseconds;
}
