#pragma once

// Running out of memory. The programs end through a new-handler of their own
// rather than let std::bad_alloc cross the toolkit's C frames. The few
// allocations whose failure the caller answers (a catalogue without texts, a
// message, a table that is not loaded) go through new_or_null and
// new_array_or_null: while they ask for memory, MayFail::active() tells a
// handler to let the allocation fail instead.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace kuv {

class MayFail {
public:
    MayFail() { ++depth(); }
    ~MayFail() { --depth(); }
    MayFail(const MayFail &) = delete;
    MayFail &operator=(const MayFail &) = delete;

    static bool active() { return depth() > 0; }

private:
    static int &depth() {
        thread_local int d = 0;
        return d;
    }
};

// A new T, or null when there is no memory for it. Only the block itself may
// fail; what the constructor allocates is under the program's handler. Freed
// with delete.
template <typename T, typename... A>
T *new_or_null(A &&...args) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void *mem;
    {
        MayFail may_fail;
        mem = ::operator new(sizeof(T), std::nothrow);
    }
    if (mem == nullptr) {
        return nullptr;
    }
    struct Unless {
        void *mem;
        ~Unless() { ::operator delete(mem); }
    } unless_built{mem};
    T *p = ::new (mem) T(std::forward<A>(args)...);
    unless_built.mem = nullptr;
    return p;
}

// n Ts left uninitialised, or null; freed with delete[].
template <typename T>
T *new_array_or_null(std::size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T>);
    MayFail may_fail;
    return new (std::nothrow) T[n];
}

} // namespace kuv
