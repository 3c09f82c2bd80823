// The client against scripted peers: framing, each operation, and what a
// broken or hostile server can do to it.

#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "client/kuvclient.h"
#include "client/wire.h"
#include "common/base/handle.h"
#include "common/base/kuv_root.h"
#include "tests/client/fake_peer.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

using fake::Bytes;
using fake::Conn;
using fake::Peer;

namespace {

using WStr = std::basic_string<kuv_wchar>;

// Each char is widened by itself, with no decoding, so the argument must be plain ASCII.
WStr W(const char *ascii) {
    WStr w;
    for (; *ascii != '\0'; ++ascii) {
        w.push_back(static_cast<kuv_wchar>(*ascii));
    }
    return w;
}

// The buffer is zeroed and its last byte is withheld from gethostname, so the result is terminated
// even when a long name is cut.
std::string local_host() {
    char buf[256] = {};
    gethostname(buf, sizeof buf - 1);
    return buf;
}

// What the machine's name lookup cannot do that some cases need: this
// machine's own name to an address (the local display), and the loopback
// address to a name (a redirect names its new server so). Every installed
// system has both from /etc/hosts; without them those cases are skipped with
// the reason instead of failing for one they would not tell.
const std::string &name_lookup_missing() {
    // The lookups run once per process and the answer is kept. An empty string means that both
    // work, and anything else is the reason that callers pass to GTEST_SKIP.
    static const std::string why = [] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo *res = nullptr;
        const std::string host = local_host();
        if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) {
            return "this machine's name \"" + host +
                   "\" does not resolve (no /etc/hosts entry?)";
        }
        freeaddrinfo(res);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        char name[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, name,
                        sizeof name, nullptr, 0, NI_NAMEREQD) != 0) {
            return std::string("127.0.0.1 has no host name (no localhost line "
                               "in /etc/hosts?)");
        }
        return std::string();
    }();
    return why;
}

// The client sends this once its handshake is accepted. The answer is a count followed by that
// many id and name pairs, or -1 and an error code.
const std::string kExtRequest = Bytes().u32(0xF00001);
// The goodbye. kt_close sends it, and so does an open that gives up a connection after a refusal
// or a redirect.
const std::string kCloseRequest = Bytes().u32(3);
// Length of a conversion request for the reading "a".
constexpr size_t kConvRequest = 8 + 4 + 4 + 2 + 4 + 4;

// The server side of a successful open: handshake accepted, no extensions.
void accept_open(Conn &c, const std::string &host = "unix") {
    // Mismatches are recorded but do not stop the script, so the client still gets its answers and
    // the test can run on to its own checks.
    EXPECT_EQ(c.read(fake::hello(host).size()), fake::hello(host));
    c.send(Bytes().u32(0));
    EXPECT_EQ(c.read(4), kExtRequest);
    // A count of zero: no id and name pairs follow, and the open is complete.
    c.send(Bytes().u32(0));
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is read on the first open of the process, whichever
        // test that is, so every root carries it.
        kuvtest::write_file(kuv_lib_tree() + "/msg/libkuv.msg",
                            "41\tno such environment\n70\tconnection lost\n");
        // Some tests expect the code to be 0 after a call, so one left by an earlier test must not
        // show through.
        kuv_errorno = 0;
    }
    void TearDown() override {
        // The stall deadline is set for the process, not for one connection. Tests that shorten it
        // would otherwise pass their few hundred milliseconds on to the next test.
        kt_set_stall_timeout(kuv::client::kDefaultStallMs);
    }

    // An open connection whose server side runs script after the open.
    kt_server *open_with(Peer &peer, std::function<void(Conn &)> after_open) {
        // The script is captured by copy because it can still be running after this function has
        // returned. What the script itself captures by reference must live until the peer is
        // joined. Serving has to start before the open, which blocks until the peer answers.
        peer.serve([after_open](Conn &c, int) {
            accept_open(c);
            after_open(c);
        });
        return kt_open_lang(nullptr, "ja_JP", 0);
    }

    // Builds the handle by hand, with no request sent, so a script sees the conversion directly
    // after the open. The id appears on the wire as the second integer of the request.
    kt_env env_on(kt_server *s, int id = 7) {
        kt_env e;
        e.env_id = id;
        e.server = s;
        return e;
    }

    kuvtest::TempRoot root_;
};

TEST_F(ClientTest, LocalNamesUseTheUnixSocketAndSayUnix) {
    // Null, the empty string and "unix" all lead to the local socket. The record keeps the name as
    // given, with null stored as an empty string.
    for (const char *name : {static_cast<const char *>(nullptr), "", "unix"}) {
        Peer peer(Peer::Kind::Unix);
        std::string closing;
        peer.serve([&](Conn &c, int) {
            accept_open(c, "unix");
            closing = c.read(4);
            c.send(Bytes().u32(0));
        });
        kt_server *s = kt_open_lang(name, "ja_JP", 0);
        ASSERT_NE(s, nullptr) << (name ? name : "(null)");
        EXPECT_STREQ(s->host_name, name ? name : "");
        EXPECT_EQ(kt_close(s), 0);
        // closing is written by the peer's script, so it may be compared only after the join.
        peer.join();
        EXPECT_EQ(closing, kCloseRequest);
    }
}

TEST_F(ClientTest, OtherNamesGoOverTcp) {
    Peer peer(Peer::Kind::Unix);
    // The peer listens so that a wrong turn to the Unix socket would find a server and be counted.
    peer.serve([](Conn &, int) {});
    for (const char *name : {"unix2", "Unix"}) {
        EXPECT_EQ(kt_open_lang(name, "ja_JP", 0), nullptr) << name;
        EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    }
    // Nobody came to the Unix socket; let the peer's accept time out early.
    int fd = kuv::client::connect_local_socket();
    close(fd);
    // The count is of accepted connections. One is the connection made just above, so neither name
    // reached the socket.
    EXPECT_EQ(peer.join(), 1);
}

