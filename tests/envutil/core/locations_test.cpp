/*
 * Checks where the configuration directories lie under a relocation root, which of them a settings
 * file is found in, and how paths turn into @ expressions and back. The fixture fills the global
 * path buffers from a temporary root and the user "taro"; a search test then creates the files it
 * needs and asks which buffer the search returns. Searches answer with the address of a buffer or
 * null, so the tests compare pointers, not text. system_flg, also global, switches the search from
 * user to system mode. The path splitting and the missing-user tests do without the fixture.
 */
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/base/kuv_root.h"
#include "envutil/core/locations.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

// A relocated tree with the user "taro" whose home is <root>/home/taro.
class Locations : public ::testing::Test {
protected:
    // The root member is constructed before SetUp runs, so the buffers filled here already start
    // with its path. set_user_dirs takes the home as given and adds no root to it.
    void SetUp() override {
        set_default_dirs();
        set_user_dirs("taro", root / "home/taro");
        system_flg = 0;
    }
    void TearDown() override { system_flg = 0; }
    // rel has no leading slash, which is why callers pass kLib.substr(1) and kEtc.substr(1).
    void touch(const std::string &rel) { kuvtest::write_file(root / rel, ""); }

    kuvtest::TempRoot root;
};

const std::string kLib = KUV_LIBDIR;
const std::string kEtc = KUV_ETCDIR;

} // namespace

// The directory buffers end in a slash, ready for a file name; home_path and user_dir do not.
TEST_F(Locations, DirectoryBuffers) {
    EXPECT_EQ(deflib_path, root.path() + kLib + "/ja_JP/");
    EXPECT_EQ(defetc_path, root.path() + kEtc + "/ja_JP/");
    EXPECT_EQ(libdir_path, root.path() + kLib + "/");
    EXPECT_EQ(etcdir_path, root.path() + kEtc + "/");
    EXPECT_EQ(homedir_path, root / "home/taro/.Kuv7/");
    EXPECT_EQ(home_path, root / "home/taro");
    EXPECT_EQ(user_dir, "taro");
}

TEST_F(Locations, RootIsTheWholeLoginName) {
    EXPECT_EQ(set_user_dirs("root", "/root"), kUserIsRoot);
    // A comparison of just the first four letters would take "rootx" for root, one over the length
    // of the given name "roo".
    EXPECT_EQ(set_user_dirs("rootx", "/root"), kUserNotRoot);
    EXPECT_EQ(set_user_dirs("roo", "/root"), kUserNotRoot);
    // Every user buffer is cut to 1023 bytes.
    std::string long_home = "/" + std::string(2000, 'h');
    set_user_dirs(std::string(1500, 'u'), long_home);
    EXPECT_EQ(user_dir.size(), 1023u);
    EXPECT_EQ(home_path.size(), 1023u);
    // The limit covers the suffix too: a full home gives 1023 bytes here, not 1023 plus the 7 of
    // "/.Kuv7/".
    EXPECT_EQ(homedir_path.size(), 1023u);
}

TEST_F(Locations, GetUserIdReadsTheUserDatabase) {
    // The tests run as some real user; the home lands under KUV7_ROOT.
    int code = get_user_id();
    EXPECT_EQ(code, user_dir == "root" ? kUserIsRoot : kUserNotRoot);
    // rfind with position 0 can match at the very start alone, so this is a prefix test.
    EXPECT_EQ(home_path.rfind(root.path(), 0), 0u) << home_path;
    EXPECT_EQ(homedir_path, home_path + "/.Kuv7/");
}

// Both files exist throughout, so the change of answer comes from system_flg alone.
TEST_F(Locations, UserDirectoryWinsOnlyInUserMode) {
    touch("home/taro/.Kuv7/fepkey");
    touch(kEtc.substr(1) + "/ja_JP/fepkey");
    EXPECT_EQ(cl_search_rc_file("fepkey", kRcFepkey), &homedir_path);
    system_flg = 1;
    EXPECT_EQ(cl_search_rc_file("fepkey", kRcFepkey), &defetc_path);
}

