#pragma once

// Owners for the C resources of the toolkit-free code: a unique handle over
// any C free function, a stdio stream and a file descriptor.

#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace kuv {

// std::unique_ptr whose deleter is the C function Free, called only on a
// non-null pointer: Handle<char, free>, Handle<unsigned char, XFree>, ...
template <auto Free>
struct CFree {
    template <typename T>
    void operator()(T *p) const {
        if (p) {
            Free(p);
        }
    }
};
template <typename T, auto Free>
using Handle = std::unique_ptr<T, CFree<Free>>;

// A stdio stream; closing is the end of use (a stream whose close must be
// checked goes through release()).
using FilePtr = Handle<FILE, fclose>;

// Owns one file descriptor; -1 is "none". Closing is the end of use: a close
// that must be checked (the last step of a save) goes through release().
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
    UniqueFd &operator=(UniqueFd &&o) noexcept {
        if (this != &o) {
            reset(o.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        int old = std::exchange(fd_, fd);
        if (old >= 0) {
            ::close(old);
        }
    }

private:
    int fd_ = -1;
};

} // namespace kuv