TEST_F(ClientTest, ServerSpecGivesHostAndPort) {
    ASSERT_EQ(kuv::client::service_port("kuv7"), -1)
        << "this machine knows the kuv7 service; the default port is moot";
    struct Case {
        const char *spec, *host;
        int port; // -1: no such port, the connection fails
    } cases[] = {
        {"host", "host", 22273},
        {"host:2", "host", 22275},
        {"host:", "host", 22273},
        {"host/5000:1", "host", 5001},
        {"host/5000", "host", 5000},
        {"10.0.0.1/:3", "10.0.0.1", 22276},
        {"a/0:1", "a", 22274},
        {"host/65535", "host", 65535},
        {"host/65535:1", "host", -1},
        {"host/2147483647:1", "host", -1},
        {"host/99999999999999999999999:1", "host", -1},
        {"host:2147483647", "host", -1},
        {"host/1:-1", "host", -1},
    };
    for (const Case &c : cases) {
        std::string host;
        int port = 0;
        bool ok = kuv::client::parse_server_spec(c.spec, &host, &port);
        // The host is filled in even when the port is refused, so it is checked for the failing
        // specs too.
        EXPECT_EQ(host, c.host) << c.spec;
        EXPECT_EQ(ok ? port : -1, c.port) << c.spec;
    }
    // 2147483647 plus 1 does not fit a 32-bit int. Through the public open it has to come out as a
    // connect error, not as some wrapped port.
    EXPECT_EQ(kt_open_lang("127.0.0.1/2147483647:1", "ja_JP", 1), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
}

TEST_F(ClientTest, TcpWithPortAndOffsetAndDisplayAddress) {
    Peer peer(Peer::Kind::Tcp);
    // The address goes to hello by pointer, so "no display address" stays distinct from every
    // value, including this one with all bits set.
    const uint32_t all_ones = 0xFFFFFFFF;
    std::string got;
    // Over TCP the handshake carries this machine's own name, where the local socket says "unix".
    const std::string want = fake::hello(local_host(), 0xF00091, &all_ones);
    peer.serve([&](Conn &c, int) {
        got = c.read(want.size());
        c.send(Bytes().u32(0));
        EXPECT_EQ(c.read(4), kExtRequest);
        c.send(Bytes().u32(0));
    });
    std::string spec = "127.0.0.1/" + std::to_string(peer.port() - 1) + ":1";
    kt_server *s =
        kt_open_lang_with_display(spec.c_str(), "ja_JP", "255.255.255.255", 3);
    ASSERT_NE(s, nullptr);
    peer.join();
    EXPECT_EQ(got, want);
    kt_close(s); // the peer is gone: a failed goodbye still frees the record
}

TEST_F(ClientTest, DisplayNamesToAddresses) {
    if (const std::string &why = name_lookup_missing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(dispname_to_ipaddr(nullptr), 0u);
    EXPECT_EQ(dispname_to_ipaddr(""), 0u);
    // The result is in host order with the first octet on top: 10, 1, 2, 3 become 0A, 01, 02, 03.
    EXPECT_EQ(dispname_to_ipaddr("10.1.2.3:0.0"), 0x0A010203u);
    EXPECT_EQ(dispname_to_ipaddr("255.255.255.255"), 0xFFFFFFFFu);
    // An octet out of range gives all ones, the same value as the valid address 255.255.255.255. A
    // name that does not resolve gives 0, like a missing display.
    EXPECT_EQ(dispname_to_ipaddr("1.2.3.999:0"), 0xFFFFFFFFu);
    // The machine's own address is not known beforehand, so it is required to be nonzero and then
    // serves as the reference for the two local spellings.
    uint32_t here = dispname_to_ipaddr((local_host() + ":0").c_str());
    EXPECT_NE(here, 0u);
    EXPECT_EQ(dispname_to_ipaddr(":0"), here);
    EXPECT_EQ(dispname_to_ipaddr("unix:0"), here);
    EXPECT_EQ(dispname_to_ipaddr("no-such-host.invalid:0"), 0u);
}

TEST_F(ClientTest, ExtensionListWithACutName) {
    Peer peer(Peer::Kind::Unix);
    // Longer than the 511 characters the client keeps. The remaining 89 and the terminator must
    // still be read off the stream, or the id 9 and "yosoku" after them would be misread.
    std::string long_name(600, 'x');
    peer.serve([&](Conn &c, int) {
        c.read(fake::hello("unix").size());
        c.send(Bytes().u32(0));
        c.read(4);
        c.send(Bytes().u32(2).u32(5).str(long_name).u32(9).str("yosoku"));
    });
    kt_server *s = kt_open_lang("", "ja_JP", 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->extensions, nullptr);
    EXPECT_EQ(s->extensions[0].id, 5);
    EXPECT_EQ(std::string(s->extensions[0].name), std::string(511, 'x'));
    EXPECT_EQ(s->extensions[1].id, 9);
    EXPECT_STREQ(s->extensions[1].name, "yosoku");
    // The list ends with an entry of id 0 and a null name, which is how a reader finds its end
    // without a count.
    EXPECT_EQ(s->extensions[2].id, 0);
    EXPECT_EQ(s->extensions[2].name, nullptr);
    peer.join();
    kt_close(s);
}

TEST_F(ClientTest, RefusedHandshakeClosesAndKeepsTheServersCode) {
    Peer peer(Peer::Kind::Unix);
    std::string after;
    peer.serve([&](Conn &c, int) {
        c.read(fake::hello("unix").size());
        // A refusal is -1 followed by the server's error code.
        c.send(Bytes().u32(-1).u32(53));
        after = c.read(4);
        c.send(Bytes().u32(0));
    });
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
    // The goodbye sent after the refusal is itself answered with success. That exchange must not
    // replace the 53 the caller needs to see.
    EXPECT_EQ(kuv_errorno, 53);
    peer.join();
    EXPECT_EQ(after, kCloseRequest);
}

TEST_F(ClientTest, NoServerIsAConnectError) {
    // No peer is started here, so nothing listens at the socket path under this test's root.
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    // Relies on no service listening on TCP port 1 of this machine.
    EXPECT_EQ(kt_open_lang("127.0.0.1/1", "ja_JP", 1), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
}

TEST_F(ClientTest, SocketPathTooLongIsRefusedNotCut) {
    // Copied because the setenv below may invalidate the pointer from getenv. The variable must
    // already be set, as a string cannot be built from null.
    std::string saved = getenv("KUV7_ROOT");
    // 120 characters on top of the root exceed what sun_path can hold, which is 108 bytes on
    // Linux.
    std::string deep = saved + "/" + std::string(120, 'd');
    setenv("KUV7_ROOT", deep.c_str(), 1);
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    // Put back so that whatever runs after this test uses the real root again.
    setenv("KUV7_ROOT", saved.c_str(), 1);
}

// A listener whose accept queue is full answers no further SYN, so a connect
// to it hangs until the client gives up.
TEST_F(ClientTest, ConnectTimeOutWithoutAlarm) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len), 0);
    // The smallest queue the system allows, so that a few connections fill it.
    ASSERT_EQ(listen(l, 0), 0);
    std::vector<int> fillers;
    bool hangs = false;
    // Fillers connect without blocking and get 300 ms each to become writable. The first that does
    // not shows that the queue is full and that the next connect will hang too. They stay open to
    // hold their places.
    for (int i = 0; i < 8 && !hangs; ++i) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        pollfd p{f, POLLOUT, 0};
        hangs = poll(&p, 1, 300) == 0;
        fillers.push_back(f);
    }
    // Some systems answer all eight, and then there is no hanging connect to measure.
    if (!hangs) {
        for (int f : fillers) {
            close(f);
        }
        close(l);
        GTEST_SKIP() << "no way to make a connect hang here";
    }
    std::string spec = "127.0.0.1/" + std::to_string(ntohs(sa.sin_port));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kt_open_lang(spec.c_str(), "ja_JP", 1), nullptr);
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    // The time-out is one second. The lower bound shows that the client really waited instead of
    // being refused at once, with a little slack for the clock.
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 5.0);
    // Called with no new action, sigaction only reports the present one. A time-out built on
    // SIGALRM that left its handler behind would show here.
    struct sigaction old {};
    sigaction(SIGALRM, nullptr, &old);
    EXPECT_EQ(old.sa_handler, SIG_DFL);
    for (int f : fillers) {
        close(f);
    }
    close(l);
}

