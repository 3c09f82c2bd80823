// The orbim stand-in against a bare Xlib peer: what it owns, what it pushes,
// what it reads back and logs, and how it is driven.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <xcb-imdkit/imclient.h>
#include <xcb/xcb.h>

#include "tests/standin/orbim/driver.h"
#include "tests/standin/orbim/fake_peer.h"
#include "tests/support/kuvtest.h"

using orbimtest::Event;
using orbimtest::FakePeer;
using orbimtest::Standin;

namespace {

// The 35 settings words, at indices 0 to 34, that are in force before anything changes them. A
// pushed record appends the number of list entries at 35 and the attached-word value at 36, so it
// has 37 words while the list is empty.
const std::vector<long> kDefaultWords = {
    1, 1, 1, -1, 1, 0, 1, 1, 3, -2, -4, -40, 1, 1, 0, 0,  0, 3,
    1, 1, 1, 0,  1, 5, 0, 0, 0, 0,  0,  1,   1, 0, 0, 33, 16};

// Logged arrays come back as long long while Xlib hands out format 32 data as long; the copy lets
// the two be compared.
std::vector<long long> as_ll(const std::vector<long> &v) {
    return {v.begin(), v.end()};
}

// Announces and takes the three messages of the push, checking their order.
void announce_and_take_push(FakePeer &peer, Standin &orbim) {
    peer.announce();
    // The announcement counts as code 3. Waiting for it first tells an announcement that never
    // arrived from a push that went wrong. A failed ASSERT leaves only this helper, so the calling
    // test runs on.
    ASSERT_EQ(orbim.cmd("wait 3").ev(), "ok");
    for (long code : {65L, 49L, 71L}) {
        auto m = peer.next_message();
        ASSERT_TRUE(m) << "no message " << code;
        EXPECT_EQ(m->format, 32);
        EXPECT_EQ(m->data.l[0], 4001);
        EXPECT_EQ(m->data.l[1], code);
        // Code 65 is the message that goes with the two properties; 49 and 71 are checked by their
        // codes alone.
        if (code == 65) {
            peer.read_root("_ENV_PROP_FIKUV_ja_JP");
            peer.read_root("_ENV_PROP_FIKUV_LIST_ja_JP");
        }
    }
}

// An XIM client on a connection of its own: it opens, makes an input
// context and forwards a key, then vanishes (its connection ends without a
// close). False when it did not get as far.
bool vanishing_xim_client() {
    // The null name means $DISPLAY, the server the rest of the test uses.
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    xcb_xim_t *im = xcb_xim_create(c, screen, "@im=_ORBIM");
    struct State {
        bool opened = false;
        xcb_xic_t ic = 0;
    } st;
    // The callbacks write through &st, so st has to outlive the loop that dispatches their events.
    xcb_xim_open(
        im,
        [](xcb_xim_t *, void *p) { static_cast<State *>(p)->opened = true; },
        false, &st);
    bool asked = false, keyed = false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Each round moves on by what the callbacks have stored: opened allows the request for an
    // input context, and its id allows the key, which ends the loop. With nothing arriving, 1000
    // rounds of a 5 ms poll give up after about five seconds.
    for (int t = 0; t < 1000 && !keyed; ++t) {
        if (st.opened && !asked) {
            uint32_t style = XCB_IM_PreeditNothing | XCB_IM_StatusNothing;
            // A request that is refused leaves asked false, so the next round tries again. The
            // attribute list is variadic and takes pointers to the values; the nullptr ends it.
            asked = xcb_xim_create_ic(
                im,
                [](xcb_xim_t *, xcb_xic_t ic, void *p) {
                    static_cast<State *>(p)->ic = ic;
                },
                &st, XCB_XIM_XNInputStyle, &style, XCB_XIM_XNClientWindow,
                &root, XCB_XIM_XNFocusWindow, &root, nullptr);
        }
        if (st.ic != 0) {
            xcb_key_press_event_t key{};
            key.response_type = XCB_KEY_PRESS;
            key.detail = 38;
            key.same_screen = 1;
            xcb_xim_forward_event(im, st.ic, &key);
            keyed = true;
        }
        // Sends this round's requests before waiting for their answers. The forwarded key depends
        // on it too: the loop ends with that round, so no later flush would send it.
        xcb_flush(c);
        pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 5);
        // Empties the whole queue, because poll() watches only the socket and would not wake for
        // events xcb has already read from it. The events are allocated by xcb and are the
        // caller's to free.
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            xcb_xim_filter_event(im, e);
            free(e);
        }
    }
    // Dropping the connection without having asked to close the context or the input method is
    // what makes this client vanish.
    xcb_disconnect(c);
    xcb_xim_destroy(im);
    return keyed;
}

