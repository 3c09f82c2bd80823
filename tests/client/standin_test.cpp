// The client against the real stand-in server process, set up the way the
// radical tool sets up its connection.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "client/kuvclient.h"
#include "common/base/euc_utf8.h"
#include "common/base/handle.h"
#include "common/base/kuv_root.h"
#include "common/base/kuv_str.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

// Handed to posix_spawn, so the server sees the environment as it stands at the time of the spawn.
extern char **environ;

namespace {

using WStr = std::basic_string<kuv_wchar>;

// Goes by way of EUC, the form kuv_Sstrcpy is given here. A character takes at least one EUC byte,
// so one unit per byte plus a terminator is room enough; the returned count then trims the string.
// The input must be convertible, as the result of utf8_to_euc is dereferenced unchecked.
WStr wide(const std::string &utf8) {
    std::string euc = *utf8_to_euc(utf8);
    WStr w(euc.size() + 1, 0);
    w.resize(static_cast<size_t>(kuv_Sstrcpy(w.data(), euc.c_str())));
    return w;
}

std::string utf8_of(const kuv_wchar *units) {
    char euc[1024];
    kuv_sStrncpy(euc, 1000, units, -1);
    return euc_to_utf8_lossy(euc);
}

// kotod-standin on a socket inside the test's root and on a free TCP port;
// with nofile above 0, under that descriptor limit.
class Standin {
public:
    // Starts the server with its standard output on a pipe and blocks until the first line
    // arrives. When the constructor returns, the port is known and tests can connect without
    // retrying.
    explicit Standin(rlim_t nofile = 0) {
        std::string exe =
            kuvtest::binary_dir() + "/standin/kotod/kotod-standin";
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> args = {exe, "--tcp", "0"};
        // Points into the strings of args, which must stay alive and unchanged until the spawn.
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The child inherits the limit; ours is back right after.
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        if (nofile > 0) {
            rlimit low = saved;
            // Only the soft limit is lowered. The hard limit stays, which lets an unprivileged
            // process raise the soft one again afterwards.
            low.rlim_cur = nofile;
            EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        }
        EXPECT_EQ(
            posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ),
            0);
        setrlimit(RLIMIT_NOFILE, &saved);
        posix_spawn_file_actions_destroy(&fa);
        // While this process held a write end, a server that died early would leave fgets waiting
        // forever instead of seeing end of file.
        close(out[1]);
        // The ready line names the port it got.
        FILE *f = fdopen(out[0], "r");
        char line[512] = {};
        EXPECT_NE(fgets(line, sizeof line, f), nullptr) << "no ready line";
        fclose(f);
        const char *tcp = strstr(line, "tcp=");
        // Skips the four characters of the label, so "tcp=40123" gives 40123. A missing label
        // gives 0, which fails the check below.
        port_ = tcp != nullptr ? atoi(tcp + 4) : 0;
        EXPECT_GT(port_, 0) << line;
    }

    // SIGTERM; the exit status.
    int stop() {
        // Covers a second call, such as the destructor's after a test has stopped the server. It
        // also keeps kill from getting pid 0, which would signal the whole process group.
        if (pid_ <= 0) {
            return -1;
        }
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }
    ~Standin() { stop(); }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

// One client session: the connection, its environment, the ids of the loaded files and the result
// buffer. Each lookup() reuses buf, so clauses a test reads from it belong to the latest lookup.
struct Bushu {
    kt_server *server = nullptr;
    kt_env *env = nullptr;
    int fzk = -1, dic = -1, hinsi = -1;
    kt_result_buf buf;