TEST_F(ClientTest, SetupOperationsOnTheWire) {
    Peer peer(Peer::Kind::Unix);
    std::string got;
    // The whole client stream after the open, up to but not including the goodbye. It is compared
    // in one piece at the end, so a stray byte between requests is noticed as well.
    const std::string want = Bytes()
                                 .u32(5)
                                 .str("Bushu")
                                 .u32(0x61)
                                 .u32(3)
                                 .str("bushu/bushu.fzk")
                                 .u32(0x29)
                                 .u32(3)
                                 .u32(11)
                                 .u32(0x21)
                                 .u32(3)
                                 .u32(12)
                                 .u32(-1)
                                 .u32(1)
                                 .u32(1)
                                 .u32(1)
                                 .str("")
                                 .str("")
                                 .u32(0)
                                 .u32(0x74)
                                 .wstr(u"AB")
                                 .u32(7)
                                 .str("Bushu");
    kt_server *s = open_with(peer, [&](Conn &c) {
        // The lengths follow from the encoding: four bytes for the command and six for "Bushu"
        // with its terminator. A wrong length here would leave the script waiting or reading into
        // the next request.
        got += c.read(4 + 6);
        c.send(Bytes().u32(3));
        got += c.read(8 + 16);
        c.send(Bytes().u32(11));
        got += c.read(12);
        c.send(Bytes().u32(0));
        // Command and environment, five integers, two null strings that go out as lone
        // terminators, and a last integer: 34 bytes.
        got += c.read(8 + 20 + 2 + 4);
        // -1 announces an error code. 41 has a text in the catalogue that SetUp writes, which
        // kuv_perror must find.
        c.send(Bytes().u32(-1).u32(41));
        got += c.read(4 + 6);
        c.send(Bytes().u32(108));
        got += c.read(4 + 6);
        // The peer goes on to read, so a client that expected a code after this -1 would wait for
        // bytes that do not come.
        c.send(Bytes().u32(-1)); // no error code follows this one
        // Takes the goodbye and ends the script without answering, so the result of kt_close is
        // not checked below.
        c.read(4);
    });
    ASSERT_NE(s, nullptr);
    kt_env *env = kt_connect_lang(s, "Bushu", "ja_JP_and_more_than_15");
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->env_id, 3);
    // The language is cut to 15 characters: "ja_JP_and_more_" is what is left of the longer name.
    EXPECT_STREQ(kt_get_lang(env), "ja_JP_and_more_");
    // These starting values come from the client itself. The expected stream has no request that
    // would fetch them.
    EXPECT_EQ(std::vector<int>(env->settings, env->settings + 8),
              (std::vector<int>{1, 1, 1, 1, 1, 50, 1, 1}));
    EXPECT_EQ(kt_file_read(env, "bushu/bushu.fzk"), 11);
    EXPECT_EQ(kt_fuzokugo_set(env, 11), 0);
    EXPECT_EQ(kt_dic_add(env, 12, -1, 0, 1, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(kuv_errorno, 41);
    EXPECT_STREQ(kuv_perror(), "no such environment");
    EXPECT_EQ(kt_hinsi_number(s, W("AB").c_str()), 108);
    // The code was 41 after the failed kt_dic_add, so 0 here shows that a successful request
    // clears it.
    EXPECT_EQ(kuv_errorno, 0);
    EXPECT_EQ(kt_env_exist(s, "Bushu"), -1);
    // -1 with no error set is a plain "does not exist", not a failure of the request.
    EXPECT_EQ(kuv_errorno, 0);
    EXPECT_EQ(kt_isconnect(env), 0);
    kt_env_free(env);
    kt_close(s);
    peer.join();
    EXPECT_EQ(got, want);
}

TEST_F(ClientTest, ErrorTextWithoutCatalogueEntry) {
    // The catalogue from SetUp has entries for 41 and 70, so this number falls through to the
    // fallback text, which ends in a space.
    kuv_errorno = 12345;
    EXPECT_STREQ(kuv_perror(), "12345:BAD ERRORNO!!! ");
}

// Reply of a conversion: n entries with the given twelve integers each and
// three strings each.
std::string conversion_reply(uint32_t units,
                             const std::vector<std::vector<std::u16string>> &s,
                             int first_int = 1) {
    Bytes b;
    // The units are sent as given and not counted from the strings, so a case can announce less or
    // more room than the strings need.
    b.u32(static_cast<uint32_t>(s.size())).u32(units);
    for (size_t i = 0; i < s.size(); ++i) {
        // The integers run upwards, 1 to 12 by default, so each value tells the place on the wire
        // it came from. Those of all entries precede the first string.
        for (int k = 0; k < 12; ++k) {
            b.u32(static_cast<uint32_t>(first_int + k));
        }
    }
    for (const auto &entry : s) {
        for (const auto &str : entry) {
            b.wstr(str);
        }
    }
    return b.get();
}

TEST_F(ClientTest, ConversionFillsTheBufferInMemoryOrder) {
    Peer peer(Peer::Kind::Unix);
    WStr reading(600, 0xB4C1); // 1200 bytes: more than one send buffer
    // The command, the environment id 7 from env_on, the reading as raw units, then the remaining
    // arguments. The null string argument goes out as an empty one.
    const std::string want = Bytes()
                                 .u32(0x13)
                                 .u32(7)
                                 .raw(Bytes().wstr(std::u16string(600, 0xB4C1)))
                                 .u32(-1)
                                 .wstr(u"")
                                 .u32(1)
                                 .u32(-1);
    std::string got;
    kt_server *s = open_with(peer, [&](Conn &c) {
        got = c.read(want.size());
        // Each entry needs 2 + 3 + 1 = 6 units with terminators, so two entries fill the announced
        // 12 exactly.
        c.send(conversion_reply(
            12, {{u"\xB4C1", u"ab", u""}, {u"\xB4C2", u"ab", u""}}));
    });
    ASSERT_NE(s, nullptr);
    kt_env env = env_on(s);
    kt_result_buf buf;
    ASSERT_EQ(kt_kanzen_sho(&env, reading.c_str(), -1, nullptr, 1, -1, &buf),
              2);
    peer.join();
    EXPECT_EQ(got, want);
    // The clauses and their strings share one block: two records, then 12 units of two bytes each.
    EXPECT_EQ(buf.size, static_cast<int>(2 * sizeof(kt_clause) + 24));
    const kt_clause &c = buf.clauses()[1];
    EXPECT_EQ(c.r8, 8);
    // Memory order differs from wire order: the sixth and seventh integers of the reply are stored
    // after the eighth, ninth and tenth. Callers may depend on this layout, so the record is
    // compared as raw integers.
    int32_t raw[12];
    memcpy(raw, &c, sizeof raw);
    EXPECT_EQ(std::vector<int32_t>(raw, raw + 12),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 8, 9, 10, 6, 7, 11, 12}));
    EXPECT_EQ(WStr(c.str1), WStr{0xB4C2});
    EXPECT_EQ(WStr(c.str2), W("ab"));
    EXPECT_EQ(WStr(c.str3), WStr());
    // The strings are packed without gaps. The first is one unit and its terminator, so the second
    // starts two units further on.
    EXPECT_EQ(buf.clauses()[0].str1 + 2, buf.clauses()[0].str2);
    kt_close(s);
}