// Returns the heap figure from the memory command. The sync before it lets two readings be taken
// at comparable moments.
long long heap(Standin &orbim) {
    orbim.cmd("sync");
    return orbim.cmd("memory").n("heap");
}

} // namespace

// On a display with one screen the selection is plain _ORBIM, and the numbered form must stay
// without an owner. One window holds all three start selections.
TEST(OrbimStandin, OwnsTheStartSelectionsOnOneScreen) {
    Standin orbim;
    FakePeer peer;
    Window w = static_cast<Window>(orbim.ready().n("window"));
    ASSERT_NE(w, 0u);
    for (const char *sel :
         {"_ORBIM", "_ENV_PROP_START_ja_JP", "_BUSHU_START_PRO"}) {
        EXPECT_EQ(peer.owner(sel), w) << sel;
    }
    EXPECT_EQ(peer.owner("_ORBIM.0"), Window(None));
}

TEST(OrbimStandin, NamesTheDefaultScreenOnASeveralScreenDisplay) {
    orbimtest::PrivateXvfb x(2);
    ASSERT_TRUE(x.ok());
    Standin orbim({}, x.display(1));
    EXPECT_EQ(orbim.ready().n("screens"), 2);
    EXPECT_EQ(orbim.ready().n("screen"), 1);
    // Selections belong to the whole display, so a peer that connects through screen 0 still sees
    // the owner of _ORBIM.1.
    FakePeer peer(x.display(0).c_str());
    Window w = static_cast<Window>(orbim.ready().n("window"));
    EXPECT_EQ(peer.owner("_ORBIM.1"), w);
    EXPECT_EQ(peer.owner("_ORBIM"), Window(None));
}

TEST(OrbimStandin, AnswersTheAnnouncementWithTheSettingsInForce) {
    Standin orbim;
    FakePeer peer;
    peer.announce();
    ASSERT_EQ(orbim.cmd("wait 3").ev(), "ok");
    ASSERT_EQ(orbim.all("utility").size(), 1u);
    EXPECT_EQ(orbim.all("utility")[0].n("window"),
              static_cast<long long>(peer.window()));

    auto m = peer.next_message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->data.l[1], 65);
    // The record is on the root window before the message that names it.
    auto rec = peer.read_root("_ENV_PROP_FIKUV_ja_JP");
    ASSERT_TRUE(rec.present);
    EXPECT_EQ(rec.type, XA_INTEGER);
    EXPECT_EQ(rec.format, 32);
    std::vector<long> want = kDefaultWords;
    want.push_back(0); // n
    want.push_back(0); // attached-word value
    EXPECT_EQ(rec.words, want);
    // An empty list is still a property of type STRING with no bytes, which differs from the
    // absent property that "push nolist" leaves.
    auto list = peer.read_root("_ENV_PROP_FIKUV_LIST_ja_JP");
    EXPECT_TRUE(list.present);
    EXPECT_EQ(list.type, XA_STRING);
    EXPECT_EQ(list.bytes, "");
    for (long code : {49L, 71L}) {
        m = peer.next_message();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->data.l[0], 4001);
        EXPECT_EQ(m->data.l[1], code);
    }

    // A changed record with two list entries.
    for (const char *c : {"word 3 1", "word 34 18", "fuzoku 7",
                          "list ab \"\\xa4\\xa2c\"", "list \"\" z", "push"}) {
        ASSERT_EQ(orbim.cmd(c).ev(), "ok") << c;
    }
    m = peer.next_message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->data.l[1], 65);
    rec = peer.read_root("_ENV_PROP_FIKUV_ja_JP");
    // 35 settings, the entry count, the attached-word value and two lengths for each of the two
    // entries: 35 + 1 + 1 + 4 = 41.
    ASSERT_EQ(rec.words.size(), 41u);
    EXPECT_EQ(rec.words[3], 1);
    EXPECT_EQ(rec.words[34], 18);
    EXPECT_EQ(rec.words[35], 2);
    EXPECT_EQ(rec.words[36], 7);
    // The lengths are in bytes, entry by entry: "ab" is 2, the two escaped bytes with c are 3, the
    // empty text is 0 and "z" is 1. The list property joins the texts without separators, so these
    // numbers are the only way to split it.
    EXPECT_EQ((std::vector<long>(rec.words.begin() + 37, rec.words.end())),
              (std::vector<long>{2, 3, 0, 1}));
    // The literal is broken before "cz" because c is a hex digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(peer.read_root("_ENV_PROP_FIKUV_LIST_ja_JP").bytes, "ab\xa4\xa2"
                                                                  "cz");

    // Without the list property, as a broken server would send it.
    ASSERT_EQ(orbim.cmd("push nolist").ev(), "ok");
    ASSERT_TRUE(peer.next_message());
    EXPECT_TRUE(peer.read_root("_ENV_PROP_FIKUV_ja_JP").present);
    EXPECT_FALSE(peer.read_root("_ENV_PROP_FIKUV_LIST_ja_JP").present);
}

