#pragma once

// What Try (only with -w) has handed to orbim without writing a file, so
// that Apply writes it and Cancel takes it back. Held by the main record.

#include <string>

namespace kuv::env {

struct TryState {
    int test_fikuv = 0;    // the conversion-settings record was sent
    int test_keystyle = 0; // key bindings were sent
    int test_rkstyle = 0;  // romaji tables were sent

    bool any() const {
        return test_fikuv == 1 || test_keystyle == 1 || test_rkstyle == 1;
    }
    // Ends the Try: the three flags, and the key payload taken over from
    // orbim (ky_orbim) when key bindings were tried.
    void clear();

    // The private directory of a Try's romaji files under the temporary
    // tree, made with mkdtemp (never a fixed name in /tmp, where another
    // user could have planted a link). Making a new one removes the one
    // before, and the last goes when the program ends. False when it cannot
    // be made.
    bool make_dir();
    // Removes it now: once orbim has been told to use other files.
    void remove_dir();
    const std::string &dir() const { return dir_; }
    // An empty file from "tmpXXXXXX" in that directory, permissions 0644,
    // for the mode file of a Try; its path in path. False when it cannot be
    // made.
    bool make_mode_file(std::string &path) const;

private:
    std::string dir_; // ends in "/"; empty when none
};

} // namespace kuv::env
