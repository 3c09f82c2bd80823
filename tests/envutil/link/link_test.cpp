// The link with orbim in one process: our window and the real GDK filter on
// one side, the orbim stand-in on the other, asserted from its log.
#include "tests/envutil/link/link_support.h"
// After gtest (in link_support.h).
#include <random>

#include <X11/Xatom.h>
#include <sys/resource.h>

#include "common/x11/orbim_check.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/henv.h"
#include "envutil/link/link.h"
#include "envutil/shell/buttons.h"
#include "envutil/ui/window.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::x11;
using namespace kuv::env;

using linktest::LinkTest;
using linktest::seen;
using orbimtest::Event;

namespace {

const std::vector<long long> kStandinWords = {
    1, 1, 1, -1, 1, 0, 1, 1, 3, -2, -4, -40, 1, 1, 0, 0,  0, 3,
    1, 1, 1, 0,  1, 5, 0, 0, 0, 0,  0,  1,   1, 0, 0, 33, 16};

constexpr const char *kRecord = "_ENV_PROP_FIKUV_ja_JP";
constexpr const char *kList = "_ENV_PROP_FIKUV_LIST_ja_JP";
constexpr const char *kKey = "_ENV_PROP_KEYBIND_ja_JP";

// 37 + 2n words as orbim writes them, words 0-34 = 100 + i.
std::vector<long> incoming(long n, long fuzoku, size_t pairs) {
    // The count n and the pairs really written are separate, so that a record can contradict
    // itself: incoming(2, 0, 1) has 39 words, while n = 2 calls for 41.
    std::vector<long> w;
    for (long i = 0; i < 35; ++i) {
        w.push_back(100 + i);
    }
    w.push_back(n);
    w.push_back(fuzoku);
    for (size_t i = 0; i < 2 * pairs; ++i) {
        w.push_back(1);
    }
    return w;
}

std::vector<long long> words35(const std::array<std::int32_t, 35> &a) {
    return {a.begin(), a.end()};
}

} // namespace

// Follows one start from the announcement to the settings in force. The announcement is code 3
// behind the marker word 4001, and its sender is our own window.
TEST_F(LinkTest, AnnouncesItselfAndTakesTheSettingsInForce) {
    link();
    auto ann = orbim->messages(3);
    ASSERT_EQ(ann.size(), 1u);
    EXPECT_EQ(ann[0].a("data"), (std::vector<long long>{4001, 3, 0, 0, 0}));
    EXPECT_EQ(ann[0].s("type"), "None");
    EXPECT_EQ(orbim->all("utility")[0].n("window"),
              static_cast<long long>(xid()));
    EXPECT_EQ(window_top, xid());
    EXPECT_EQ(window_orbim,
              static_cast<unsigned long>(orbim->ready().n("window")));

    // The push: record, key style, romaji style, each taken as in force
    // (the styles change no page until the key and romaji modules take
    // them).
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 1; }));
    // The two styles come after the record; once they are handled too, the count below shows that
    // they caused no second fill.
    settle();
    EXPECT_EQ(seen.fikuv_calls, 1);
    EXPECT_EQ(words35(seen.fikuv), kStandinWords);
    // The 35 words and the attached-word value; the count n is not kept among them.
    EXPECT_EQ(fikuvlen_orbim, 36);
    EXPECT_FALSE(apply_sensitive());
    EXPECT_EQ(save_file_flag, 0);
    // Read and deleted, as the reader does.
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // Looks without deleting. For a property that does not exist X reports type None and hands
    // back no data, hence the check before XFree.
    XGetWindowProperty(xdpy(), DefaultRootWindow(xdpy()),
                       XInternAtom(xdpy(), kRecord, False), 0, 100, False,
                       AnyPropertyType, &type, &format, &n, &after, &data);
    EXPECT_EQ(type, None);
    if (data) {
        XFree(data);
    }
}