TEST(OrbimStandin, NoPushLeavesTheAnnouncementUnanswered) {
    Standin orbim({"--no-push"});
    FakePeer peer;
    peer.announce();
    // Once this returns, the announcement is known to have arrived, so the silence that follows is
    // due to --no-push and not to a lost message.
    ASSERT_EQ(orbim.cmd("wait 3").ev(), "ok");
    EXPECT_FALSE(peer.next_message(200));
}

TEST(OrbimStandin, ReadsDeletesAndLogsWhatTheUtilitySends) {
    Standin orbim;
    FakePeer peer;
    // Takes the messages of the first push off the queue, so that next_message() further down
    // returns those of the push commands.
    announce_and_take_push(peer, orbim);

    // The values run from -3 to 32, all different, so a lost or shifted word shows, and the
    // negative ones check that signs survive.
    std::vector<long> mine(36);
    for (size_t i = 0; i < mine.size(); ++i) {
        mine[i] = static_cast<long>(i) - 3;
    }
    peer.write_words("_ENV_PROP_FIKUV_ja_JP", mine);
    peer.send(peer.owner("_ENV_PROP_START_ja_JP"), 4001, 65);
    ASSERT_EQ(orbim.cmd("wait 65").ev(), "ok");
    auto props = orbim.props("_ENV_PROP_FIKUV_ja_JP");
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].s("type"), "INTEGER");
    EXPECT_EQ(props[0].n("format"), 32);
    EXPECT_EQ(props[0].a("words"), as_ll(mine));
    EXPECT_FALSE(peer.read_root("_ENV_PROP_FIKUV_ja_JP").present);

    // That record is now in force: pushed back with word 35 as word 36.
    ASSERT_EQ(orbim.cmd("push").ev(), "ok");
    ASSERT_TRUE(peer.next_message());
    // The utility's record has no list count, so its word 35 moves up by one when pushed: back[35]
    // is the count, 0, and back[36] is mine[35], 32.
    auto back = peer.read_root("_ENV_PROP_FIKUV_ja_JP").words;
    ASSERT_EQ(back.size(), 37u);
    EXPECT_EQ(std::vector<long>(back.begin(), back.begin() + 35),
              std::vector<long>(mine.begin(), mine.begin() + 35));
    EXPECT_EQ(back[35], 0);
    EXPECT_EQ(back[36], mine[35]);

    // An empty record (a Cancel before any record) is logged, changes
    // nothing.
    peer.write_words("_ENV_PROP_FIKUV_ja_JP", {});
    peer.send(peer.owner("_ENV_PROP_START_ja_JP"), 4001, 65);
    ASSERT_EQ(orbim.cmd("wait 65").ev(), "ok");
    // back() is the newest log entry, the empty record; the entry of the 36 words stays in the log
    // before it.
    EXPECT_EQ(orbim.props("_ENV_PROP_FIKUV_ja_JP").back().n("n"), 0);
    ASSERT_EQ(orbim.cmd("push").ev(), "ok");
    ASSERT_TRUE(peer.next_message());
    EXPECT_EQ(peer.read_root("_ENV_PROP_FIKUV_ja_JP").words[36], mine[35]);

    // Key bindings, and a code without its property.
    peer.write_bytes("_ENV_PROP_KEYBIND_ja_JP", std::string("a\0b", 3));
    peer.send(peer.owner("_ENV_PROP_START_ja_JP"), 4001, 68);
    peer.send(peer.owner("_ENV_PROP_START_ja_JP"), 4001, 78);
    // Both codes come from one connection and arrive in order, so waiting for 78 covers 68 as
    // well.
    ASSERT_EQ(orbim.cmd("wait 78").ev(), "ok");
    auto key = orbim.props("_ENV_PROP_KEYBIND_ja_JP");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(orbimtest::unhex(key[0].s("hex")), std::string("a\0b", 3));
    auto rk = orbim.props("_ENV_PROP_RKSTYLE_ja_JP");
    ASSERT_EQ(rk.size(), 1u);
    // A missing property still gets its log entry, marked present 0, so a test can tell it from a
    // code that was not handled.
    EXPECT_EQ(rk[0].n("present"), 0);
}

