// The server operations the radical tool uses.

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "client/wire.h"

using namespace kuv::client;

namespace {

// A string of a conversion reply is read into this many units at most.
constexpr int kClauseStringUnits = 256;

// A null env fails here, before its server is read; prologue does the remaining checks.
bool env_prologue(kt_env *env) {
    return env != nullptr && prologue(env->server);
}

// Makes buf hold at least need bytes; a buffer that is large enough is kept as
// it is.
bool grow(kt_result_buf *buf, size_t need) {
    if (static_cast<size_t>(buf->size) >= need) {
        return true;
    }
    // The old contents are freed, not copied, so clause and string pointers from an earlier
    // conversion dangle once the buffer grows.
    free(buf->data);
    buf->data = static_cast<char *>(calloc(need, 1));
    // A failed allocation leaves size 0 with null data, so a later call can simply try again.
    buf->size = buf->data != nullptr ? static_cast<int>(need) : 0;
    return buf->data != nullptr;
}

// Reads a reply straight from the bytes already received, without a call
// per field; a field that is not all here yet (it spans two reads) goes
// through the framing calls, after sync().
class Ahead {
public:
    Ahead() : ahead_(read_ahead()) {}
    ~Ahead() { sync(); }
    Ahead(const Ahead &) = delete;
    Ahead &operator=(const Ahead &) = delete;

    // Hands what was taken back to the framing, before a framing call.
    void sync() {
        skip_read(used_);
        used_ = 0;
        ahead_ = {nullptr, 0};
    }
    // After a framing call: what is here now.
    void refill() {
        sync();
        ahead_ = read_ahead();
    }

    // The next n bytes when they are all here, else null (nothing taken).
    const unsigned char *take(size_t n) {
        if (ahead_.size - used_ < n) {
            return nullptr;
        }
        const unsigned char *p = ahead_.data + used_;
        used_ += n;
        return p;
    }
    // A wide string into dst when its terminator is here and it needs no
    // cut to capacity - 1 units: its length; else -1 (nothing taken, dst
    // may have been written to).
    int take_wstr(kuv_wchar *dst, int capacity) {
        const unsigned char *p = ahead_.data + used_;
        size_t avail = (ahead_.size - used_) / 2;
        size_t limit = std::min(avail, static_cast<size_t>(capacity));
        for (size_t k = 0; k < limit; ++k, p += 2) {
            auto u = static_cast<kuv_wchar>((p[0] << 8) | p[1]);
            dst[k] = u;
            if (u == 0) {
                used_ += 2 * (k + 1);
                return static_cast<int>(k);
            }
        }
        return -1;
    }

private:
    ReadAhead ahead_;
    size_t used_ = 0;
};

// Entry from its twelve integers in the order received (received(0) is r1).
template <class Received>
void store_clause(kt_clause &c, Received received) {
    c.r1 = received(0);
    c.r2 = received(1);
    c.r3 = received(2);
    c.r4 = received(3);
    c.r5 = received(4);
    c.r6 = received(5);
    c.r7 = received(6);
    c.r8 = received(7);
    c.r9 = received(8);
    c.r10 = received(9);
    c.r11 = received(10);
    c.r12 = received(11);
}

} // namespace

kt_result_buf::~kt_result_buf() {
    free(data);
}

// Builds the client record around the id the server returns. A unique_ptr holds it until the end,
// so each failing return frees it; on success the caller owns it and releases it with kt_env_free.
kt_env *kt_connect_lang(kt_server *server, const char *env_name,
                        const char *lang) {
    set_current(server);
    std::unique_ptr<kt_env> env(new (std::nothrow) kt_env);
    // Tested before the request goes out, so lack of memory cannot leave an environment open on
    // the server without a record here.
    if (env == nullptr) {
        kuv_errorno = KUV_ERR_NOMEM;
        return nullptr;
    }
    if (!prologue(server)) {
        return nullptr;
    }
    request_begin(5);
    put_str(env_name);
    request_flush();
    int id = read_result();
    if (id == -1) {
        return nullptr;
    }
    env->env_id = id;
    // Borrowed, not owned: the server record must outlive the use of this environment.
    env->server = server;
    if (lang != nullptr) {
        // Copies at most 15 bytes; lang starts zeroed, so the sixteenth stays the terminator.
        strncpy(env->lang, lang, sizeof env->lang - 1);
    }
    const int defaults[8] = {1, 1, 1, 1, 1, 50, 1, 1};
    memcpy(env->settings, defaults, sizeof defaults);
    return env.release();
}

void kt_env_free(kt_env *env) {
    delete env;
}

int kt_env_exist(kt_server *server, const char *env_name) {
    if (!prologue(server)) {
        return -1;
    }
    request_begin(7);
    put_str(env_name);
    request_flush();
    // The bare integer is the answer: unlike read_result, this reads no error number after a -1.
    int32_t r = get_u32();
    return aborted() ? -1 : r;
}