// A handled code leaves Apply insensitive and no change bit, an unhandled one leaves both as
// edited() set them; that difference is how each case is judged.
TEST_F(LinkTest, OnlyTheProtocolsCodesChangeAnything) {
    link();
    settle();
    struct Case {
        std::string raw;
        bool handled;
    };
    // The refused ones have a wrong first word, the utility's own announcement code 3, a code
    // outside the range (83, 0, -80), or one inside it with no meaning here (5, 77).
    const Case cases[] = {
        {"raw 4000 80", false}, {"raw 0 80", false},    {"raw 4001 3", false},
        {"raw 4001 83", false}, {"raw 4001 0", false},  {"raw 4001 -80", false},
        {"raw 4001 5", false},  {"raw 4001 77", false}, {"raw 4001 80", true},
        {"raw 4001 66", true},  {"raw 4001 82", true},
    };
    for (const auto &c : cases) {
        // Marked again for each case, since a handled code before it has cleared the marks.
        edited();
        ASSERT_EQ(orbim->cmd(c.raw).ev(), "ok");
        settle();
        EXPECT_EQ(apply_sensitive(), !c.handled) << c.raw;
        EXPECT_EQ(save_file_flag, c.handled ? 0 : 5) << c.raw;
    }

    // A message of another format is not ours whatever its words say.
    edited();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xid();
    ev.xclient.format = 16;
    // Read as 32-bit words on a little-endian machine, these shorts give 4001 and 80, a valid
    // message: shorts 0 and 1 make the first word, 2 and 3 the second. Only the format tells it
    // apart.
    ev.xclient.data.s[0] = 4001;
    ev.xclient.data.s[2] = 80;
    // With an empty event mask the server sends the event to the client that created the window,
    // which is this process.
    XSendEvent(xdpy(), xid(), False, NoEventMask, &ev);
    settle();
    EXPECT_TRUE(apply_sensitive());
    EXPECT_NE(window_orbim, 0u) << "not taken for code 4";
}

// Code 80 leads to page 0, 81 to page 3 and 82 to page 4, so the page cannot be reckoned as code
// minus 80. Code 81 comes twice, to show that a later request is served like the first.
TEST_F(LinkTest, ShowsTheWindowAtTheAskedPageAfterOkOrCancelHidIt) {
    link();
    struct Case {
        int code, page;
    };
    for (Case c : {Case{81, 3}, Case{82, 4}, Case{80, 0}, Case{81, 3}}) {
        envutil_cancel_close_clicked(nullptr,
                                     main_window(&rec).window); // hides with -w
        // The unmapping must be seen before the code is sent, so that the mapping awaited next is
        // the one the code caused.
        ASSERT_EQ(orbim->cmd("waitunmap").ev(), "ok");
        // None of the codes asks for page 6, so the page found afterwards was set by the message.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(&rec).notebook),
                                      6);
        ASSERT_EQ(orbim->cmd("send " + std::to_string(c.code)).ev(), "ok");
        ASSERT_EQ(orbim->cmd("waitmap").ev(), "ok") << c.code;
        EXPECT_TRUE(gtk_widget_get_visible(main_window(&rec).window));
        EXPECT_EQ(gtk_notebook_get_current_page(
                      GTK_NOTEBOOK(main_window(&rec).notebook)),
                  c.page)
            << c.code;
    }
}