TEST_F(ClientTest, BufferIsReusedAndKeptForAnEmptyReply) {
    Peer peer(Peer::Kind::Unix);
    const size_t request = kConvRequest;
    // Four replies in turn: one that sets the size of the block, an empty one, a smaller one that
    // fits, and one that outgrows it.
    kt_server *s = open_with(peer, [&](Conn &c) {
        c.read(request);
        c.send(conversion_reply(12, {{u"x", u"ab", u""}, {u"y", u"ab", u""}}));
        c.read(request);
        c.send(conversion_reply(0, {}));
        c.read(request);
        c.send(conversion_reply(6, {{u"z", u"ab", u""}}));
        c.read(request);
        c.send(conversion_reply(400, {{u"w", u"ab", u""}}));
    });
    ASSERT_NE(s, nullptr);
    kt_env env = env_on(s);
    kt_result_buf buf;
    const WStr r = W("a");
    ASSERT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), 2);
    char *block = buf.data;
    int size = buf.size;
    // A byte copy of the whole block, to show that an empty reply leaves the earlier result
    // untouched and not merely the pointer.
    std::string before(buf.data, static_cast<size_t>(buf.size));
    EXPECT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), 0);
    EXPECT_EQ(buf.data, block);
    EXPECT_EQ(std::string(buf.data, static_cast<size_t>(buf.size)), before);
    EXPECT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), 1);
    EXPECT_EQ(buf.data, block);
    // The size is that of the block, not of the last result, so it does not shrink when one clause
    // replaces two.
    EXPECT_EQ(buf.size, size);
    EXPECT_EQ(WStr(buf.clauses()[0].str1), W("z"));
    EXPECT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), 1);
    // 400 units of two bytes make the 800. The block is now sized for this reply alone.
    EXPECT_EQ(buf.size, static_cast<int>(sizeof(kt_clause) + 800));
    peer.join();
    kt_close(s);
}

TEST_F(ClientTest, StringsBeyondTheAreaAreDroppedAndTheStreamStaysInStep) {
    Peer peer(Peer::Kind::Unix);
    std::u16string long_text(300, u'k');
    kt_server *s = open_with(peer, [&](Conn &c) {
        // The 7 units announced below are 4 for "abc", 2 for "d" and 1 for the empty string, each
        // counted with its terminator.
        c.read(kConvRequest);
        // u covers the first entry's three strings and nothing more.
        c.send(conversion_reply(
            7,
            {{u"abc", u"d", u""}, {u"e", u"f", u""}, {long_text, u"g", u""}}));
        // An unrelated request between the two conversions. Had any dropped string been left
        // unread, its bytes would be taken for the 44.
        c.read(4 + 6);
        c.send(Bytes().u32(44));
        c.read(kConvRequest);
        // The cut string takes 255 units and a terminator, the other two take 2 each. These 260
        // fit in 300, so this time nothing is dropped.
        c.send(conversion_reply(300, {{long_text, u"h", u"i"}}));
    });
    ASSERT_NE(s, nullptr);
    kt_env env = env_on(s);
    kt_result_buf buf;
    const WStr r = W("a");
    // Dropped strings do not lower the count: the entries are there with their integers, and their
    // string pointers are null.
    ASSERT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), 3);
    kt_clause *c = buf.clauses();
    EXPECT_EQ(WStr(c[0].str1), W("abc"));
    EXPECT_EQ(WStr(c[0].str2), W("d"));
    EXPECT_EQ(WStr(c[0].str3), WStr());
    EXPECT_EQ(c[1].str1, nullptr);
    EXPECT_EQ(c[2].str1, nullptr);
    EXPECT_EQ(c[2].str3, nullptr);
    EXPECT_EQ(kt_env_exist(s, "Bushu"), 44);
    // A string longer than 255 units is cut; the next strings still line up.
    ASSERT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), 1);
    EXPECT_EQ(WStr(buf.clauses()[0].str1), WStr(255, 'k'));
    EXPECT_EQ(WStr(buf.clauses()[0].str2), W("h"));
    EXPECT_EQ(WStr(buf.clauses()[0].str3), W("i"));
    peer.join();
    kt_close(s);
}

// What a conversion left in the buffer, entry by entry: the integers in
// memory order, then each string (or "null").
std::vector<std::string> decoded(const kt_result_buf &buf, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const kt_clause &c = reinterpret_cast<const kt_clause *>(buf.data)[i];
        int32_t raw[12];
        // Relies on the twelve integers standing first in the record with no padding between them.
        memcpy(raw, &c, sizeof raw);
        std::string e;
        for (int32_t v : raw) {
            e += std::to_string(v) + ",";
        }
        // Each unit is narrowed to one byte, so 0xB4C1 appears as 0xC1. The text serves to compare
        // two buffers, not to be read.
        for (const kuv_wchar *str : {c.str1, c.str2, c.str3}) {
            e += str == nullptr
                     ? "null"
                     : "[" + std::string(str, str + WStr(str).size()) + "]";
        }
        out.push_back(e);
    }
    return out;
}

