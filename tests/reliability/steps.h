#pragma once

#include <string_view>

// The moments of a save at which kuv_saver can stop, in the order a save
// passes them: each is just after the call it is named for.
enum Step {
    kCreated,   // the temporary file (or, in place, the truncated target)
    kChmod,     // its mode set
    kPartial,   // the first part of the bytes written
    kWritten,   // all of them written
    kSynced,    // the file synced
    kClosed,    // the file closed
    kRenamed,   // renamed over the target
    kDirSynced, // the directory synced
    kReturned,  // the save returned success
    kSteps
};

inline constexpr std::string_view kStepNames[kSteps] = {
    "created", "chmod",   "partial",   "written", "synced",
    "closed",  "renamed", "dirsynced", "returned"};

inline int step_by_name(std::string_view name) {
    for (int s = 0; s < kSteps; ++s) {
        if (kStepNames[s] == name) {
            return s;
        }
    }
    return -1;
}