// An empty list must still be present as a property of length 0. A missing one makes the whole
// record invalid, even where n = 0 says that there are no entries.
TEST_F(LinkTest, RecordNeedsItsListPropertyEvenWhenEmpty) {
    link();
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 1; }));
    settle();
    ASSERT_EQ(orbim->cmd("word 0 0").ev(), "ok");
    edited();
    ASSERT_EQ(orbim->cmd("push nolist").ev(), "ok");
    settle();
    EXPECT_EQ(seen.fikuv_calls, 1) << "applied without its list";
    EXPECT_EQ(fikuv_orbim[0], 1);
    // Refused: the pages still show the user's edits, so they stay unsaved.
    EXPECT_TRUE(apply_sensitive());
    EXPECT_EQ(save_file_flag, 5);

    ASSERT_EQ(orbim->cmd("push").ev(), "ok"); // n = 0, empty list present
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 2; }));
    EXPECT_EQ(seen.fikuv[0], 0);
    EXPECT_FALSE(apply_sensitive());

    // With entries: the list is read and deleted with the record.
    ASSERT_EQ(orbim->cmd("list \"\\xbc\\xad\\xbd\\xf1\" /dic/a.dic").ev(),
              "ok");
    ASSERT_EQ(orbim->cmd("push").ev(), "ok");
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 3; }));
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(xdpy(), DefaultRootWindow(xdpy()),
                       XInternAtom(xdpy(), kList, False), 0, 100, False,
                       AnyPropertyType, &type, &format, &n, &after, &data);
    EXPECT_EQ(type, None);
    if (data) {
        XFree(data);
    }
}

// Nothing is pushed at the start, so a fill count and a stored length of 0 mean that no record has
// got through. Each case spoils one thing and leaves the rest in order, so that the refusal can be
// put down to it.
TEST_F(LinkTest, HostileRecordsAreRefusedAndChangeNothing) {
    link({"--no-push"});
    struct Case {
        const char *what;
        std::function<void()> put;
    };
    // Present and empty, which is valid: in the cases that use it the record is at fault.
    auto list_ok = [this] { put_bytes(kList, XA_STRING, ""); };
    const Case cases[] = {
        {"n = 1000000 in 40 words",
         [&] {
             // 35 words, n, the attached word, one pair and the extra word make 40. A record has
             // 37 + 2n words, so this n would call for 2000037, and reading by it would run far
             // past the data.
             auto w = incoming(1000000, 0, 1);
             w.push_back(7);
             put_words(kRecord, XA_INTEGER, 32, w);
             list_ok();
         }},
        {"36 words",
         [&] {
             // One word short of the least a record can have, 37 with n = 0.
             put_words(kRecord, XA_INTEGER, 32, std::vector<long>(36, 1));
             list_ok();
         }},
        {"n = 2, one pair",
         [&] {
             // 39 words where n = 2 calls for 41.
             put_words(kRecord, XA_INTEGER, 32, incoming(2, 0, 1));
             list_ok();
         }},
        {"a pair too many",
         [&] {
             // 39 words where n = 0 calls for 37: words left over are refused as well as missing
             // ones.
             put_words(kRecord, XA_INTEGER, 32, incoming(0, 0, 1));
             list_ok();
         }},
        {"negative n",
         [&] {
             // 37 words, the length of a record with n = 0, so the length alone does not give this
             // one away.
             put_words(kRecord, XA_INTEGER, 32, incoming(-3, 0, 0));
             list_ok();
         }},
        {"type CARDINAL",
         [&] {
             put_words(kRecord, XA_CARDINAL, 32, incoming(0, 0, 0));
             list_ok();
         }},
        {"format 16",
         [&] {
             put_words(kRecord, XA_INTEGER, 16, incoming(0, 0, 0));
             list_ok();
         }},
        {"format 8",
         [&] {
             // 148 bytes are 37 times 4, the size of a smallest record; only the format is wrong.
             put_bytes(kRecord, XA_INTEGER, std::string(148, '\1'));
             list_ok();
         }},
        {"empty record",
         [&] {
             put_words(kRecord, XA_INTEGER, 32, {});
             list_ok();
         }},
        {"list of type INTEGER",
         [&] {
             // Here the record is good and its list is not; the two are taken together or not at
             // all.
             put_words(kRecord, XA_INTEGER, 32, incoming(0, 0, 0));
             put_words(kList, XA_INTEGER, 32, {1});
         }},
        {"list of format 16",
         [&] {
             put_words(kRecord, XA_INTEGER, 32, incoming(0, 0, 0));
             put_words(kList, XA_STRING, 16, {1});
         }},
        {"no record at all", [&] { list_ok(); }},
    };
    for (const auto &c : cases) {
        // Both go before each case, so that a property left by the case before cannot complete
        // this one.
        XDeleteProperty(xdpy(), DefaultRootWindow(xdpy()),
                        XInternAtom(xdpy(), kRecord, False));
        XDeleteProperty(xdpy(), DefaultRootWindow(xdpy()),
                        XInternAtom(xdpy(), kList, False));
        c.put();
        edited();
        ASSERT_EQ(orbim->cmd("send 65").ev(), "ok");
        settle();
        EXPECT_EQ(seen.fikuv_calls, 0) << c.what;
        EXPECT_EQ(fikuvlen_orbim, 0) << c.what;
        EXPECT_TRUE(apply_sensitive()) << c.what;
        EXPECT_EQ(ShellFIKuv(xdpy(), &rec), -1) << c.what << " (left over)";
    }

    // Larger than any record: 16 MiB, refused unread and not left behind.
    ASSERT_EQ(
        orbim->cmd("propfill " + std::string(kRecord) + " INTEGER 32 4194304 0")
            .ev(),
        "ok");
    list_ok();
    ASSERT_EQ(orbim->cmd("send 65").ev(), "ok");
    settle();
    EXPECT_EQ(seen.fikuv_calls, 0);
    // A list property beyond its cap likewise.
    put_words(kRecord, XA_INTEGER, 32, incoming(0, 0, 0));
    // 2 MiB of list beside a good record: the size of the list alone must have the record refused.
    ASSERT_EQ(
        orbim->cmd("propfill " + std::string(kList) + " STRING 8 2097152 65")
            .ev(),
        "ok");
    ASSERT_EQ(orbim->cmd("send 65").ev(), "ok");
    settle();
    EXPECT_EQ(seen.fikuv_calls, 0);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    for (const char *name : {kRecord, kList}) {
        // One unit is enough to learn the type, and avoids fetching megabytes should the property
        // still be there.
        XGetWindowProperty(xdpy(), DefaultRootWindow(xdpy()),
                           XInternAtom(xdpy(), name, False), 0, 1, False,
                           AnyPropertyType, &type, &format, &n, &after, &data);
        EXPECT_EQ(type, None) << name;
        if (data) {
            XFree(data);
            data = nullptr;
        }
    }

    // After all that a good record is taken at once.
    ASSERT_EQ(orbim->cmd("push").ev(), "ok");
    // The limit is 100 ms instead of the usual 5 s: the refusals before must not slow the next
    // good record.
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 1; }, 100));
    EXPECT_EQ(words35(seen.fikuv), kStandinWords);
}