// Replies arrive in pieces however the server's writes and the socket cut
// them: every field that spans two reads decodes as when the reply came
// whole, at every cut, and the next reply still starts at its first byte.
TEST_F(ClientTest, RepliesCutAnywhereDecodeAsWhole) {
    const std::u16string long_text(300, u'k');
    const std::u16string many(3000, u'm');
    struct Case {
        const char *what;
        std::string reply;
        int n;
        bool every_cut;
    } cases[] = {
        {"a string cut to 255 units, then short ones",
         conversion_reply(400,
                          {{long_text, u"ab", u""}, {u"\xB4C1", u"c", u"de"}}),
         2, true},
        {"strings beyond the area",
         conversion_reply(
             7, {{u"abc", u"d", u""}, {u"e", u"f", u""}, {u"g", u"", u""}}),
         3, true},
        {"more than one read",
         [&] {
             std::vector<std::vector<std::u16string>> entries(
                 3000, {u"\xB4C1", u"xy", u""});
             entries[1500][1] = many; // cut, well inside the reply
             // The entries as first built need 6 units each. The replaced string takes 256 after
             // the cut where "xy" took 3, and the extra 256 leaves room for that.
             return conversion_reply(3000 * 6 + 256, entries);
         }(),
         3000, false},
    };
    const WStr r = W("a");
    for (const Case &k : cases) {
        // The reply whole, as the reference.
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // An adopted socket needs no handshake, so the conversion request is the first thing on
        // the stream.
        std::unique_ptr<kt_server> s(kuv::client::adopt_socket(sv[0]));
        kt_env env = env_on(s.get());
        // The conversion below blocks until its reply arrives, so the server side needs a thread
        // of its own.
        std::thread whole([&] {
            fake::Conn c(sv[1]);
            c.read(kConvRequest);
            c.send(k.reply);
        });
        kt_result_buf ref;
        ASSERT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &ref), k.n)
            << k.what;
        whole.join();
        const std::vector<std::string> want = decoded(ref, k.n);

        std::vector<size_t> cuts;
        for (size_t at = 1; at < k.reply.size(); ++at) {
            // Short replies are cut at every byte. The long one is cut at its first 63 positions
            // and then at multiples of 4093, an odd step: 4093 leaves 1 over a multiple of four
            // and 8186 leaves 2, so the cuts reach different bytes of a field.
            if (k.every_cut || at % 4093 == 0 || at < 64) {
                cuts.push_back(at);
            }
        }
        for (size_t at : cuts) {
            // The first piece is read before the second is sent: the socket
            // is empty again once the client has taken it.
            std::thread peer([&] {
                // The same descriptor serves every round and is closed by the test at the end, so
                // Conn must not close it when it goes out of scope.
                fake::Conn c(sv[1]);
                c.read(kConvRequest);
                c.send(std::string_view(k.reply).substr(0, at));
                // left starts at 1 so that the socket is asked at least once. The count is taken
                // on the client's end, where unread bytes wait.
                for (int left = 1; left > 0;) {
                    ASSERT_EQ(ioctl(sv[0], FIONREAD, &left), 0);
                    if (left > 0) {
                        std::this_thread::yield();
                    }
                }
                c.send(std::string_view(k.reply).substr(at));
                c.read(kConvRequest);
                // A second reply straight after the cut one. It decodes properly only if the
                // client consumed exactly the bytes of the first.
                c.send(conversion_reply(6, {{u"z", u"", u""}}));
            });
            kt_result_buf buf, after;
            int n = kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf);
            // A failed conversion returns -1, which must not be used as a count of entries.
            std::vector<std::string> got = decoded(buf, std::max(n, 0));
            int next =
                kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &after);
            // Joined before the assertions, since a failing ASSERT returns at once and destroying
            // a joinable std::thread ends the process.
            peer.join();
            ASSERT_EQ(n, k.n) << k.what << ", cut at " << at;
            ASSERT_EQ(got, want) << k.what << ", cut at " << at;
            ASSERT_EQ(next, 1) << k.what << ", cut at " << at;
            EXPECT_EQ(WStr(after.clauses()[0].str1), W("z"));
        }
        close(sv[1]);
    }
}

