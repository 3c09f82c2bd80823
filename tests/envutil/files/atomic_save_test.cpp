/*
 * Checks that saving a settings file puts the whole new text in place or, when a step before the
 * rename fails, leaves the old file as it was and no temporary one beside it. Failures come from
 * two sides: entries of the global save_syscalls table swapped for ones that fail on demand, and
 * real obstacles such as a symlink loop, a read-only directory or a full file system. Tests that
 * need fewer rights, a private mount or resource limits fork a child, which reports through its
 * exit status. Later tests do the same for sources that cannot be merged from.
 */
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files_fixture.h"
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "envutil/files/atomic_save.h"
#include "envutil/files/header.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/line_reader.h"

using namespace kuv;
using namespace kuv::env;

namespace {

namespace fs = std::filesystem;

// Lists whatever lies in dir, a forgotten temporary file included. The order is unspecified, so
// callers compare a single name or just the number of names.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) {
        out.push_back(e.path().filename());
    }
    return out;
}

// Follows symlinks. A file that is missing gives 0, which none of the tests expects as a mode.
mode_t mode_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SaveTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // The trailing slash matters: file names are appended to dir directly.
        dir = root / "conf/";
        kuvtest::write_file(dir + "kuvenvrc", "old contents\n");
    }
    void TearDown() override {
        // The table is global, so a faulty entry left in it would fail the saves of the next test.
        save_syscalls = real_save_syscalls();
        FilesTest::TearDown();
    }
    std::string dir;
};