// Two records arrive before the Try, so the test can tell which of them Cancel gives back: the
// second has 4 for 3 in word 8, 34 for 33 in word 33, and 1234 as the attached word.
TEST_F(LinkTest, CancelAfterTryGivesBackTheRecordOrbimSentLast) {
    link();
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 1; }));
    settle();
    // What orbim has in force now, attached-word value included.
    for (const char *c : {"word 8 4", "word 33 34", "fuzoku 1234", "push"}) {
        ASSERT_EQ(orbim->cmd(c).ev(), "ok");
    }
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 2; }));

    // Try hands the edited record over: the user chose 漢数字 and the
    // layout 横.
    slot_set(rec.henkan->slot[kHkGijiNumber], "KANSUUJI");
    slot_set(rec.nyuryoku->slot[kNyLayout], "horiz");
    save_file_flag = 1;
    envutil_try_clicked(nullptr, &rec);
    // The flag says that orbim is running on tried settings; Cancel restores them and sets it back
    // to 0.
    EXPECT_EQ(rec.try_state.test_fikuv, 1);
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    auto tried = orbim->props(kRecord);
    ASSERT_EQ(tried.size(), 1u);
    // Built from the globals as Try left them, in the record's order. That alone would also pass
    // had the edits not reached them, so the checks on -15 and 18 pin the two choices; the pushed
    // record has no -15, and 16 as word 34.
    std::vector<long long> want(henv, henv + 29);
    for (long long v :
         {tankan, jinmei, kousei, kuten_chg, ichiran_pos, ichiran_layout}) {
        want.push_back(v);
    }
    want.push_back(0); // nothing in the utility sets the attached word
    EXPECT_EQ(std::count(want.begin(), want.end(), -15), 1) << "KANSUUJI";
    EXPECT_EQ(want[34], 18) << "horiz";
    EXPECT_EQ(tried[0].s("type"), "INTEGER");
    EXPECT_EQ(tried[0].a("words"), want);

    envutil_cancel_clicked(nullptr, &rec);
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    auto back = orbim->props(kRecord);
    // The log keeps both writes: index 0 is the Try, index 1 the Cancel.
    ASSERT_EQ(back.size(), 2u);
    std::vector<long long> last = kStandinWords;
    last[8] = 4;
    last[33] = 34;
    // Try sent 0 here, so 1234 can only come from the record kept from orbim.
    last.push_back(1234);
    EXPECT_EQ(back[1].n("format"), 32);
    EXPECT_EQ(back[1].a("words"), last);
    EXPECT_EQ(rec.try_state.test_fikuv, 0);
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(LinkTest, CancelBeforeAnyRecordSendsAnEmptyOne) {
    link({"--no-push"});
    // With no record kept the stored length is 0, and the property is still written, with no words
    // in it. The code 65 that follows then finds a property of the right type and format.
    ASSERT_EQ(x_fi_wr_cancel_end(xdpy()), 0);
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    auto p = orbim->props(kRecord);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].n("present"), 1);
    EXPECT_EQ(p[0].s("type"), "INTEGER");
    EXPECT_EQ(p[0].n("format"), 32);
    EXPECT_EQ(p[0].n("n"), 0);
    // No style announced yet: nothing to give back, and no code 0.
    EXPECT_EQ(x_fi_fk_cancel_end(xdpy()), -1);
    EXPECT_EQ(x_fi_rk_cancel_end(xdpy()), -1);
    ASSERT_EQ(orbim->cmd("sync").ev(), "ok");
    EXPECT_TRUE(orbim->messages(0).empty());
}

