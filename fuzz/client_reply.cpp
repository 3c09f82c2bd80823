// The first byte picks the request the client sends first; the rest is what
// the server answers, followed by the end of the stream. After the first
// request the client keeps converting until the connection is gone, so one
// input also covers replies after earlier ones and the reuse of the buffer.

#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <sys/socket.h>

#include "client/kuvclient.h"
#include "client/wire.h"

namespace {

const kuv_wchar kReading[] = {0xBFE5, '0', '8', 0};

void first_request(unsigned kind, kt_server *s, kt_env *env,
                   kt_result_buf *buf) {
    switch (kind % 9) {
    case 0: {
        kuv::client::set_current(s);
        int r = kuv::client::server_hello("unix", "user");
        if (r == 1) {
            kuv::client::Redirect redirect;
            kuv::client::read_redirect(&redirect);
        } else if (r != -1) {
            kuv::client::fetch_extension_list();
        }
        break;
    }
    case 1:
        kt_env_free(kt_connect_lang(s, "Bushu", "ja_JP"));
        break;
    case 2:
        kt_env_exist(s, "Bushu");
        break;
    case 3:
        kt_file_read(env, "bushu/bushu.dic");
        break;
    case 4:
        kt_fuzokugo_set(env, 1);
        break;
    case 5:
        kt_dic_add(env, 2, -1, 0, 1, 1, 1, nullptr, nullptr);
        break;
    case 6:
        kt_hinsi_number(s, kReading);
        break;
    case 7:
        kt_kanzen_sho(env, kReading, -1, nullptr, 1, -1, buf);
        break;
    default:
        kuv::client::set_current(s);
        kuv::client::fetch_extension_list();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        return 0;
    }
    // All of the reply is queued before the client reads, so it must fit in
    // the socket's buffer.
    size_t n = std::min<size_t>(size - 1, 64 * 1024);
    int big = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    if (write(sv[1], data + 1, n) != static_cast<ssize_t>(n)) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    shutdown(sv[1], SHUT_WR);

    std::unique_ptr<kt_server> s(kuv::client::adopt_socket(sv[0]));
    kt_env env;
    env.env_id = 1;
    env.server = s.get();
    kt_result_buf buf;
    first_request(data[0], s.get(), &env, &buf);
    for (int i = 0; i < 8 && s->dead == 0; ++i) {
        int r = kt_kanzen_sho(&env, kReading, -1, nullptr, 1, -1, &buf);
        // What the radical tool reads of an answer.
        for (int k = 0; k < r; ++k) {
            const kt_clause &c = buf.clauses()[k];
            if (c.str1 != nullptr) {
                volatile kuv_wchar first = c.str1[0];
                (void)first;
            }
        }
    }
    close(sv[1]);
    return 0;
}