int kt_file_read(kt_env *env, const char *file_name) {
    if (!env_prologue(env)) {
        return -1;
    }
    // The put and flush results need no test: a failure sets the abort flag, later calls do
    // nothing, and read_result returns -1.
    request_begin_env(env, 0x61);
    put_str(file_name);
    request_flush();
    return read_result();
}

int kt_fuzokugo_set(kt_env *env, int file_id) {
    if (!env_prologue(env)) {
        return -1;
    }
    request_begin_env(env, 0x29);
    put_u32(static_cast<uint32_t>(file_id));
    request_flush();
    return read_result();
}

int kt_dic_add(kt_env *env, int dic_id, int freq_id, int p4, int p5, int p6,
               int p7, const char *s8, const char *s9) {
    if (!env_prologue(env)) {
        return -1;
    }
    request_begin_env(env, 0x21);
    put_u32(static_cast<uint32_t>(dic_id));
    put_u32(static_cast<uint32_t>(freq_id));
    put_u32(static_cast<uint32_t>(p5));
    put_u32(static_cast<uint32_t>(p6));
    put_u32(static_cast<uint32_t>(p7));
    put_str(s8);
    put_str(s9);
    put_u32(static_cast<uint32_t>(p4)); // the server takes this one last
    request_flush();
    return read_result();
}

int kt_hinsi_number(kt_server *server, const kuv_wchar *name) {
    if (!prologue(server)) {
        return -1;
    }
    request_begin(0x74);
    put_wstr(name);
    request_flush();
    return read_result();
}

int kt_kanzen_sho(kt_env *env, const kuv_wchar *reading, int q3,
                  const kuv_wchar *q4, int q5, int q6, kt_result_buf *buf) {
    if (buf == nullptr || !env_prologue(env)) {
        return -1;
    }
    request_begin_env(env, 0x13);
    put_wstr(reading);
    put_u32(static_cast<uint32_t>(q3));
    put_wstr(q4);
    put_u32(static_cast<uint32_t>(q5));
    put_u32(static_cast<uint32_t>(q6));
    request_flush();

    int32_t n = read_result();
    if (n == -1) {
        return -1;
    }
    int32_t units = get_u32();
    if (aborted()) {
        return -1;
    }
    // Both counts size memory: check them before anything is allocated.
    int64_t need = int64_t{n} * int64_t{sizeof(kt_clause)} + 2 * int64_t{units};
    if (n < 0 || units < 0 || need > kReplyLimit) {
        reject_reply();
        return -1;
    }
    if (!grow(buf, static_cast<size_t>(need))) {
        // The rest of the reply cannot be read into anything; the stream would
        // be out of step.
        mark_server_dead();
        kuv_errorno = KUV_ERR_NOMEM;
        return -1;
    }
    kt_clause *clauses = buf->clauses();
    Ahead ahead;
    for (int32_t i = 0; i < n && !aborted(); ++i) {
        if (const unsigned char *p = ahead.take(48)) {
            store_clause(clauses[i], [p](int k) { return be32_at(p + 4 * k); });
        } else {
            int32_t r[12];
            ahead.sync();
            get_u32s(r, 12);
            ahead.refill();
            store_clause(clauses[i], [&r](int k) { return r[k]; });
        }
    }

    char *area = buf->data + int64_t{n} * int64_t{sizeof(kt_clause)};
    int64_t room = 2 * int64_t{units};
    bool storing = true;
    kuv_wchar text[kClauseStringUnits];
    for (int32_t i = 0; i < n && !aborted(); ++i) {
        kuv_wchar **slots[3] = {&clauses[i].str1, &clauses[i].str2,
                                &clauses[i].str3};
        for (kuv_wchar **slot : slots) {
            if (storing && room >= 2 * kClauseStringUnits) {
                // Room for the longest string there can be: read it in place.
                auto *dst = reinterpret_cast<kuv_wchar *>(area);
                int len = ahead.take_wstr(dst, kClauseStringUnits);
                if (len < 0) {
                    ahead.sync();
                    len = get_wstr(dst, kClauseStringUnits);
                    ahead.refill();
                }
                int64_t bytes = 2 * (int64_t{len} + 1);
                *slot = dst;
                area += bytes;
                room -= bytes;
                continue;
            }
            ahead.sync();
            int64_t bytes =
                2 * (int64_t{get_wstr(text, kClauseStringUnits)} + 1);
            ahead.refill();
            // Once one string does not fit, later ones are read but not kept,
            // so the stream stays in step.
            if (storing && bytes <= room) {
                memcpy(area, text, static_cast<size_t>(bytes));
                *slot = reinterpret_cast<kuv_wchar *>(area);
                area += bytes;
                room -= bytes;
            } else {
                storing = false;
                *slot = nullptr;
            }
        }
    }
    ahead.sync();
    return aborted() ? -1 : n;
}