TEST_F(ClientTest, PeerClosingMidReplyKillsTheConnection) {
    Peer peer(Peer::Kind::Unix);
    kt_server *s = open_with(peer, [&](Conn &c) {
        c.read(kConvRequest);
        std::string reply = conversion_reply(12, {{u"x", u"ab", u""}});
        // 30 bytes are the 8 of the head and 22 of integers, so the stream ends in the middle of
        // the sixth integer.
        c.send(reply.substr(0, 30));
    });
    ASSERT_NE(s, nullptr);
    kt_env env = env_on(s);
    kt_result_buf buf;
    const WStr r = W("a");
    EXPECT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    EXPECT_EQ(kt_isconnect(&env), -1);
    // The socket is given up as soon as the loss is noticed. Later calls on the record fail from
    // its dead state.
    EXPECT_EQ(s->socket, -1);
    // Cleared so that the next code is known to come from the new call and not from the
    // conversion.
    kuv_errorno = 0;
    EXPECT_EQ(kt_env_exist(s, "Bushu"), -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    EXPECT_EQ(kt_file_read(&env, "x"), -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    // Closing a dead connection reports the loss but still frees the record, so s must not be used
    // afterwards.
    EXPECT_EQ(kt_close(s), -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    peer.join();
}

TEST_F(ClientTest, WritingToAClosedPeerIsALostConnectionNotASignal) {
    // With the default action an unguarded write to the closed peer would kill the test process,
    // so even reaching the checks below proves something.
    signal(SIGPIPE, SIG_DFL);
    Peer peer(Peer::Kind::Unix);
    kt_server *s = open_with(peer, [](Conn &c) { c.close_now(); });
    ASSERT_NE(s, nullptr);
    peer.join();
    // The peer's close has reached our end: it reads as the end.
    pollfd closed{s->socket, POLLIN, 0};
    ASSERT_EQ(poll(&closed, 1, 5000), 1);
    int r = 0;
    // Up to three requests are allowed for the loss to show. The test does not require that the
    // first one notices it.
    for (int i = 0; i < 3 && r != -1; ++i) {
        r = kt_hinsi_number(s, W("x").c_str());
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    kt_close(s);
}

// What the server may have done while no request was in progress.
TEST_F(ClientTest, IdleCheckSeesAServerThatLeftWithoutTraffic) {
    struct Case {
        const char *what;
        std::function<void(int fd)> server_side;
        // One value serves three checks: the return of kt_check_idle, the dead field, and whether
        // an error code is set. Unasked bytes count as a loss because the next reply would be read
        // starting with them.
        int dead;
    } cases[] = {
        {"still there", [](int) {}, 0},
        {"ended the stream", [](int fd) { shutdown(fd, SHUT_WR); }, -1},
        {"sent bytes nobody asked for",
         [](int fd) { EXPECT_EQ(write(fd, "x", 1), 1); }, -1},
    };
    for (const Case &k : cases) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        std::unique_ptr<kt_server> s(kuv::client::adopt_socket(sv[0]));
        k.server_side(sv[1]);
        kuv_errorno = 0;
        EXPECT_EQ(kt_check_idle(s.get()), k.dead) << k.what;
        EXPECT_EQ(s->dead, k.dead) << k.what;
        EXPECT_EQ(kuv_errorno, k.dead != 0 ? KUV_ERR_DEAD : 0) << k.what;
        if (k.dead == 0) {
            // Nothing was sent.
            pollfd p{sv[1], POLLIN, 0};
            // The check must work by looking alone. Anything it wrote to the server would be taken
            // for the start of a request.
            EXPECT_EQ(poll(&p, 1, 0), 0);
        }
        close(sv[1]);
    }
    EXPECT_EQ(kt_check_idle(nullptr), -1);
}

TEST_F(ClientTest, NullHandlesFailWithoutTouchingTheError) {
    // Any nonzero code would do. It has to survive all the calls, unlike a dead connection, where
    // each call sets KUV_ERR_DEAD.
    kuv_errorno = 5;
    kt_result_buf buf;
    EXPECT_EQ(kt_env_exist(nullptr, "x"), -1);
    EXPECT_EQ(kt_file_read(nullptr, "x"), -1);
    EXPECT_EQ(kt_kanzen_sho(nullptr, nullptr, -1, nullptr, 1, -1, &buf), -1);
    EXPECT_EQ(kt_connect_lang(nullptr, "x", "ja_JP"), nullptr);
    EXPECT_EQ(kt_isconnect(nullptr), -1);
    EXPECT_EQ(kt_get_lang(nullptr), nullptr);
    EXPECT_EQ(kt_close(nullptr), -1);
    EXPECT_EQ(kuv_errorno, 5);
}

TEST_F(ClientTest, HostileCountsAllocateNothing) {
    // The counts cover values that are negative as signed integers, products too large to
    // allocate, and zero entries with a huge string area. That last kind must be refused although
    // a reply of zero entries and zero units is valid.
    struct Case {
        uint32_t n, units;
    } cases[] = {
        {0x7FFFFFFF, 0}, {0x80000000, 0}, {0xFFFFFFFE, 0},
        {0, 0x7FFFFFFF}, {1, 0xFFFFFFFF}, {0x00100000, 0x00100000},
        {0x00040000, 0},
    };
    for (const Case &k : cases) {
        Peer peer(Peer::Kind::Unix);
        kt_server *s = open_with(peer, [&](Conn &c) {
            c.read(kConvRequest);
            c.send(Bytes().u32(k.n).u32(k.units));
        });
        ASSERT_NE(s, nullptr);
        kt_env env = env_on(s);
        kt_result_buf buf;
        const WStr r = W("a");
        EXPECT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf), -1)
            << k.n << " " << k.units;
        EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
        // The peer ends after the head, so the error alone could come from the closed stream. The
        // null pointer is what shows that no room was made for the announced counts.
        EXPECT_EQ(buf.data, nullptr);
        EXPECT_EQ(kt_isconnect(&env), -1);
        peer.join();
        kt_close(s);
    }
}

TEST_F(ClientTest, BrokenExtensionListFailsTheOpen) {
    // A refusal of the list is harmless and the open succeeds without extensions. A count the
    // client cannot accept, or a list that breaks off, leaves the stream unusable and fails the
    // open.
    struct Case {
        const char *what;
        std::string reply;
        bool opens;
    } cases[] = {
        {"refused", Bytes().u32(-1).u32(49), true},
        {"count beyond every limit", Bytes().u32(0x7FFFFFFF), false},
        {"negative count", Bytes().u32(-5), false},
        {"cut after one entry", Bytes().u32(2).u32(5).str("yosoku"), false},
    };
    for (const Case &k : cases) {
        Peer peer(Peer::Kind::Unix);
        peer.serve([&](Conn &c, int) {
            c.read(fake::hello("unix").size());
            c.send(Bytes().u32(0));
            c.read(4);
            c.send(k.reply);
            // A refusal leaves a working connection behind; the other
            // replies end with the connection.
            if (k.opens && c.read(4) == kCloseRequest) {
                c.send(Bytes().u32(0));
            }
        });
        kt_server *s = kt_open_lang(nullptr, "ja_JP", 0);
        EXPECT_EQ(s != nullptr, k.opens) << k.what;
        if (s != nullptr) {
            EXPECT_EQ(s->extensions, nullptr);
            EXPECT_EQ(kt_close(s), 0) << k.what;
        } else {
            EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD) << k.what;
        }
        peer.join();
    }
}

// Builds a redirect answer: 1, the address length, the address, the port. The length is sent as
// given, but at most 64 bytes follow, so a case can announce more than arrives. Address bytes
// after the fourth are zero. The port has its two bytes swapped: 22273, or 0x5701, is sent as
// 0x0157.
std::string redirect_to(int port, int addr_len = 4) {
    Bytes b;
    b.u32(1).u32(static_cast<uint32_t>(addr_len));
    const char loopback[4] = {127, 0, 0, 1};
    for (int i = 0; i < addr_len && i < 64; ++i) {
        b.raw(std::string(1, i < 4 ? loopback[i] : 0));
    }
    // The port as it stands in the server's socket address.
    b.u32(static_cast<uint32_t>(((port & 0xFF) << 8) | (port >> 8)));
    return b.get();
}