    // As the radical tool does it at start.
    bool init(const char *server_name = nullptr) {
        server = kt_open_lang_with_display(server_name, "ja_JP",
                                           "255.255.255.255", 0);
        if (server == nullptr) {
            return false;
        }
        env = kt_connect_lang(server, "Bushu", "ja_JP");
        if (env == nullptr) {
            return false;
        }
        fzk = kt_file_read(env, "bushu/bushu.fzk");
        dic = kt_file_read(env, "bushu/bushu.dic");
        // The order matters: both ids are checked first, so the -1 of a file that could not be
        // read is never registered.
        if (fzk == -1 || dic == -1 || kt_fuzokugo_set(env, fzk) == -1 ||
            kt_dic_add(env, dic, -1, 0, 1, 1, 1, nullptr, nullptr) == -1) {
            return false;
        }
        // The number is asked of the server rather than fixed here; lookup() filters by it.
        hinsi = kt_hinsi_number(server, wide("単漢字").c_str());
        return hinsi != -1;
    }
    ~Bushu() {
        // The environment was made from the server connection, so it goes first.
        kt_env_free(env);
        kt_close(server);
    }

    // First characters of the single-kanji entries, as UTF-8.
    std::vector<std::string> lookup(const std::string &reading) {
        // A failed search returns a negative count, which is reported below; the loop then does
        // not run and the caller gets an empty list.
        int n =
            kt_kanzen_sho(env, wide(reading).c_str(), -1, nullptr, 1, -1, &buf);
        EXPECT_GE(n, 0) << reading << ": " << kuv_errorno;
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            const kt_clause &c = buf.clauses()[i];
            // Word entries carry another number in r8 and are dropped, so the returned list can be
            // shorter than buf and its indexes need not match.
            if (c.r8 == hinsi && c.str1 != nullptr) {
                kuv_wchar first[2] = {c.str1[0], 0};
                out.push_back(utf8_of(first));
            }
        }
        return out;
    }
};

bool has(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Member order counts: the root exists before the server starts and is destroyed only after the
// server has been stopped.
class StandinTest : public ::testing::Test {
protected:
    kuvtest::TempRoot root_;
    Standin standin_;
};

TEST_F(StandinTest, RadicalNameAndStrokeCountGiveRealKanji) {
    Bushu b;
    ASSERT_TRUE(b.init()) << kuv_perror();
    // The first step of a radical search: the name leads to a code character, which the next
    // lookup combines with a two-digit stroke count, here as "水08".
    std::vector<std::string> code = b.lookup("nさんずい");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code[0], "水");
    // The word entry in front is not a single kanji and must be skipped.
    EXPECT_NE(b.buf.clauses()[0].r8, b.hinsi);

    std::vector<std::string> eight = b.lookup(code[0] + "08");
    EXPECT_TRUE(has(eight, "河"));
    EXPECT_TRUE(has(eight, "泳"));
    EXPECT_FALSE(has(eight, "海")); // 9 strokes

    std::vector<std::string> one = b.lookup("s01");
    EXPECT_TRUE(has(one, "一"));
    EXPECT_NE(b.buf.clauses()[0].r8, b.hinsi);

    // An unknown name is an empty result, not an error: lookup() also expects a count of at least
    // 0.
    EXPECT_TRUE(b.lookup("nありえないぶしゅ").empty());
    // The variant form of the radical leads to the same code character as its name does.
    EXPECT_EQ(b.lookup("n氵"), std::vector<std::string>{"水"});
    std::vector<std::string> three = b.lookup("b03");
    EXPECT_TRUE(has(three, "氵"));
    EXPECT_TRUE(has(three, "口"));
}

TEST_F(StandinTest, StrokeCountZeroSearchMakesThirtyFourLookups) {
    Bushu b;
    ASSERT_TRUE(b.init()) << kuv_perror();
    // at(0) throws if nothing was found, so the test fails here rather than reading past an empty
    // list.
    std::string code = b.lookup("nきへん").at(0);
    EXPECT_EQ(code, "木");
    size_t total = 0, rows = 0;
    for (int i = 1; i <= 34; ++i) {
        char count[8];
        // Zero-padded to two digits, so the readings run from "木01" to "木34". Single counts may
        // find nothing; only the sums are checked.
        snprintf(count, sizeof count, "%02d", i);
        std::vector<std::string> row = b.lookup(code + count);
        total += row.size();
        rows += !row.empty();
    }
    EXPECT_GT(total, 500u);
    EXPECT_GT(rows, 20u);
}