TEST_F(Locations, KeyStyleNamesAreCutAtTheDotOutsideTheLibrary) {
    // fepkey.atok8 is found as fepkey in the user directory ...
    touch("home/taro/.Kuv7/fepkey");
    EXPECT_EQ(cl_search_rc_file("fepkey.atok8", kRcFepkey), &homedir_path);
    // ... but the library tree must hold the style file itself.
    kuvtest::TempRoot other;
    // The buffers still point into the fixture's tree, where the user's fepkey would answer; they
    // are filled again for the new, empty root.
    set_default_dirs();
    set_user_dirs("taro", other / "home/taro");
    kuvtest::write_file(other / (kLib.substr(1) + "/ja_JP/fepkey"), "");
    // The plain fepkey in the library does not stand in for fepkey.atok8, or the user would get
    // another style than the one named.
    EXPECT_EQ(cl_search_rc_file("fepkey.atok8", kRcFepkey), nullptr);
    kuvtest::write_file(other / (kLib.substr(1) + "/ja_JP/fepkey.atok8"), "");
    EXPECT_EQ(cl_search_rc_file("fepkey.atok8", kRcFepkey), &deflib_path);
}

TEST_F(Locations, OrbimrcIsSearchedWithoutTheLanguageDirectory) {
    touch(kLib.substr(1) + "/ja_JP/orbimrc");
    // A copy below ja_JP is not seen: for kRcOrbimrc the search uses libdir_path and etcdir_path,
    // not deflib_path and defetc_path.
    EXPECT_EQ(cl_search_rc_file("orbimrc", kRcOrbimrc), nullptr);
    touch(kLib.substr(1) + "/orbimrc");
    EXPECT_EQ(cl_search_rc_file("orbimrc", kRcOrbimrc), &libdir_path);
    touch(kEtc.substr(1) + "/orbimrc");
    // With a copy in both trees, the etc one wins.
    EXPECT_EQ(cl_search_rc_file("orbimrc", kRcOrbimrc), &etcdir_path);
}

TEST_F(Locations, RomajiFilesAreSearchedUnderRkButReturnTheParent) {
    touch("home/taro/.Kuv7/mode");
    // The file lies directly in .Kuv7, not in .Kuv7/rk, so it does not count.
    EXPECT_EQ(cl_search_rc_file("mode", kRcMode), nullptr);
    touch(kLib.substr(1) + "/ja_JP/rk/KANAMAP");
    // The buffer returned stops before rk/, so a caller has to add "rk/" itself to reach the file.
    EXPECT_EQ(cl_search_rc_file("KANAMAP", kRcKanamap), &deflib_path);
    touch("home/taro/.Kuv7/rk/mode");
    EXPECT_EQ(cl_search_rc_file("mode", kRcMode), &homedir_path);
}

TEST_F(Locations, NotSavedirNeverLooksAtTheUserOrInUserModeTheEtcTree) {
    touch("home/taro/.Kuv7/feprc");
    touch(kEtc.substr(1) + "/ja_JP/feprc");
    // Both copies are there, yet neither answers in user mode; the library is the one place left.
    EXPECT_EQ(cl_search_rc_file_not_savedir("feprc", kRcFeprc), nullptr);
    touch(kLib.substr(1) + "/ja_JP/feprc");
    EXPECT_EQ(cl_search_rc_file_not_savedir("feprc", kRcFeprc), &deflib_path);
    system_flg = 1;
    EXPECT_EQ(cl_search_rc_file_not_savedir("feprc", kRcFeprc), &defetc_path);
    // No cut at the dot here.
    touch(kEtc.substr(1) + "/ja_JP/fepkey");
    // The name is looked for whole, so the fepkey beside it does not match.
    EXPECT_EQ(cl_search_rc_file_not_savedir("fepkey.x", kRcFepkey), nullptr);
}

TEST_F(Locations, ExistFileCutsThePathAt255Bytes) {
    std::string dir = root.path() + "/";
    // Sized so that directory and name together make exactly 255 bytes, the longest path that is
    // looked at uncut.
    std::string name(255 - dir.size(), 'n');
    touch(name);
    EXPECT_EQ(exist_file(dir, name), 0);
    // The longer path is cut back to the same 255 bytes and so finds the same file.
    EXPECT_EQ(exist_file(dir, name + "tail-beyond-the-cut"), 0);
    EXPECT_EQ(exist_file(dir, "missing"), -1);
}