// Apply normally goes by the change bits. After a Try the files must be written even though no bit
// is set, and the flag left by the Try is what remains to say so.
TEST_F(LinkTest, TryThenApplyWritesTheThreeFilesWithoutAnyBit) {
    kuvtest::TempRoot root;
    set_default_dirs();
    // Puts the home directory inside the temporary root, so that Apply does not write to the real
    // one. It has to come before envutil_apply, which writes there.
    set_user_dirs("taro", root / "home/taro");
    link({"--no-push"});
    save_file_flag = kSaveKuvenvrc;
    envutil_try_clicked(nullptr, &rec);
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    // Takes away the bit that had Try send the record, leaving the Try flag alone to call for the
    // files.
    save_file_flag = 0;
    ASSERT_EQ(envutil_apply(&rec), 0);
    for (const char *name : {"kuvenvrc", "orbimrc", "feprc"}) {
        EXPECT_TRUE(kuvtest::file_exists(homedir_path + name)) << name;
    }
    EXPECT_EQ(rec.try_state.test_fikuv, 0);
}

TEST_F(LinkTest, KeyPropertyIsCheckedReadAndGivenBackOnCancel) {
    link({"--no-push"});
    // Put in place without the 57 that would have the key page read it.
    put_bytes(kKey, XA_STRING, std::string("7\1kanji C-w\0\0kana C-k", 21));
    // Values that no good property yields, so that a result left unset would show.
    int base = -100, valid = -100;
    EXPECT_EQ(GetFepkeyProperty(xdpy(), &base, &valid), 0);
    // The first byte is the character '7', which is 55 in ASCII; the second byte, 1, comes back as
    // valid.
    EXPECT_EQ(base, 55);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(GetFepkeyProperty(xdpy(), &base, &valid), -1) << "deleted";

    // Cancel of a customisation writes the payload the key table rebuilt
    // (here one of the test's own).
    const std::string payload("%RKFILE \0kanji C-w\0", 19);
    ky_orbim.emplace(payload.begin(), payload.end());
    kylen_orbim = static_cast<int>(payload.size()) - 1;
    // 57 stands for a customised key style: its Cancel writes the key property and sends 68, where
    // a built-in style needs only its own code.
    kystyle_orbim = 57;
    ASSERT_EQ(x_fi_fk_cancel_end(xdpy()), 0);
    ASSERT_EQ(orbim->cmd("wait 68").ev(), "ok");
    auto key = orbim->props(kKey);
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].s("type"), "STRING");
    EXPECT_EQ(orbimtest::unhex(key[0].s("hex")),
              payload.substr(0, payload.size() - 1));
    // Dropped by a clearing of the Try state: nothing written, the base
    // style's code sent (the default key file's here).
    ky_orbim.reset();
    select_style = 0;
    EXPECT_EQ(x_fi_fk_cancel_end(xdpy()), 0);
    ASSERT_EQ(orbim->cmd("wait 50").ev(), "ok");
    // A built-in style and a romaji style go back as their codes.
    kystyle_orbim = 61;
    rkstyle_orbim = 73;
    EXPECT_EQ(x_fi_fk_cancel_end(xdpy()), 0);
    EXPECT_EQ(x_fi_rk_cancel_end(xdpy()), 0);
    ASSERT_EQ(orbim->cmd("wait 61").ev(), "ok");
    ASSERT_EQ(orbim->cmd("wait 73").ev(), "ok");
    ASSERT_EQ(orbim->cmd("sync").ev(), "ok");
    // Still one each, from the first Cancel: neither the base style's code nor the built-in one
    // brought another 68 or another key property.
    EXPECT_EQ(orbim->messages(68).size(), 1u);
    EXPECT_EQ(orbim->props(kKey).size(), 1u);

    // Hostile key properties.
    struct Case {
        const char *what;
        std::function<void()> put;
    };
    // The two leading bytes are needed, so a single byte is refused just as an empty property is.
    // GetFepkeyProperty is called directly, without a message from orbim.
    const Case cases[] = {
        {"one byte", [&] { put_bytes(kKey, XA_STRING, "7"); }},
        {"empty", [&] { put_bytes(kKey, XA_STRING, ""); }},
        {"type INTEGER", [&] { put_bytes(kKey, XA_INTEGER, "71a"); }},
        {"format 16",
         [&] {
             // 55 and 1 are the values accepted above, so the format alone is the ground for
             // refusal, here and in the next case.
             put_words(kKey, XA_STRING, 16, {55, 1});
         }},
        {"format 32",
         [&] {
             put_words(kKey, XA_STRING, 32, {55, 1});
         }},
        {"missing",
         [&] {
             XDeleteProperty(xdpy(), DefaultRootWindow(xdpy()),
                             XInternAtom(xdpy(), kKey, False));
         }},
    };
    for (const auto &c : cases) {
        c.put();
        EXPECT_EQ(GetFepkeyProperty(xdpy(), &base, &valid), -1) << c.what;
    }
    // Type and format are right this time, but the property is 2 MiB long.
    ASSERT_EQ(
        orbim->cmd("propfill " + std::string(kKey) + " STRING 8 2097152 65")
            .ev(),
        "ok");
    EXPECT_EQ(GetFepkeyProperty(xdpy(), &base, &valid), -1);
}