TEST(OrbimStandin, SendsWhatItIsToldAndRefusesBadCommands) {
    Standin orbim;
    FakePeer peer;
    EXPECT_EQ(orbim.cmd("send 80").ev(), "error"); // nobody announced yet
    announce_and_take_push(peer, orbim);

    // raw sets all five words itself, where other commands supply some. 0x10 arriving as 16 shows
    // that hexadecimal numbers are taken.
    ASSERT_EQ(orbim.cmd("raw 4000 81 -1 0x10 5").ev(), "ok");
    auto m = peer.next_message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->window, peer.window());
    EXPECT_EQ(m->format, 32);
    EXPECT_EQ((std::vector<long>(m->data.l, m->data.l + 5)),
              (std::vector<long>{4000, 81, -1, 16, 5}));

    ASSERT_EQ(orbim.cmd("keybind 55 1 \"a b\" c").ev(), "ok");
    m = peer.next_message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->data.l[1], 57);
    auto key = peer.read_root("_ENV_PROP_KEYBIND_ja_JP");
    EXPECT_EQ(key.type, XA_STRING);
    // The two numbers become one byte each, 55 being 0x37, and each text follows with a NUL of its
    // own: 2 + 4 + 2 = 8 bytes. The literal is broken after \x01 because the escape would
    // otherwise take in the a.
    EXPECT_EQ(key.bytes, std::string("\x37\x01"
                                     "a b\0c\0",
                                     8));

    ASSERT_EQ(orbim.cmd("prop _KUV_X CARDINAL 16 1 -2").ev(), "ok");
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // Xlib returns format 16 items as an array of short, hence the cast below. The read also
    // deletes the property, because the ten units asked for cover all of it.
    XGetWindowProperty(peer.dpy(), peer.root(), peer.atom("_KUV_X"), 0, 10,
                       True, AnyPropertyType, &type, &format, &n, &after,
                       &data);
    EXPECT_EQ(type, XA_CARDINAL);
    EXPECT_EQ(format, 16);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(reinterpret_cast<short *>(data)[1], -2);
    XFree(data);
    // 300000 bytes is more than a core X request can carry (65535 units of four bytes, 262140), so
    // this checks that large properties get through whole. The fill byte 65 is 'A'.
    ASSERT_EQ(orbim.cmd("propfill _KUV_X STRING 8 300000 65").ev(), "ok");
    EXPECT_EQ(peer.read_root("_KUV_X").bytes, std::string(300000, 'A'));

    for (const char *bad :
         {"frobnicate", "send", "send x", "word 35 1", "word -1 0", "list a",
          "prop _KUV_X STRING 7 a", "prop _KUV_X INTEGER 32 q", "keybind 1",
          "list \"open", "list \"\\xg0\" b", "sendbushu 2005", "sleep",
          "sleep -1"}) {
        EXPECT_EQ(orbim.cmd(bad).ev(), "error") << bad;
    }
    EXPECT_EQ(orbim.cmd("status").ev(), "ok");
}