TEST_F(ClientTest, RedirectGoesToTheNewServerWithThePlainHandshake) {
    if (const std::string &why = name_lookup_missing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Peer second(Peer::Kind::Tcp);
    Peer first(Peer::Kind::Unix);
    std::string after_redirect, handshake;
    first.serve([&](Conn &c, int) {
        // This handshake carries the display address, which adds four bytes to the one without.
        c.read(fake::hello("unix", 0xF00091, nullptr).size() + 4);
        c.send(redirect_to(second.port()));
        after_redirect = c.read(4);
        c.send(Bytes().u32(0));
    });
    second.serve([&](Conn &c, int) {
        // The new server must get the handshake without the display address, and with "unix" as
        // the host although it is reached over TCP.
        handshake = c.read(fake::hello("unix").size());
        c.send(Bytes().u32(0));
        c.read(4);
        c.send(Bytes().u32(0));
    });
    kt_server *s =
        kt_open_lang_with_display(nullptr, "ja_JP", "255.255.255.255", 2);
    ASSERT_NE(s, nullptr) << kuv_errorno;
    first.join();
    second.join();
    EXPECT_EQ(after_redirect, kCloseRequest);
    EXPECT_EQ(handshake, fake::hello("unix"));
    // The caller passed null, so a name here was found from the redirect's address. That lookup is
    // why the test may be skipped.
    EXPECT_STRNE(s->host_name, "");
    kt_close(s);
}

TEST_F(ClientTest, RedirectLoopStops) {
    if (const std::string &why = name_lookup_missing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Peer loop(Peer::Kind::Tcp);
    const int port = loop.port();
    // Every connection to this peer is sent back to the peer itself. The 20 it waits for are the 8
    // hops followed and the 12 connections made below.
    loop.serve(
        [port](Conn &c, int) {
            c.read(fake::hello("unix").size());
            c.send(redirect_to(port));
            c.read(4);
            c.send(Bytes().u32(0));
        },
        20);
    Peer first(Peer::Kind::Unix);
    first.serve([port](Conn &c, int) {
        c.read(fake::hello("unix").size());
        c.send(redirect_to(port));
        c.read(4);
        c.send(Bytes().u32(0));
    });
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 2), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_REDIRECT);
    first.join();
    // Eight hops are followed, the ninth is refused; unblock the rest.
    for (int i = 0; i < 12; ++i) {
        // Connected and closed at once, so the script's reads end early. Without these, join would
        // go on waiting for the rest of the 20.
        close(kuv::client::connect_ipv4(0x7F000001, port, 1));
    }
    EXPECT_EQ(loop.join(), 20);
}

TEST_F(ClientTest, RedirectAddressLengths) {
    // With 16 or 40 announced bytes the address is complete on the stream, so a goodbye can still
    // follow it. With -1 or 70000 the client cannot tell where the answer ends, so it closes
    // without a word and the peer reads nothing. Port 1 is expected to have no listener.
    struct Case {
        int len, code;
        bool goodbye; // the old connection is closed with a request
    } cases[] = {
        {16, KUV_ERR_REDIRECT, true},
        {40, KUV_ERR_REDIRECT_ADDR, true},
        {0, KUV_ERR_REDIRECT, true},
        {-1, KUV_ERR_REDIRECT_ADDR, false},
        {70000, KUV_ERR_REDIRECT_ADDR, false},
    };
    for (const Case &k : cases) {
        Peer peer(Peer::Kind::Unix);
        std::string after;
        peer.serve([&](Conn &c, int) {
            c.read(fake::hello("unix").size());
            c.send(redirect_to(1, k.len));
            after = c.read(4);
            c.send(Bytes().u32(0));
        });
        EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
        EXPECT_EQ(kuv_errorno, k.code) << k.len;
        peer.join();
        EXPECT_EQ(after, k.goodbye ? kCloseRequest : "") << k.len;
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
        .count();
}

// Every peer below would keep the client waiting for 3 s before it gives up
// and closes; the client must give up first, after its stall deadline.
constexpr int kPeerPatienceMs = 3000;
// Well below the peers' patience, and ten times the gap between the trickled bytes.
constexpr int kStallMs = 200;

TEST_F(ClientTest, SilentOrTricklingServersRunIntoTheStallDeadline) {
    enum class Op { Open, Convert };
    struct Case {
        const char *what;
        Op op;
        std::function<void(Conn &)> script;
        // In the second case the server's 53 must survive, though the goodbye after it runs into
        // the deadline.
        int code;
    } cases[] = {
        {"never answers the handshake", Op::Open,
         [](Conn &c) { c.read(fake::hello("unix").size()); }, KUV_ERR_DEAD},
        {"refuses the handshake, silent on the goodbye", Op::Open,
         [](Conn &c) {
             c.read(fake::hello("unix").size());
             c.send(Bytes().u32(-1).u32(53));
         },
         53},
        {"trickles an extension name that never ends", Op::Open,
         [](Conn &c) {
             c.read(fake::hello("unix").size());
             c.send(Bytes().u32(0));
             c.read(4);
             c.send(Bytes().u32(1).u32(5));
             // One byte every 20 ms: never a gap as long as the deadline.
             for (int i = 0; i < kPeerPatienceMs / 20; ++i) {
                 // A deadline started afresh by each byte would not expire here, so it must cover
                 // the wait as a whole. The script stops as soon as the client has gone.
                 if (!c.send("x") || c.wait_closed(20)) {
                     return;
                 }
             }
         },
         KUV_ERR_DEAD},
        {"sends a reply's head and goes silent", Op::Convert,
         [](Conn &c) {
             accept_open(c);
             c.read(kConvRequest);
             // Announces two entries and 10 units, then sends neither integers nor strings.
             c.send(Bytes().u32(2).u32(10));
         },
         KUV_ERR_DEAD},
    };
    kt_set_stall_timeout(kStallMs);
    for (const Case &k : cases) {
        Peer peer(Peer::Kind::Unix);
        bool client_left = false;
        peer.serve([&](Conn &c, int) {
            k.script(c);
            // True if the client closed its end while the peer was still waiting, so it tells
            // giving up from merely returning an error.
            client_left = c.wait_closed(kPeerPatienceMs);
        });
        auto t0 = std::chrono::steady_clock::now();
        if (k.op == Op::Open) {
            EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr) << k.what;
        } else {
            // The open is answered normally in this case. The deadline has to strike in the
            // conversion.
            kt_server *s = kt_open_lang(nullptr, "ja_JP", 0);
            ASSERT_NE(s, nullptr) << k.what;
            kt_env env = env_on(s);
            kt_result_buf buf;
            const WStr r = W("a");
            EXPECT_EQ(kt_kanzen_sho(&env, r.c_str(), -1, nullptr, 1, -1, &buf),
                      -1);
            EXPECT_EQ(kt_isconnect(&env), -1) << k.what;
            kt_close(s);
        }
        double waited = seconds_since(t0);
        EXPECT_EQ(kuv_errorno, k.code) << k.what;
        // The bound lies between the 200 ms deadline and the 3 s after which the peer would end
        // the wait itself.
        EXPECT_LT(waited, 2.0) << k.what;
        peer.join();
        EXPECT_TRUE(client_left) << k.what;
    }
}