TEST_F(StandinTest, TcpAndSeveralConnectionsAtOnce) {
    Bushu a, b;
    // Host and port joined by a slash select TCP, while the second client passes no name and gets
    // the default server. Both sessions stay open together.
    std::string spec = "127.0.0.1/" + std::to_string(standin_.port());
    ASSERT_TRUE(a.init(spec.c_str())) << kuv_perror();
    ASSERT_TRUE(b.init()) << kuv_perror();
    EXPECT_EQ(a.env->env_id, b.env->env_id); // one "Bushu" for all clients
    EXPECT_TRUE(has(a.lookup("水08"), "河"));
    EXPECT_TRUE(has(b.lookup("s01"), "一"));
    EXPECT_EQ(kt_env_exist(a.server, "Bushu"), 1);
    EXPECT_EQ(kt_env_exist(b.server, "NoSuchEnv"), 0);
}

TEST_F(StandinTest, ServerErrors) {
    Bushu b;
    ASSERT_TRUE(b.init()) << kuv_perror();
    struct Case {
        const char *name;
        int code;
    } files[] = {
        {"../bushu/bushu.dic", 8},
        {"/etc/passwd", 8},
        {"bushu/none.dic", 1},
        {"", 8},
    };
    // Paths that climb out with "..", absolute paths and the empty name must give a different code
    // from a well-formed name that does not exist.
    for (const Case &c : files) {
        EXPECT_EQ(kt_file_read(b.env, c.name), -1) << c.name;
        EXPECT_EQ(kuv_errorno, c.code) << c.name;
    }
    // The two file ids are swapped on purpose: each file is valid but of the wrong type for the
    // call, and each call has its own error code.
    EXPECT_EQ(kt_fuzokugo_set(b.env, b.dic), -1);
    EXPECT_EQ(kuv_errorno, 24);
    EXPECT_EQ(kt_dic_add(b.env, b.fzk, -1, 0, 1, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(kuv_errorno, 11);
    EXPECT_EQ(kt_hinsi_number(b.server, wide("ない品詞").c_str()), -1);
    EXPECT_EQ(kuv_errorno, 25);
    // A copy of the struct that still uses b's connection, so only the environment id is wrong. It
    // must not be passed to kt_env_free, since b frees the original.
    kt_env other = *b.env;
    other.env_id = 999;
    EXPECT_EQ(kt_file_read(&other, "bushu/bushu.dic"), -1);
    EXPECT_EQ(kuv_errorno, 41);
    // The connection survived all of it.
    EXPECT_TRUE(has(b.lookup("水08"), "河"));
}

// Connects without the client library, so a test controls each byte sent. The caller owns the
// returned descriptor.
int connect_raw() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::string path = kuv_socket_path();
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    return fd;
}

// Reads until reply_len bytes are in or the peer closes, so a short result means a closed
// connection. There is no timeout: asking for more than the server sends would block.
std::string exchange(int fd, const std::string &request, size_t reply_len) {
    EXPECT_EQ(write(fd, request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    std::string out(reply_len, '\0');
    size_t got = 0;
    while (got < reply_len) {
        ssize_t r = read(fd, out.data() + got, reply_len - got);
        if (r <= 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

TEST_F(StandinTest, UnknownCommandAndRequestsBeforeHello) {
    int fd = connect_raw();
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes, which a plain literal turned into a string would
    // be cut at.
    const std::string minus1 = "\xFF\xFF\xFF\xFF"s;
    // Environment lookups need a handshake first.
    EXPECT_EQ(exchange(fd, "\0\0\0\x07x\0"s, 8), minus1 + "\0\0\0\x39"s);
    // The handshake goes over the same connection, which shows that the error above did not end
    // it. The request refused before it is then repeated below and answered with 0.
    EXPECT_EQ(exchange(fd, "\0\0\0\x01\0\0\x4F\x01h\0u\0"s, 4), "\0\0\0\0"s);
    EXPECT_EQ(exchange(fd, "\0\0\0\x55"s, 8), minus1 + "\0\0\0\x31"s);
    EXPECT_EQ(exchange(fd, "\0\0\0\x07x\0"s, 4), "\0\0\0\0"s);
    EXPECT_EQ(exchange(fd, "\0\0\0\x03"s, 4), "\0\0\0\0"s);
    char b;
    EXPECT_EQ(read(fd, &b, 1), 0); // closed after the goodbye
    close(fd);
}

std::string be32(uint32_t v) {
    // Each cast keeps the low eight bits, so 0x4F01 gives 00 00 4F 01 and -1 gives four FF bytes.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
            static_cast<char>(v >> 8), static_cast<char>(v)};
}

const std::string kHello =
    be32(1) + be32(0x4F01) + std::string("unix\0me\0", 8);

// Up to n bytes that come within ms; fewer when the peer closes or is slow.
std::string read_within(int fd, size_t n, int ms) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        // The limit applies to each wait for more data and starts again after every chunk.
        if (poll(&p, 1, ms) <= 0) {
            break;
        }
        ssize_t r = read(fd, buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// Peak resident memory of a process, in KiB.
long peak_rss_kib(pid_t pid) {
    // The peak never falls, so the difference of two readings also catches memory that was freed
    // in between.
    std::string status =
        kuvtest::read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    // Six is the length of the label; atol skips the blanks after it and stops at the unit. A
    // missing label gives -1.
    return at == std::string::npos ? -1 : atol(status.c_str() + at + 6);
}

// Length of the conversion reply at the start of b, or 0 while it is
// incomplete.
size_t conversion_reply_length(const std::string &b) {
    if (b.size() < 8) {
        return 0;
    }
    auto n = static_cast<size_t>(
        static_cast<uint8_t>(b[0]) << 24 | static_cast<uint8_t>(b[1]) << 16 |
        static_cast<uint8_t>(b[2]) << 8 | static_cast<uint8_t>(b[3]));
    // An 8-byte head whose first word is the count n, then n records of 48 bytes, then 3 * n
    // strings. For n = 1 the strings start at 56, and three empty ones end at 62.
    size_t at = 8 + 48 * n;
    for (size_t str = 0; str < 3 * n; ++str) {
        // Steps by whole units. In 30 00 00 41 the two zero bytes in the middle belong to
        // different units and must not count as a terminator.
        for (;; at += 2) {
            if (at + 2 > b.size()) {
                return 0;
            }
            if (b[at] == 0 && b[at + 1] == 0) {
                at += 2;
                break;
            }
        }
    }
    return at <= b.size() ? at : 0;
}

// Four clients send requests without reading a reply. The server has to stop taking requests
// rather than pile up replies in memory, and must still deliver each owed reply once the clients
// read.
TEST_F(StandinTest, ClientsThatDoNotReadAreHeldBackNotBuffered) {
    Bushu b;
    ASSERT_TRUE(b.init()) << kuv_perror();
    // The eight literal bytes are the wide string "s08" with its terminator. The literal is split
    // because "\0" followed directly by a digit would be read as one longer octal escape. The
    // whole request is 30 bytes.
    const std::string request = be32(0x13) + be32(b.env->env_id) +
                                std::string("\0s\0"
                                            "0\0"
                                            "8\0\0",
                                            8) +
                                be32(-1) + std::string(2, '\0') + be32(1) +
                                be32(-1);
    // Read after init(), so what the server needed for loading the files does not count as growth.
    const long before = peak_rss_kib(standin_.pid());
    struct Flooder {
        kuv::UniqueFd fd;
        size_t bytes = 0; // of the endless stream of requests
    };
    std::vector<Flooder> clients(4);
    // 5000 * 30 = 150000 bytes. Getting that far would mean the server was never held back, so the
    // loop stops there and the check after it fails.
    const size_t most = 5000 * request.size();
    for (Flooder &c : clients) {
        c.fd.reset(connect_raw());
        int small = 4096;
        // A small send buffer keeps few requests waiting on the client's side, so the server's
        // refusal to read shows up soon.
        setsockopt(c.fd.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ASSERT_EQ(exchange(c.fd.get(), kHello, 4), be32(0));
        // Requests until the server stops taking them.
        pollfd p{c.fd.get(), POLLOUT, 0};
        // No room for 200 ms is taken as the server having stopped reading.
        while (c.bytes < most && poll(&p, 1, 200) > 0) {
            // A send can end inside a request. After 70 bytes, 70 % 30 = 10, so the next one goes
            // on at byte 10 of the third request.
            size_t off = c.bytes % request.size();
            ssize_t w = send(c.fd.get(), request.data() + off,
                             request.size() - off, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (w <= 0) {
                break;
            }
            c.bytes += static_cast<size_t>(w);
        }
        EXPECT_LT(c.bytes, most) << "the server took every request";
    }
    // A few MiB: what each client may have buffered, and the reading that
    // stopped. (AddressSanitizer keeps freed blocks for a while.)
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKiB = 48 * 1024;
#else
    constexpr long kBoundKiB = 16 * 1024;
#endif
    EXPECT_LT(peak_rss_kib(standin_.pid()) - before, kBoundKiB);

    // Every reply comes, whole and in order, once the client reads.
    std::string first;
    for (Flooder &c : clients) {
        // Rounded up so that a request cut short counts too: 70 bytes make (70 + 29) / 30 = 3
        // requests, of which 90 - 70 = 20 bytes are still unsent.
        const size_t want = (c.bytes + request.size() - 1) / request.size();
        size_t got = 0;
        std::string in;
        char buf[65536];
        while (got < want) {
            // The last request may still be partly unsent.
            size_t unsent = want * request.size() - c.bytes;
            // POLLOUT is asked for only while something is unsent; otherwise a writable socket
            // would wake poll at once each time and the loop would spin.
            pollfd p{c.fd.get(),
                     static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
            ASSERT_GT(poll(&p, 1, 5000), 0) << got << " of " << want;
            if (p.revents & POLLOUT) {
                ssize_t w =
                    send(c.fd.get(), request.data() + request.size() - unsent,
                         unsent, MSG_DONTWAIT | MSG_NOSIGNAL);
                // A failed send leaves the count alone, so the same tail is tried again in the
                // next round.
                c.bytes += w > 0 ? static_cast<size_t>(w) : 0;
            }
            if (p.revents & (POLLIN | POLLHUP)) {
                ssize_t r = read(c.fd.get(), buf, sizeof buf);
                ASSERT_GT(r, 0)
                    << "connection ended after " << got << " of " << want;
                in.append(buf, static_cast<size_t>(r));
            }
            // One read can bring several replies or only part of one. Whole replies are taken off
            // the front and the rest waits for more data.
            while (size_t len = conversion_reply_length(in)) {
                // The first client's first reply is the reference for all four clients, since they
                // all send the same request. Its size is checked because small replies could fit
                // into socket buffers and never hold the server back.
                if (first.empty()) {
                    first = in.substr(0, len);
                    ASSERT_GT(len, 32u * 1024) << "too small to press";
                }
                ASSERT_EQ(in.compare(0, len, first), 0) << "reply " << got;
                in.erase(0, len);
                ++got;
            }
        }
        // Bytes left over would mean more replies than requests.
        EXPECT_EQ(in, "");
    }
}

// A fresh server under a descriptor limit, with idle clients up to it.
TEST(StandinLimits, IdleClientsStayServedAndOneTooManyIsRefusedAtOnce) {
    rlimit ours{};
    getrlimit(RLIMIT_NOFILE, &ours);
    struct Case {
        const char *what;
        rlim_t nofile; // 0: the server inherits ours
        int clients;
    } cases[] = {
        {"descriptor limit 64", 64, 70},
        {"300 idle clients", 0, 300},
    };
    const std::string refusal = be32(-1) + be32(56);
    for (const Case &k : cases) {
        // A server started with 0 gets this process's limit, and the client ends of the 300
        // connections are open here as well. The case is reported as failed and skipped, so the
        // other one still runs.
        if (k.nofile == 0 && ours.rlim_cur < 1024) {
            ADD_FAILURE() << k.what << ": this test needs 1024 descriptors";
            continue;
        }
        // Each case gets its own root and server. The root is declared first, so it outlives the
        // server.
        kuvtest::TempRoot root;
        Standin standin(k.nofile);
        std::vector<kuv::UniqueFd> served;
        int refused = 0;
        for (int i = 0; i < k.clients; ++i) {
            kuv::UniqueFd fd(connect_raw());
            // A refused client's handshake may find the connection closed.
            send(fd.get(), kHello.data(), kHello.size(), MSG_NOSIGNAL);
            std::string reply = read_within(fd.get(), 4, 2000);
            if (reply == be32(0)) {
                // Moving the descriptor keeps this client connected and idle. A refused client's
                // descriptor closes at the end of its round.
                served.push_back(std::move(fd));
                continue;
            }
            // Refused: told so, then the end, without waiting.
            reply += read_within(fd.get(), 5, 2000);
            // Four bytes of the 8-byte refusal remained after the first read but five were asked
            // for, so an extra byte after the refusal would make this comparison fail.
            ASSERT_EQ(reply, refusal) << k.what << ": client " << i;
            ++refused;
        }
        if (k.nofile > 0) {
            // With a limit of 64 at least 32 clients must get in, and 70 are enough that some must
            // be turned away.
            EXPECT_GE(served.size(), k.nofile / 2) << k.what;
            EXPECT_GT(refused, 0) << k.what;
        } else {
            EXPECT_EQ(refused, 0) << k.what;
        }
        // The first and the last idle client are still served.
        const std::string exist =
            be32(7) + std::string("Bushu\0", 6); // answered 0 or 1
        EXPECT_EQ(exchange(served.front().get(), exist, 4).size(), 4u);
        EXPECT_EQ(exchange(served.back().get(), exist, 4).size(), 4u);
        if (refused > 0) {
            // The client library shows the refusal (or, when its handshake
            // came too late to be read, the lost connection); a place that
            // frees up is taken by the next client.
            EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
            EXPECT_TRUE(kuv_errorno == 56 || kuv_errorno == KUV_ERR_DEAD)
                << kuv_errorno;
            // The server sees the place free up when it reads the close.
            served.pop_back();
            bool in = false;
            // A try that comes too early is refused and its descriptor closed, so failed tries do
            // not pile up as open clients.
            for (int tries = 0; tries < 100 && !in; ++tries) {
                kuv::UniqueFd fd(connect_raw());
                send(fd.get(), kHello.data(), kHello.size(), MSG_NOSIGNAL);
                in = read_within(fd.get(), 4, 2000) == be32(0);
                if (in) {
                    served.push_back(std::move(fd));
                }
            }
            EXPECT_TRUE(in) << k.what;
        }
    }
}

TEST_F(StandinTest, EndsCleanlyOnSigterm) {
    // Without this the last check would also pass if the socket file had never been there.
    ASSERT_TRUE(kuvtest::file_exists(kuv_socket_path()));
    // This is the raw wait status, so the macros tell a normal exit with 0 from death by the
    // signal. The fixture's destructor calls stop() again, which then does nothing.
    int status = standin_.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(kuvtest::file_exists(kuv_socket_path()));
}

} // namespace
