#pragma once

#include <stdint.h>

#include "common/base/kuv_code.h"

// Client of the kana-kanji conversion server kotod. One record per connection;
// the buffers, the current server and kuv_errorno are process-wide, so one
// request at a time, from one thread, never from a signal handler.
//
// Every operation returns -1 (null for handles) on failure and leaves the
// reason in kuv_errorno: the server's own error number after a -1 reply, or
// one of the client's codes below. Nothing is printed, except the one line of
// the first open when the message catalogue cannot be loaded.

enum : int {
    KUV_ERR_LEVEL = 62,         // command newer than the server's protocol
    KUV_ERR_REDIRECT = 66,      // redirect not resolvable or not reachable
    KUV_ERR_REDIRECT_ADDR = 68, // redirect address longer than 32 bytes
    KUV_ERR_DEAD = 70,          // connection broken, or broken before
    KUV_ERR_NOMEM = 71,         // no memory for a client record
    KUV_ERR_CONNECT = 72,       // socket could not be created or connected
};

struct kt_extension {
    int id;
    char *name; // null in the entry that ends the list
};

struct kt_server {
    int socket = -1;
    char host_name[256] = {};
    int dead = 0; // -1 once the connection broke
    int protocol_version = 0;
    kt_extension *extensions = nullptr; // ends with {0, null}; may be null

    kt_server() = default;
    ~kt_server();
    kt_server(const kt_server &) = delete;
    kt_server &operator=(const kt_server &) = delete;
};

struct kt_env {
    int env_id = 0;
    kt_server *server = nullptr;
    char lang[16] = {};
    int settings[8] = {}; // kept for the server's other clients; unused here
};

// One entry of a conversion reply. The integers are named by the order in
// which they arrive (r1..r12) and stored in the order below.
struct kt_clause {
    int32_t r1, r2, r3, r4, r5;
    int32_t r8; // part-of-speech number
    int32_t r9, r10, r6, r7, r11, r12;
    kuv_wchar *str1; // the converted text
    kuv_wchar *str2;
    kuv_wchar *str3;
    // A string that did not fit into the reply's string area is null.
};

// Reply buffer owned by the caller and reused between conversions: it grows to
// exactly what a reply needs when it is too small, and never shrinks.
struct kt_result_buf {
    int size = 0;
    char *data = nullptr;

    kt_result_buf() = default;
    ~kt_result_buf();
    kt_result_buf(const kt_result_buf &) = delete;
    kt_result_buf &operator=(const kt_result_buf &) = delete;

    kt_clause *clauses() { return reinterpret_cast<kt_clause *>(data); }
};

extern int kuv_errorno;

// Stall deadline, process-wide, in milliseconds (default 30000): a request
// must be written and its whole reply read within it, else the connection is
// taken as broken (70), as at the end of the stream. A server that never
// answers or trickles its reply therefore cannot freeze the caller's main
// loop. 0 or less: no deadline. Tests shorten it.
void kt_set_stall_timeout(int milliseconds);

// Server name null, "" or "unix": the local socket; anything else is
// "host[/port][:offset]" over TCP. time_out in seconds bounds each connect
// (Unix socket or TCP); 0 or less: the stall deadline below bounds it.
kt_server *kt_open_lang(const char *server, const char *lang, int time_out);
// The same, with the X display's IPv4 address in the handshake.
kt_server *kt_open_lang_with_display(const char *server, const char *lang,
                                     const char *display, int time_out);
// Says goodbye and frees the record, even on failure. Waits for the answer no
// longer than the stall deadline.
int kt_close(kt_server *server);
int kt_isconnect(kt_env *env);
// Between requests: whether the server has ended the connection meanwhile
// (end of stream, an error, or bytes no request asked for), seen without
// waiting and without traffic. Such a connection is marked broken, with 70.
// The dead flag afterwards (0 alive, -1 broken); -1 for a null server.
int kt_check_idle(kt_server *server);
const char *kt_get_lang(kt_env *env);
void kt_flush();
uint32_t dispname_to_ipaddr(const char *display);
// Text of kuv_errorno from "libkuv.msg"; valid until the next call.
const char *kuv_perror();

kt_env *kt_connect_lang(kt_server *server, const char *env_name,
                        const char *lang);
// Frees the client-side record only; the environment stays on the server.
void kt_env_free(kt_env *env);
int kt_env_exist(kt_server *server, const char *env_name);
int kt_file_read(kt_env *env, const char *file_name);
int kt_fuzokugo_set(kt_env *env, int file_id);
int kt_dic_add(kt_env *env, int dic_id, int freq_id, int p4, int p5, int p6,
               int p7, const char *s8, const char *s9);
int kt_hinsi_number(kt_server *server, const kuv_wchar *name);
// Single-clause conversion; returns the number of entries now in buf.
int kt_kanzen_sho(kt_env *env, const kuv_wchar *reading, int q3,
                  const kuv_wchar *q4, int q5, int q6, kt_result_buf *buf);