TEST_F(ClientTest, RedirectWhoseGoodbyeGoesUnansweredStillOpens) {
    if (const std::string &why = name_lookup_missing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    kt_set_stall_timeout(kStallMs);
    Peer second(Peer::Kind::Tcp);
    Peer first(Peer::Kind::Unix);
    first.serve([&](Conn &c, int) {
        c.read(fake::hello("unix").size());
        c.send(redirect_to(second.port()));
        // The goodbye is left unanswered and the connection open. The client must carry on with
        // the new server all the same.
        c.wait_closed(kPeerPatienceMs);
    });
    second.serve([&](Conn &c, int) {
        accept_open(c);
        c.wait_closed(kPeerPatienceMs);
    });
    auto t0 = std::chrono::steady_clock::now();
    kt_server *s = kt_open_lang(nullptr, "ja_JP", 0);
    EXPECT_LT(seconds_since(t0), 2.0);
    ASSERT_NE(s, nullptr) << kuv_errorno;
    // The trouble with the old connection must not mark the record that now belongs to the new
    // one.
    EXPECT_EQ(s->dead, 0);
    first.join();
    // Closed before the join because the second peer is waiting for the client to leave.
    kt_close(s);
    second.join();
}

// A server that sends every client on to itself and never answers the
// goodbyes: the open fails once the hops run out, without waiting for any of
// them, and every hop still gets its goodbye.
TEST_F(ClientTest, RedirectGoodbyesAreSentButNotWaitedFor) {
    if (const std::string &why = name_lookup_missing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr int kStall = 400;
    kt_set_stall_timeout(kStall);
    Peer loop(Peer::Kind::Tcp);
    const int port = loop.port();
    // Atomic because the scripts of both peers count here.
    std::atomic<int> goodbyes{0};
    auto hop = [port, &goodbyes](Conn &c, int) {
        c.read(fake::hello("unix").size());
        c.send(redirect_to(port));
        if (c.read(4) == kCloseRequest) {
            ++goodbyes;
        }
        c.wait_closed(kPeerPatienceMs);
    };
    // One connection per hop allowed. The first peer is not among them, which is where the + 1 in
    // the goodbye count comes from.
    loop.serve(hop, kuv::client::kMaxRedirects);
    Peer first(Peer::Kind::Unix);
    first.serve(hop);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_REDIRECT);
    // The bound is a single stall deadline for the entire open, so waiting out even one unanswered
    // goodbye would break it.
    EXPECT_LT(seconds_since(t0), kStall / 1000.0);
    first.join();
    EXPECT_EQ(loop.join(), kuv::client::kMaxRedirects);
    EXPECT_EQ(goodbyes, kuv::client::kMaxRedirects + 1);
}

// A Unix listener that accepts nobody, with its queue full.
class FullBacklog {
public:
    FullBacklog() {
        std::string path = kuv_socket_path();
        kuvtest::write_file(path, ""); // makes the directories
        // Binding to a path that already exists fails, so the file goes and its directories stay.
        unlink(path.c_str());
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The copy includes the terminator. The path must fit in sun_path, which holds as long as
        // the test root is short.
        memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        listener_.reset(socket(AF_UNIX, SOCK_STREAM, 0));
        EXPECT_EQ(
            bind(listener_.get(), reinterpret_cast<sockaddr *>(&sa), sizeof sa),
            0);
        EXPECT_EQ(listen(listener_.get(), 0), 0);
        // Connections that nobody accepts pile up until the queue is full. A non-blocking connect
        // to a Unix socket then fails with EAGAIN on Linux. After any other error, or 64
        // successes, full_ stays false.
        for (int i = 0; i < 64; ++i) {
            kuv::UniqueFd f(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
            if (connect(f.get(), reinterpret_cast<sockaddr *>(&sa),
                        sizeof sa) != 0) {
                full_ = errno == EAGAIN;
                break;
            }
            // Kept open for the life of the object, since each one holds its place in the queue.
            fillers_.push_back(std::move(f));
        }
    }
    bool full() const { return full_; }

private:
    kuv::UniqueFd listener_;
    std::vector<kuv::UniqueFd> fillers_;
    bool full_ = false;
};

TEST_F(ClientTest, UnixConnectToAFullBacklogTimesOut) {
    FullBacklog backlog;
    // Without a full queue the connect would succeed, and the open would wait for a handshake
    // answer instead.
    ASSERT_TRUE(backlog.full());
    // The caller's time-out in seconds ...
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 1), nullptr);
    double waited = seconds_since(t0);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 3.0);
    // ... or, without one, as the radical tool opens, the stall deadline.
    kt_set_stall_timeout(kStallMs);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kt_open_lang(nullptr, "ja_JP", 0), nullptr);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    // Shorter than the one-second wait before it, so the 200 ms stall deadline must have ended
    // this connect.
    EXPECT_LT(seconds_since(t0), 1.0);
    struct sigaction old {};
    sigaction(SIGALRM, nullptr, &old);
    EXPECT_EQ(old.sa_handler, SIG_DFL);
}

TEST_F(ClientTest, CommandAboveTheProtocolLevelIsNotSent) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::unique_ptr<kt_server> s(kuv::client::adopt_socket(sv[0]));
    // Makes this connection the current one. The request calls below take no server argument and
    // work on it.
    ASSERT_TRUE(kuv::client::prologue(s.get()));
    // The command's level is above what this connection has agreed to, so it is refused before
    // anything is put on the wire.
    EXPECT_FALSE(kuv::client::request_begin(0xF02001));
    EXPECT_EQ(kuv_errorno, KUV_ERR_LEVEL);
    // A caller that ignores the refusal may still add fields and flush. The fields must be dropped
    // and the flush must fail.
    kuv::client::put_u32(1);
    EXPECT_EQ(kuv::client::request_flush(), -1);
    // The refusal concerns one command, and the connection stays usable for others.
    EXPECT_EQ(s->dead, 0);
    // Ends the client's sending side so that the read below returns 0 if nothing was sent.
    // Otherwise it would block.
    shutdown(sv[0], SHUT_WR);
    char b;
    EXPECT_EQ(read(sv[1], &b, 1), 0);
    close(sv[1]);
}

} // namespace