// Request 66 is answered with 57 and request 69 with 70. One message of each is expected, so
// neither request may be answered twice or set off the other's answer.
TEST_F(LinkTest, AnswersTheRequestsForTheStyleFiles) {
    link({"--no-push"});
    ASSERT_EQ(orbim->cmd("send 66").ev(), "ok");
    ASSERT_EQ(orbim->cmd("wait 57").ev(), "ok");
    ASSERT_EQ(orbim->cmd("send 69").ev(), "ok");
    ASSERT_EQ(orbim->cmd("wait 70").ev(), "ok");
    for (long code : {57L, 70L}) {
        auto m = orbim->messages(code);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].a("data"),
                  (std::vector<long long>{4001, code, 0, 0, 0}));
    }
}

TEST_F(LinkTest, CodeFourClosesTheCatalogueAndEndsAtOnce) {
    edited();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.format = 32;
    // Format 32 data lies in the long array, one word to each element.
    ev.xclient.data.l[0] = 4001;
    ev.xclient.data.l[1] = 4;
    // The end reports what it left behind: nothing saved, no window of
    // orbim's, the catalogue closed.
    EXPECT_EXIT(
        {
            window_orbim = 1234;
            message_file_load(
                (kuvtest::source_dir() + "/data/msg/kuvenvutil.msg").c_str());
            std::atexit([] {
                // Runs while the child is exiting, so it reports the state after the clean-up. The
                // bits must still be 5: the end neither saves nor clears the edits.
                std::fprintf(stderr, "catalogue %s, orbim %lu, bits %d\n",
                             mess_cat == nullptr ? "closed" : "open",
                             window_orbim, save_file_flag);
            });
            DoClientMessage(&rec, &ev);
            std::fputs("not ended\n", stderr);
        },
        ::testing::ExitedWithCode(0), "catalogue closed, orbim 0, bits 5\n$");
}