TEST_F(SaveTest, ReplacesAndCreates) {
    // An existing file keeps its permissions and owner; a new one is 0644
    // as far as the umask allows.
    for (mode_t mode : {0600, 0640, 0644, 0664}) {
        SCOPED_TRACE(mode);
        // chmod ignores the umask, so the file has exactly this mode before the save.
        chmod((dir + "kuvenvrc").c_str(), mode);
        ASSERT_EQ(save_settings_file(dir, "kuvenvrc", "new\n"), 0);
        EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc"), "new\n");
        EXPECT_EQ(mode_of(dir + "kuvenvrc"), mode);
    }
    // Giving a file to another owner takes root; other users skip this part.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir + "kuvenvrc").c_str(), 65534, 65534), 0);
        ASSERT_EQ(save_settings_file(dir, "kuvenvrc", "new\n"), 0);
        struct stat st;
        ASSERT_EQ(stat((dir + "kuvenvrc").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // 0644 passes a umask of 002 unchanged, while 027 turns it into 0640. Two masks tell a mode
    // that follows the umask from a fixed one.
    mode_t old = umask(002);
    ASSERT_EQ(save_settings_file(dir + "c/", "orbimrc", "x\n"), 0);
    umask(027);
    int rc = save_settings_file(dir + "a/b/", "feprc", "x\n");
    // Restored before the assertion on rc, which would leave the test at once.
    umask(old);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(mode_of(dir + "c/orbimrc"), 0644u);
    EXPECT_EQ(mode_of(dir + "a/b/feprc"), 0640u);
    // Directories made on the way get 0775 in spite of the umask, which would have left 0750.
    EXPECT_EQ(mode_of(dir + "a/b"), 0775u);
    EXPECT_EQ(names_in(dir + "a/b"), std::vector<std::string>{"feprc"});
}

// Makes the call number `at` of one kind fail, once or from then on.
struct Fault {
    // The replacement calls are lambdas without captures, so what they share is kept in static
    // members. kind is the position of the call in the table, from 0 for mkstemp to 6 for opening
    // the directory.
    static inline int kind, at, calls;
    static inline bool sticky;
    // Counts calls of the chosen kind and no others. With at = 2 the first call passes and the
    // second fails; the third passes again unless sticky is set.
    static bool hit(int k) {
        if (k != kind) {
            return false;
        }
        ++calls;
        return sticky ? calls >= at : calls == at;
    }
};

TEST_F(SaveTest, EveryFailingStepIsReportedAndHarmsNothing) {
    // A content of several writes: the writer is made to take small steps.
    std::string content(5000, 'n');
    // Each entry asks Fault::hit first and then does the real call. The comma expression sets
    // errno and yields -1, as a failed call would.
    SaveSysCalls faulty = {
        [](char *t) {
            return Fault::hit(0) ? (errno = EMFILE, -1) : mkstemp(t);
        },
        [](int fd, mode_t m) {
            return Fault::hit(1) ? (errno = EPERM, -1) : fchmod(fd, m);
        },
        [](int fd, const void *b, size_t n) -> ssize_t {
            if (Fault::hit(2)) {
                errno = ENOSPC;
                return -1;
            }
            // At most 1000 bytes go out at a time, so the 5000 bytes of content take the 5 writes
            // counted in per_kind.
            return write(fd, b, n < 1000 ? n : 1000);
        },
        [](int fd) { return Fault::hit(3) ? (errno = EIO, -1) : fsync(fd); },
        [](int fd) {
            // The descriptor is closed even when a failure is reported, or the many rounds below
            // would use up descriptors.
            int rc = close(fd);
            return Fault::hit(4) ? (errno = EIO, -1) : rc;
        },
        [](const char *a, const char *b) {
            return Fault::hit(5) ? (errno = EXDEV, -1) : rename(a, b);
        },
        [](const char *p) {
            return Fault::hit(6) ? (errno = EACCES, -1)
                                 : open(p, O_RDONLY | O_DIRECTORY);
        }};
    // calls per kind in one save: mkstemp 1, fchmod 1, write 5, fsync 2
    // (file, directory), close 2, rename 1, open_dir 1.
    const int per_kind[] = {1, 1, 5, 2, 2, 1, 1};
    // 13 points of failure, each tried once and sticky, make 26 saves.
    for (int kind = 0; kind < 7; ++kind) {
        for (int at = 1; at <= per_kind[kind]; ++at) {
            for (bool sticky : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << kind << "/" << at << "/" << sticky);
                save_syscalls = faulty;
                Fault::kind = kind;
                Fault::at = at;
                Fault::calls = 0;
                Fault::sticky = sticky;
                // From the rename on the new text is in place, so the old contents cannot be asked
                // for. That holds for opening the directory and for the second fsync and close,
                // which are the directory's.
                bool after_rename = kind == 6 || (kind == 3 && at == 2) ||
                                    (kind == 4 && at == 2);
                // A failed close of the directory after its sync loses
                // nothing.
                bool harmless = kind == 4 && at == 2;
                // Written anew for each round, as a failure after the rename leaves the new text
                // behind.
                kuvtest::write_file(dir + "kuvenvrc", "old contents\n");
                int rc = save_settings_file(dir, "kuvenvrc", content);
                // A directory that cannot be opened or synced is still reported as -1, although
                // the new file is already visible: its name may not survive a crash.
                EXPECT_EQ(rc, harmless ? 0 : -1);
                EXPECT_EQ(names_in(dir), std::vector<std::string>{"kuvenvrc"});
                if (!after_rename) {
                    EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc"),
                              "old contents\n");
                    EXPECT_NE(save_settings_error().find(dir),
                              std::string::npos);
                }
            }
        }
    }
    // Short writes and interrupted ones are no failure.
    save_syscalls = faulty;
    // Every second call is interrupted and the others take at most 7 bytes, so the 5000 bytes need
    // 715 writes with an EINTR between each two. The writer has to go on from where it stopped.
    save_syscalls.write = [](int fd, const void *b, size_t n) -> ssize_t {
        static int k;
        if (++k % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return write(fd, b, n < 7 ? n : 7);
    };
    // No call has the kind -1, so the other entries of faulty do their real work.
    Fault::kind = -1;
    ASSERT_EQ(save_settings_file(dir, "kuvenvrc", content), 0);
    EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc"), content);
}

// A settings file that is a symlink stays one: the file it leads to is
// replaced, in its own directory, and keeps its mode.
TEST_F(SaveTest, WritesThroughSymlinks) {
    std::string real = root / "dotfiles/kuv/";
    fs::create_directories(real);
    struct Case {
        const char *what;
        std::string link; // in dir, to
        std::string to;
        std::string file; // what gets the bytes
    } cases[] = {
        {"absolute", "kuvenvrc", real + "kuvenvrc", real + "kuvenvrc"},
        {"relative", "feprc", "../dotfiles/kuv/feprc", real + "feprc"},
        {"a chain", "orbimrc", "feprc", real + "feprc"},
        {"dangling: the file is made", "fepkey", real + "new/fepkey",
         real + "new/fepkey"},
    };
    // The rows build on each other: the chain leads through the feprc link that the row before it
    // made.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the way for symlink, which fails on an existing name; for kuvenvrc that is the
        // fixture's regular file.
        unlink((dir + c.link).c_str());
        if (c.file != real + "new/fepkey") {
            kuvtest::write_file(c.file, "old\n");
            // 0600 differs from the 0644 of a new file, so a mode that was not carried over would
            // show. The dangling row has no file yet, and its directory new/ is missing too.
            chmod(c.file.c_str(), 0600);
        }
        ASSERT_EQ(symlink(c.to.c_str(), (dir + c.link).c_str()), 0);
        // The text is the row's own label, so bytes left by an earlier row cannot pass for this
        // one's.
        ASSERT_EQ(save_settings_file(dir, c.link, c.what), 0);
        EXPECT_EQ(fs::read_symlink(dir + c.link), c.to);
        EXPECT_EQ(kuvtest::read_file(c.file), c.what);
        if (c.file != real + "new/fepkey") {
            EXPECT_EQ(mode_of(c.file), 0600u);
        }
    }
    // No temporary file is left anywhere.
    EXPECT_EQ(names_in(real).size(), 3u); // kuvenvrc, feprc, new
    // The four links: kuvenvrc, feprc, orbimrc and fepkey.
    EXPECT_EQ(names_in(dir).size(), 4u);

    // A loop is a failure that harms nothing.
    ASSERT_EQ(symlink("loop", (dir + "loop").c_str()), 0);
    // The link leads to itself and has no file at its end; the message must name the link.
    EXPECT_EQ(save_settings_file(dir, "loop", "x"), -1);
    EXPECT_NE(save_settings_error().find(dir + "loop"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(dir + "loop"), "loop");
}

TEST_F(SaveTest, NoRegularFileInPlaceOfTheFile) {
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
    // A rename would put a regular file in place of the fifo, so the save has to refuse before it
    // gets that far.
    EXPECT_EQ(save_settings_file(dir, "fifo", "x\n"), -1);
    struct stat st;
    ASSERT_EQ(lstat((dir + "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names_in(dir).size(), 2u);
}

TEST_F(SaveTest, DirectoryInPlaceOfTheFile) {
    // The subdirectory makes feprc a directory that is not empty, and it must still be there
    // afterwards.
    fs::create_directories(dir + "feprc/keep");
    EXPECT_EQ(save_settings_file(dir, "feprc", "x\n"), -1);
    EXPECT_TRUE(fs::is_directory(dir + "feprc/keep"));
    EXPECT_EQ(names_in(dir).size(), 2u);
}

// Runs fn in a child without root's right to write anywhere.
int as_nobody(const std::function<int()> &fn) {
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is dropped, the right to change the group is
        // gone. Status 99 says that the rights could not be dropped; a caller that is not root
        // goes on as itself.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(99);
        }
        // _exit skips the exit handlers and buffered output that the child has inherited from the
        // test program.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 98 stands for a child that a signal ended.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(SaveTest, ReadOnlyDirectory) {
    // The child must reach the directory.
    for (std::string p = dir; p.size() > 1; p = fs::path(p).parent_path()) {
        // Opens the directories from dir up to the root of the tree; those above it are not the
        // test's to change.
        if (p.rfind(root.path(), 0) == 0 || p == root.path()) {
            chmod(p.c_str(), 0755);
        }
    }
    // Without write permission no temporary file can be made here. Root would not be held back by
    // it, hence the child.
    chmod(dir.c_str(), 0555);
    EnvUtilRecord *rec = &r;
    std::string d = dir;
    int rc = as_nobody([&] {
        return x_fi_wr_savefile(rec, d.c_str(), "kuvenvrc") == -1 ? 0 : 1;
    });
    // Writable again before a check can end the test, as removing the directory's entries needs
    // that.
    chmod(dir.c_str(), 0755);
    if (rc == 99) {
        GTEST_SKIP() << "cannot drop privileges";
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc"), "old contents\n");
    EXPECT_EQ(names_in(dir).size(), 1u);
}

TEST_F(SaveTest, FullFileSystem) {
    // A small tmpfs in a mount namespace of a child of our own, so nothing
    // stays mounted whatever happens.
    std::string mnt = root / "small";
    fs::create_directories(mnt);
    pid_t pid = fork();
    if (pid == 0) {
        // The namespace starts as a copy whose mounts may still spread to the parent's, so they
        // are made private before the tmpfs is mounted. Where one of these steps is refused,
        // status 99 turns into a skip.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
            _exit(99);
        }
        std::string d = mnt + "/";
        // Written while there is still room, as the old file whose survival is checked.
        kuvtest::write_file(d + "kuvenvrc", "old contents\n");
        // Fill what is left.
        int fd = open((d + "fill").c_str(), O_WRONLY | O_CREAT, 0644);
        std::string block(4096, 'f');
        // Ends when write reports that the 64k are used up.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        int rc = save_settings_file(d, "kuvenvrc", std::string(20000, 'n'));
        // The two names are kuvenvrc and fill; a third would be a temporary file left behind.
        bool ok = rc == -1 &&
                  kuvtest::read_file(d + "kuvenvrc") == "old contents\n" &&
                  names_in(d).size() == 2;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) {
        GTEST_SKIP() << "no tmpfs mount here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SaveTest, HeaderAndUnreadableSource) {
    std::string head;
    x_envfile_output_head(head, "kuvenvrc");
    EXPECT_EQ(head, ";;\n;; kuvenvrc : created by envutil \n;;\n");
    // A merge source that is a directory is no source at all.
    std::string src = root / "src/kuvenvrc";
    // Creates the last component as a directory as well, so the merge source itself is one.
    fs::create_directories(src);
    current_kuvenvrc_path = src;
    ASSERT_EQ(x_fi_wr_savefile(&r, dir.c_str(), "kuvenvrc"), 0);
    // The lines to keep come from current_kuvenvrc_path, not from the file being replaced, so the
    // old text is gone.
    EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc").find("old contents"),
              std::string::npos);

    // One that is there but cannot be opened (a socket refuses even root)
    // would be replaced without its lines: the save is refused.
    std::string sock = root / "src/sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // sun_path is a short fixed array and must hold the path with its final zero byte, which the
    // copy below includes.
    ASSERT_LT(sock.size(), sizeof sa.sun_path);
    memcpy(sa.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    kuvtest::write_file(dir + "kuvenvrc", "old contents\n");
    current_kuvenvrc_path = sock;
    EXPECT_EQ(x_fi_wr_savefile(&r, dir.c_str(), "kuvenvrc"), -1);
    EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc"), "old contents\n");
    close(fd);
}

// Runs fn in a child that a read without end cannot hang or exhaust: the
// child's status, or -1 when it was killed or did not finish in time.
int bounded_child(const std::function<bool()> &fn) {
    pid_t pid = fork();
    if (pid == 0) {
        // A child stuck in a read is killed by SIGALRM after 10 seconds, which the parent sees as
        // -1.
        alarm(10);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // With 1 GiB of address space an endless read runs into bad_alloc, caught below as status
        // 1. The sanitizers reserve far more address space than that for themselves, so the limit
        // is left out under them.
        rlimit as = {1u << 30, 1u << 30};
        setrlimit(RLIMIT_AS, &as);
#endif
        bool ok = false;
        // An exception must not leave this function, or the child would go on running the test
        // program's code.
        try {
            ok = fn();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SaveTest, OnlyRegularFilesOfASaneSizeAreRead) {
    std::string src = root / "src/";
    fs::create_directories(src);
    // Nobody writes to this fifo, so a plain blocking open for reading would wait for ever.
    ASSERT_EQ(mkfifo((src + "fifo").c_str(), 0644), 0);
    for (auto [name, size] : {std::pair{"big", kSettingsFileMax + 1},
                              std::pair{"limit", kSettingsFileMax}}) {
        int fd = open((src + name).c_str(), O_WRONLY | O_CREAT, 0644);
        // Sets the size without writing data. The largest size allowed is still read; one byte
        // more is refused.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }
    struct Row {
        std::string path;
        bool read;
    } rows[] = {{src + "fifo", false},
                {"/dev/zero", false},
                {src + "big", false},
                {src + "limit", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        std::string bytes;
        // Status 0 means that the result agrees with row.read, for readable and refused rows
        // alike. The bytes read stay in the child.
        EXPECT_EQ(bounded_child([&] {
                      return (read_whole_file(row.path, bytes) ==
                              ReadResult::ok) == row.read;
                  }),
                  0);
        if (row.read) {
            continue;
        }
        // A save that would merge from it refuses to replace the file, and
        // says why.
        current_kuvenvrc_path = row.path;
        EnvUtilRecord *rec = &r;
        std::string d = dir;
        // The error text is set in the child's memory, so it has to be checked there; the file on
        // disk can be checked by the parent.
        EXPECT_EQ(bounded_child([&] {
                      return x_fi_wr_savefile(rec, d.c_str(), "kuvenvrc") ==
                                 -1 &&
                             save_settings_error().find(row.path) !=
                                 std::string::npos;
                  }),
                  0);
        EXPECT_EQ(kuvtest::read_file(dir + "kuvenvrc"), "old contents\n");
    }
    struct stat st;
    ASSERT_EQ(stat((src + "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
