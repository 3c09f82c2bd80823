// The server operations the radical tool uses.

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "client/wire.h"
#include "common/base/kuv_str.h"

using namespace kuv::client;

namespace {

// A string of a conversion reply is read into this many units at most.
constexpr int kClauseStringUnits = 256;

bool env_prologue(kt_env *env) {
    return env != nullptr && prologue(env->server);
}

// Makes buf hold at least need bytes; a buffer that is large enough is kept as
// it is.
bool grow(kt_result_buf *buf, size_t need) {
    if (static_cast<size_t>(buf->size) >= need) {
        return true;
    }
    free(buf->data);
    buf->data = static_cast<char *>(calloc(need, 1));
    buf->size = buf->data != nullptr ? static_cast<int>(need) : 0;
    return buf->data != nullptr;
}

} // namespace

kt_result_buf::~kt_result_buf() {
    free(data);
}

kt_env *kt_connect_lang(kt_server *server, const char *env_name,
                        const char *lang) {
    set_current(server);
    std::unique_ptr<kt_env> env(new (std::nothrow) kt_env);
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
    env->server = server;
    if (lang != nullptr) {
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
    int32_t r = get_u32();
    return aborted() ? -1 : r;
}

int kt_file_read(kt_env *env, const char *file_name) {
    if (!env_prologue(env)) {
        return -1;
    }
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
    for (int32_t i = 0; i < n && !aborted(); ++i) {
        int32_t r[12];
        for (int32_t &v : r) {
            v = get_u32();
        }
        kt_clause &c = clauses[i];
        c.r1 = r[0];
        c.r2 = r[1];
        c.r3 = r[2];
        c.r4 = r[3];
        c.r5 = r[4];
        c.r6 = r[5];
        c.r7 = r[6];
        c.r8 = r[7];
        c.r9 = r[8];
        c.r10 = r[9];
        c.r11 = r[10];
        c.r12 = r[11];
    }

    char *area = buf->data + int64_t{n} * int64_t{sizeof(kt_clause)};
    int64_t room = 2 * int64_t{units};
    bool storing = true;
    kuv_wchar text[kClauseStringUnits];
    for (int32_t i = 0; i < n && !aborted(); ++i) {
        kuv_wchar **slots[3] = {&clauses[i].str1, &clauses[i].str2,
                                &clauses[i].str3};
        for (kuv_wchar **slot : slots) {
            get_wstr(text, kClauseStringUnits);
            int64_t bytes = 2 * (int64_t{kuv::kuv_Strlen(text)} + 1);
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
    return aborted() ? -1 : n;
}
