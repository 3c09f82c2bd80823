#pragma once

// kotod-standin as a process of the test's own, on the clients' Unix socket
// inside the test's root (KUV7_ROOT must be set), with its request log in a
// file so that tests see which readings reached it.

#include <string>
#include <vector>

#include <sys/types.h>

namespace bushutest {

class KotodProcess {
public:
    // data_dir: where bushu/bushu.dic and bushu/bushu.fzk are; empty for the
    // dictionary built from Unihan.
    explicit KotodProcess(const std::string &data_dir = {});
    ~KotodProcess();
    KotodProcess(const KotodProcess &) = delete;
    KotodProcess &operator=(const KotodProcess &) = delete;

    bool ready() const { return ready_; }
    // The readings of every conversion it was asked for so far, as UTF-8.
    std::vector<std::string> readings() const;
    // Gone at once, as if it crashed.
    void kill_now();

private:
    pid_t pid_ = -1;
    std::string log_;
    bool ready_ = false;
};

// A data directory with a dictionary of our own: lines of reading, part of
// speech and text (UTF-8, written out in EUC-JP).
void write_dictionary(const std::string &dir,
                      const std::vector<std::string> &lines);

} // namespace bushutest
