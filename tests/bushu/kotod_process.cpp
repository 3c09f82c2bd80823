#include "tests/bushu/kotod_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <sys/wait.h>

#include "common/base/euc_utf8.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

extern char **environ;

namespace bushutest {

KotodProcess::KotodProcess(const std::string &data_dir) {
    const char *root = getenv("KUV7_ROOT");
    std::string base = root != nullptr ? root : "/tmp";
    std::filesystem::create_directories(base + "/tmp");
    log_ = base + "/kotod.log";
    std::string exe = kuvtest::binary_dir() + "/standin/kotod/kotod-standin";
    std::vector<std::string> args = {exe, "--no-tcp", "--log"};
    if (!data_dir.empty()) {
        args.push_back("--data");
        args.push_back(data_dir);
    }
    // These pointers reach into args, which must not change before the spawn, and the list has to
    // end in a null.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc =
        posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // If the parent kept this end open, a child that died early would never cause an end of file
    // and fgets below would block.
    close(out[1]);
    if (rc != 0) {
        // There is no child, so the destructor must find nothing to signal.
        pid_ = -1;
        close(out[0]);
        return;
    }
    // It says so once it listens.
    FILE *f = fdopen(out[0], "r");
    char line[512] = {};
    ready_ = fgets(line, sizeof line, f) != nullptr &&
             std::string(line).rfind("ready ", 0) == 0;
    fclose(f);
}

KotodProcess::~KotodProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void KotodProcess::kill_now() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // The child is reaped and its pid may be reused, so the destructor must not signal it.
        pid_ = -1;
    }
}

std::vector<std::string> KotodProcess::readings() const {
    // "kotod-standin: PEER kanzen_sho env N: READING -> HITS"
    std::istringstream in(kuvtest::read_file(log_));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        size_t cmd = line.find(" kanzen_sho env ");
        if (cmd == std::string::npos) {
            continue;
        }
        // Searching from cmd skips the colon after the program's name: "env 0: s08 -> 12" gives
        // "s08".
        size_t from = line.find(": ", cmd);
        size_t to = line.rfind(" -> ");
        if (from != std::string::npos && to != std::string::npos && to > from) {
            out.push_back(line.substr(from + 2, to - from - 2));
        }
    }
    return out;
}

void write_dictionary(const std::string &dir,
                      const std::vector<std::string> &lines) {
    std::string dic = "#KUV7-BUSHU-DIC 1\n";
    for (const std::string &l : lines) {
        dic += *utf8_to_euc(l) + "\n";
    }
    kuvtest::write_file(dir + "/bushu/bushu.dic", dic);
    kuvtest::write_file(dir + "/bushu/bushu.fzk", "#KUV7-FZK 1\n");
}

} // namespace bushutest