TEST(GetFilePathName, Splits) {
    // Filled beforehand to show that the call overwrites them; a failed split leaves dir empty,
    // not as it was.
    std::string dir = "junk", name = "junk";
    ASSERT_EQ(get_file_path_name("/usr/local/etc/kuv7/ja_JP/feprc", dir, 1024,
                                 name, 1024),
              0);
    EXPECT_EQ(dir, "/usr/local/etc/kuv7/ja_JP/");
    EXPECT_EQ(name, "feprc");
    EXPECT_EQ(get_file_path_name("feprc", dir, 1024, name, 1024), -1);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(get_file_path_name("", dir, 1024, name, 1024), -1);
    // The directory part looks at dir_size - 1 bytes only; the name is cut.
    EXPECT_EQ(get_file_path_name("abc/defgh", dir, 4, name, 1024), -1);
    // A name size of 3 leaves room for two characters, and the cut is no error.
    ASSERT_EQ(get_file_path_name("ab/defgh", dir, 1024, name, 3), 0);
    EXPECT_EQ(name, "de");
    // A path ending in a slash splits well, with an empty name.
    ASSERT_EQ(get_file_path_name("/dir/", dir, 1024, name, 1024), 0);
    EXPECT_EQ(dir, "/dir/");
    EXPECT_EQ(name, "");
}

TEST_F(Locations, EnvMkdirMakesEveryParentWith0775DespiteTheUmask) {
    // Under this umask a plain mkdir with 0775 would give 0700, so the modes below show that the
    // umask was overcome.
    mode_t old = umask(077);
    std::string file = root / "home/taro/.Kuv7/rk/mode";
    EXPECT_EQ(env_mkdir(file), 0);
    // Put back before the checks, as the umask belongs to the whole process.
    umask(old);
    for (const char *rel : {"home", "home/taro/.Kuv7", "home/taro/.Kuv7/rk"}) {
        struct stat st;
        ASSERT_EQ(stat((root / rel).c_str(), &st), 0) << rel;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0775u) << rel;
    }
    // What follows the last slash is taken for a file name and not made; with a trailing slash, as
    // in "a/b/" below, every component is a directory.
    EXPECT_FALSE(kuvtest::file_exists(file));
    EXPECT_EQ(env_mkdir(root / "a/b/"), 0);
    EXPECT_TRUE(kuvtest::file_exists(root / "a/b"));
}

TEST_F(Locations, EnvMkdirStopsAtTheFirstFailure) {
    touch("plainfile");
    EXPECT_EQ(env_mkdir(root / "plainfile/sub/x"), -1);
    // One component of 1100 bytes, far above the usual limit of 255 for a file name.
    std::string longdir = root / std::string(1100, 'd') + "/x";
    EXPECT_EQ(env_mkdir(longdir), -1);
}

// Expressions, with the trees and the home under the relocation root.
TEST_F(Locations, ExpandExpr) {
    const std::string r = root.path();
    struct Case {
        std::string in;
        int rc;
        std::string out;
    } cases[] = {
        {"@ETCDIR/@LANG/fepkey", 0, r + kEtc + "/ja_JP/fepkey"},
        {"@HOME/.Kuv7/rk/", 0, r + "/home/taro/.Kuv7/rk/"},
        {"@LIBDIR/dic/usr/@USR/x", 0, r + kLib + "/dic/usr/taro/x"},
        {"@VARDIR/x", 0, r + kLib + "/x"},
        {"@ETCDIR", 0, r + kEtc},
        // Words are recognised by their leading letters.
        {"@HOMEPAGE/x", 0, r + "/home/taro/x"},
        // Unknown words are kept.
        {"@FOO/@LANG", 0, "@FOO/ja_JP"},
        {"/plain/@USR/@LANG", 0, "/plain/taro/ja_JP"},
        {"", 0, ""},
    };
    // A known word runs to the next slash: in "@HOMEPAGE/x" the letters PAGE vanish with it,
    // leaving the home plus "/x". @VARDIR gives the same tree as @LIBDIR.
    for (const Case &c : cases) {
        std::string buf = c.in;
        EXPECT_EQ(expand_expr(buf), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(buf, c.out) << c.in;
        }
    }
    EXPECT_EQ(expand_expr(nullptr, 1024), -1);
}

TEST_F(Locations, ExpandExprRoomRules) {
    std::string buf = "@FOO" + std::string(20, 'x');
    // "@FOO" and 20 letters are 24 bytes, one too many for a size of 24.
    EXPECT_EQ(expand_expr(buf, 24), -1); // the text must be shorter than size
    buf = "/abcdefgh";
    ASSERT_EQ(expand_expr(buf, 5), 0); // plain characters are dropped
    EXPECT_EQ(buf, "/abc");
    buf = "@HOME/x";
    // The result is home_path plus the 2 bytes of "/x", and the size must exceed its length: + 2
    // fails, + 3 is enough.
    EXPECT_EQ(expand_expr(buf, home_path.size() + 2), -1);
    buf = "@HOME/x";
    EXPECT_EQ(expand_expr(buf, home_path.size() + 3), 0);
    buf = "/a/@LANG";
    EXPECT_EQ(expand_expr(buf, 8), -1);
    buf = "/a/@LANG";
    ASSERT_EQ(expand_expr(buf, 9), 0);
    EXPECT_EQ(buf, "/a/ja_JP");
    buf = "/@USR";
    EXPECT_EQ(expand_expr(buf, 5), -1); // "/taro" reaches 5
    buf = "/@USR";
    EXPECT_EQ(expand_expr(buf, 6), 0);
    char cbuf[32] = "@ETCDIR/@LANG/feprc";
    // The size passed counts, not the 32 bytes of the array.
    EXPECT_EQ(expand_expr(cbuf, 8), -1);
}