TEST(OrbimStandin, WaitTakesMessagesThatCameBeforeAndTimesOut) {
    Standin orbim;
    FakePeer peer;
    Window o = peer.owner("_ENV_PROP_START_ja_JP");
    peer.send(o, 4001, 70);
    peer.send(o, 4001, 70);
    peer.send(o, 17, 70); // logged like any other
    XSync(peer.dpy(), False);
    ASSERT_EQ(orbim.cmd("sync").ev(), "ok");
    Event first = orbim.cmd("wait 70");
    ASSERT_EQ(first.ev(), "ok");
    Event second = orbim.cmd("wait 70");
    ASSERT_EQ(second.ev(), "ok");
    EXPECT_LE(first.n("at"), second.n("at"));
    // Each wait uses up one message, oldest first. The third matches by its code in word 1 even
    // though its word 0 is 17, and then nothing is left for the fourth, which times out.
    EXPECT_EQ(orbim.cmd("wait 70 100").ev(), "ok"); // the one with word 0 17
    Event none = orbim.cmd("wait 70 100");
    EXPECT_EQ(none.ev(), "error");
    EXPECT_EQ(none.s("what"), "timeout");
    // Waiting does not take messages out of the log: all three are still listed, in the order they
    // were sent.
    EXPECT_EQ(orbim.messages(70).size(), 3u);
    EXPECT_EQ(orbim.messages(70)[2].a("data")[0], 17);
}

TEST(OrbimStandin, FollowsTheUtilityWindowMappingAndItsEnd) {
    Standin orbim;
    FakePeer peer;
    announce_and_take_push(peer, orbim);
    XMapWindow(peer.dpy(), peer.window());
    XFlush(peer.dpy());
    Event mapped = orbim.cmd("waitmap");
    ASSERT_EQ(mapped.ev(), "ok");
    EXPECT_GT(mapped.n("at"), 0);
    XUnmapWindow(peer.dpy(), peer.window());
    XFlush(peer.dpy());
    EXPECT_EQ(orbim.cmd("waitunmap").ev(), "ok");
    // The earlier mapping does not count again: the window is unmapped by now, so this wait runs
    // out.
    EXPECT_EQ(orbim.cmd("waitmap 100").ev(), "error");

    XDestroyWindow(peer.dpy(), peer.window());
    XSync(peer.dpy(), False);
    ASSERT_EQ(orbim.cmd("sync").ev(), "ok");
    EXPECT_EQ(orbim.cmd("send 80").ev(), "error");
    EXPECT_EQ(orbim.cmd("status").ev(), "ok");
}

TEST(OrbimStandin, StartsTheProgramsWithTheirDisplay) {
    kuvtest::TempRoot root;
    std::string args = root / "args";
    std::string script = root / "fake";
    // The script writes its arguments one per line to a file named after itself, so each run
    // replaces the record of the one before. Its exit status of 3 is a value that a successful run
    // would not give.
    kuvtest::write_file(script,
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                        "echo on-stdout\nexit 3\n");
    chmod(script.c_str(), 0755);
    Standin orbim({"--envutil", script, "--bushu", script});
    std::string display = orbim.ready().s("display");

    ASSERT_EQ(orbim.cmd("start -v").ev(), "ok");
    Event done = orbim.cmd("waitexit");
    ASSERT_EQ(done.ev(), "ok");
    EXPECT_EQ(done.n("status"), 3);
    // start puts -w before the given arguments and --display after them; bushu, checked further
    // down, adds only the display.
    EXPECT_EQ(kuvtest::read_file(script + ".args"),
              "-w\n-v\n--display\n" + display + "\n");
    // The program's own output must not mix into the log.
    for (const auto &e : orbim.events()) {
        EXPECT_EQ(e.line.find("on-stdout"), std::string::npos);
    }

    ASSERT_EQ(orbim.cmd("bushu -D localhost").ev(), "ok");
    EXPECT_EQ(orbim.cmd("sleep 1").ev(), "ok");
    // The exit is logged some time after the command returns. Waiting for the second one makes
    // sure that the script has finished rewriting its arguments file.
    for (int i = 0; i < 200 && orbim.all("exit").size() < 2; ++i) {
        orbim.cmd("sync");
    }
    EXPECT_EQ(kuvtest::read_file(script + ".args"),
              "-D\nlocalhost\n--display\n" + display + "\n");
}