// The seed is fixed, so each run sends the same storm. About half of the messages carry the marker
// 4001, so that many get past the first check and reach the handling of codes.
TEST_F(LinkTest, SurvivesAStormAndAnOrbimThatWentAway) {
    link({"--no-push"});
    std::mt19937 rng(4001);
    std::vector<std::string> storm;
    for (int i = 0; i < 10000; ++i) {
        long w0 = (rng() & 1) ? 4001 : static_cast<long>(rng());
        // Gives -5 to 94. The cast comes before the subtraction because rng() is unsigned: 2 - 5
        // would wrap round instead of giving -3.
        long code = static_cast<long>(rng() % 100) - 5;
        // Code 4 would end this very process; 5 has no meaning to the utility and takes its place.
        if (code == 4) {
            code = 5;
        }
        storm.push_back("raw " + std::to_string(w0) + " " +
                        std::to_string(code) + " " +
                        std::to_string(static_cast<int>(rng())));
    }
    ASSERT_EQ(orbim->batch(storm), storm.size());
    settle();
    // A legitimate exchange right after.
    long long t0 = orbimtest::now_us();
    ASSERT_EQ(orbim->cmd("push").ev(), "ok");
    // A count of 1 also shows that the storm filled nothing: its 65s found no record, as none had
    // been pushed.
    ASSERT_TRUE(pump_until([] { return seen.fikuv_calls == 1; }, 100));
    EXPECT_LT(orbimtest::now_us() - t0, 100000);

    // orbim's window is destroyed under us: the send is lost, we go on.
    unsigned long gone = window_orbim;
    orbim.reset();
    XSync(xdpy(), False);
    // A send to a destroyed window fails on the server, not in the call, so the result is still 0.
    // The BadWindow error must not end the program, as Xlib's default handler would.
    EXPECT_EQ(SendMessage(xdpy(), gone, 4001, 65), 0);
    // Puts the dead window back as orbim's, so that Cancel too sends to a window that is gone.
    window_orbim = gone;
    EXPECT_EQ(x_fi_wr_cancel_end(xdpy()), 0);
    // Brings in any error still on its way, so that it strikes here and not in a later test.
    XSync(xdpy(), False);
    // And with nobody owning the start selection nothing is sent.
    EXPECT_EQ(SendMessage(xdpy(), 0, 4001, 65), -1);
    EXPECT_EQ(window_orbim, 0u);
}