TEST_F(Locations, NormalizeExpr) {
    const std::string r = root.path();
    struct Case {
        std::string in;
        int rc;
        std::string out;
    } cases[] = {
        {r + kLib + "/ja_JP/dic/x", 0, "@LIBDIR/@LANG/dic/x"},
        {r + kEtc + "/ja_JP/fepkey", 0, "@ETCDIR/@LANG/fepkey"},
        {r + kLib + "/dic/taro/ja_JP/y", 0, "@LIBDIR/dic/@USR/@LANG/y"},
        // Only a whole component is replaced.
        {r + kLib + "/ja_JPx/taroo/ja_JP", 0, "@LIBDIR/ja_JPx/taroo/ja_JP"},
        // After @HOME the rest is kept as it is.
        {r + "/home/taro/.Kuv7/ja_JP/taro/", 0, "@HOME/.Kuv7/ja_JP/taro/"},
        {r + kLib, -1, ""},
        {"/elsewhere/x", -1, ""},
        {"relative/x", -1, ""},
        {"", -1, ""},
    };
    for (const Case &c : cases) {
        std::string buf = c.in;
        EXPECT_EQ(normalize_expr(buf), c.rc) << c.in;
        // A refused path leaves nothing to compare; the empty out of those rows is a filler.
        if (c.rc == 0) {
            EXPECT_EQ(buf, c.out) << c.in;
        }
    }
    std::string buf = r + kLib + "/ja_JP/";
    // The text must be shorter than the size here as well.
    EXPECT_EQ(normalize_expr(buf, buf.size()), -1);
    buf = r + kLib + "/ja_JP/";
    EXPECT_EQ(normalize_expr(buf, 13), -1); // "@LIBDIR/@LANG" reaches 13
    EXPECT_EQ(normalize_expr(nullptr, 1024), -1);
}

// An empty name could match at any slash without ever moving on. The call has to end and put no
// @USR into the path.
TEST_F(Locations, NormalizeExprWithAnEmptyLoginNameEnds) {
    set_user_dirs("", root / "home/x");
    std::string buf = root.path() + kLib + "/a/b/";
    ASSERT_EQ(normalize_expr(buf), 0);
    EXPECT_EQ(buf, "@LIBDIR/a/b/");
}

// An empty home directory makes "/" the home prefix: every other absolute
// path is under @HOME, which expands back to the same path.
TEST_F(Locations, NormalizeExprWithAnEmptyHome) {
    set_user_dirs("taro", "");
    std::string buf = "/elsewhere/x";
    ASSERT_EQ(normalize_expr(buf), 0);
    EXPECT_EQ(buf, "@HOME/elsewhere/x");
    ASSERT_EQ(expand_expr(buf), 0);
    EXPECT_EQ(buf, "/elsewhere/x");
    buf = root.path() + kEtc + "/ja_JP/feprc";
    ASSERT_EQ(normalize_expr(buf), 0);
    // The empty home would match this path too, so the etc tree has to be tried before it.
    EXPECT_EQ(buf, "@ETCDIR/@LANG/feprc");
}

TEST(LocationsNoUser, MissingUserDatabaseEntryEndsTheProgram) {
    const uid_t nobody_known = 54321;
    // Changing to a foreign user id takes root, and the id must have no entry for the lookup to
    // fail.
    if (geteuid() != 0 || getpwuid(nobody_known) != nullptr) {
        GTEST_SKIP() << "needs root and a free user id";
    }
    // The statement runs in a child, so the changed user id and the exit do not touch the test
    // program. Status 2 means the id could not be changed, 0 that get_user_id returned; both fail
    // the test.
    EXPECT_EXIT(
        {
            if (setresuid(nobody_known, nobody_known, nobody_known) != 0) {
                exit(2);
            }
            get_user_id();
            exit(0);
        },
        ::testing::ExitedWithCode(1), "no user database entry for user id");
}