// A second start that the program refuses (the radical tool runs once per
// display) must not make the stand-in forget the first: quit ends every
// program it started, or the first would block every later start.
TEST(OrbimStandin, QuitEndsEveryProgramItStarted) {
    kuvtest::TempRoot root;
    std::string script = root / "tool";
    kuvtest::write_file(script,
                        "#!/bin/sh\n"
                        "case \" $* \" in *\" refuse \"*) exit 1;; esac\n"
                        "exec sleep 60\n");
    chmod(script.c_str(), 0755);
    for (const char *cmd : {"bushu", "start"}) {
        SCOPED_TRACE(cmd);
        pid_t first = 0;
        {
            Standin orbim({"--envutil", script, "--bushu", script});
            ASSERT_EQ(orbim.cmd(std::string(cmd) + " keep").ev(), "ok");
            ASSERT_EQ(orbim.cmd(std::string(cmd) + " refuse").ev(), "ok");
            auto started = orbim.all("started");
            ASSERT_EQ(started.size(), 2u);
            first = static_cast<pid_t>(started[0].n("pid"));
            pid_t second = static_cast<pid_t>(started[1].n("pid"));
            // Waits for the refused start to end, so that quit is given when the newest program is
            // gone and only the first still runs.
            for (int i = 0; i < 200 && orbim.all("exit").empty(); ++i) {
                orbim.cmd("sync");
            }
            auto exits = orbim.all("exit");
            ASSERT_EQ(exits.size(), 1u);
            EXPECT_EQ(exits[0].n("pid"), second);
            EXPECT_EQ(orbim.cmd("quit").ev(), "ok");
        }
        // Reaped by the stand-in, or, once it is gone, by init.
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            // Signal 0 only asks whether the pid exists. A process that has ended but is not
            // reaped still counts, so ESRCH means ended and reaped; the loop allows about three
            // seconds.
            gone = kill(first, 0) != 0 && errno == ESRCH;
            if (!gone) {
                usleep(10000);
            }
        }
        EXPECT_TRUE(gone) << "pid " << first << " still runs";
        // Keeps a failed test from leaving its sleep behind.
        if (!gone) {
            kill(first, SIGKILL);
        }
    }
}

// What the stand-in keeps of an XIM client goes with the client's window.
// (xcb-imdkit itself keeps the record of a client gone for the next one, and
// loses those of several gone at once: see the stand-in's notes.)
TEST(OrbimStandin, XimClientsThatVanishOneAfterAnotherLeaveNothing) {
    Standin orbim;
    // Its XIM server comes up after the rest.
    for (int t = 0; t < 200 && orbim.all("xim_ready").empty(); ++t) {
        orbim.cmd("sync");
    }
    auto gone = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(vanishing_xim_client()) << i;
            // Its end reaches the stand-in before the next one comes.
            size_t want = orbim.all("xim_connect").size();
            for (int t = 0;
                 t < 200 && orbim.all("xim_disconnect").size() < want; ++t) {
                orbim.cmd("sync");
            }
        }
    };
    gone(20); // buffers grow to their size with the first ones
    long long before = heap(orbim);
    gone(60);
    long long after = heap(orbim);
    EXPECT_EQ(orbim.all("xim_disconnect").size(), 80u);
    // The limit is 480 bytes, under eight for each of the 60 clients, so even one pointer kept per
    // client on a 64-bit system would reach it.
    EXPECT_LT(after - before, 60 * 8) << before << " -> " << after;
}

TEST(OrbimStandin, TalksToTheRadicalTool) {
    Standin orbim;
    FakePeer tool;
    Window o = tool.owner("_BUSHU_START_PRO");
    // The radical tool's messages carry the code in the first word.
    tool.send(o, 2000, static_cast<long>(tool.window()));
    ASSERT_EQ(orbim.cmd("wait 2000").ev(), "ok");
    ASSERT_EQ(orbim.cmd("sendbushu 2005").ev(), "ok");
    auto m = tool.next_message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->data.l[0], 2005);

    // The answer: 16-bit units in the tool's byte order, no terminator.
    const unsigned short units[] = {0xb4c1, 0x0041};
    tool.write_bytes("_BUSHU_START_PRO_OK",
                     std::string(reinterpret_cast<const char *>(units), 4));
    tool.send(o, 2003, 0);
    ASSERT_EQ(orbim.cmd("wait 2003").ev(), "ok");
    auto answer = orbim.props("_BUSHU_START_PRO_OK");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(orbimtest::unhex(answer[0].s("hex")),
              std::string(reinterpret_cast<const char *>(units), 4));
    // The log gives the same four bytes three ways: raw as hex, as two 16-bit numbers, and as
    // text, where 0xb4c1 reads 漢 and 0x41 reads A.
    EXPECT_EQ(answer[0].a("units"), (std::vector<long long>{0xb4c1, 0x41}));
    EXPECT_EQ(answer[0].s("text"), "漢A");
    EXPECT_FALSE(tool.read_root("_BUSHU_START_PRO_OK").present);
}