// Does without the fixture, as the check needs only a display connection. The result is 0 when an
// orbim runs and -1 when none does.
TEST(LinkRunningCheck, SeesTheStandinOnTheDefaultScreensName) {
    // One screen: "_ORBIM".
    {
        Display *d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        {
            orbimtest::Standin orbim;
            EXPECT_EQ(orbim_running_check(d), 0);
        }
        XSync(d, False);
        EXPECT_EQ(orbim_running_check(d), -1);
        XCloseDisplay(d);
    }
    // Two screens, the stand-in on screen 1: only "_ORBIM.1" is owned, so
    // the check answers for screen 1 and not for screen 0.
    orbimtest::PrivateXvfb x(2);
    ASSERT_TRUE(x.ok());
    orbimtest::Standin orbim({}, x.display(1));
    // Both connections go to the same server and differ only in their default screen, which
    // decides the name looked up.
    Display *one = XOpenDisplay(x.display(1).c_str());
    Display *zero = XOpenDisplay(x.display(0).c_str());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(orbim_running_check(one), 0);
    EXPECT_EQ(orbim_running_check(zero), -1);
    XCloseDisplay(one);
    XCloseDisplay(zero);
}

TEST_F(LinkTest, AnOrbimWindowThatComesAndGoesIsNeverFatal) {
    // orbim's side made and destroyed at random points of the exchange,
    // on a connection of its own.
    Display *peer = XOpenDisplay(nullptr);
    ASSERT_NE(peer, nullptr);
    Atom start = XInternAtom(peer, "_ENV_PROP_START_ja_JP", False);
    Atom record = XInternAtom(peer, kRecord, False);
    Atom list = XInternAtom(peer, kList, False);
    auto words = incoming(0, 0, 0);
    std::mt19937 rng(12);
    rusage before{};
    // Taken after the set-up, so that the memory GTK needs to start is not counted.
    getrusage(RUSAGE_SELF, &before);
    int sent = 0;
    int taken = 0;
    for (int i = 0; i < 1000; ++i) {
        Window w = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1,
                                       1, 0, 0, 0);
        XSetSelectionOwner(peer, start, w, CurrentTime);
        // Both properties are written anew in each round, replacing the record that Cancel left in
        // the round before.
        XChangeProperty(peer, DefaultRootWindow(peer), record, XA_INTEGER, 32,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char *>(words.data()),
                        static_cast<int>(words.size()));
        XChangeProperty(peer, DefaultRootWindow(peer), list, XA_STRING, 8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char *>(""), 0);
        // 0 destroys the window before the send, 1 has SendMessage look for the owner itself, and
        // 2 sends to the known window.
        unsigned r = rng() % 3;
        if (r == 0) {
            XDestroyWindow(peer, w);
        }
        // Requests on two connections have no order between them; this makes the server finish the
        // peer's before ours begin.
        XSync(peer, False);
        window_orbim = (r == 1) ? 0 : w;
        sent += SendMessage(xdpy(), window_orbim, 4001, 65) == 0;
        if (r != 0) {
            XDestroyWindow(peer, w);
            XSync(peer, False);
        }
        // The record lies on the root window and does not depend on orbim's window, so it must be
        // taken in all 1000 rounds, even where the send was lost.
        taken += ShellFIKuv(xdpy(), &rec) == 0;
        // By now orbim's window is gone in each of the three cases, so Cancel meets a dead one
        // every time.
        x_fi_wr_cancel_end(xdpy());
    }
    XSync(xdpy(), False);
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(taken, 1000);
    // ru_maxrss is a peak in KiB on Linux. The limit is 4 MiB over 1000 rounds, so a leak of a
    // little over 4 KiB a round would pass it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024) << "KiB";
    XCloseDisplay(peer);
}
