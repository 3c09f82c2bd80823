#pragma once

// The radical tool's allocator. Running out of memory anywhere in the tool
// ends it with "malloc error\n" and status 1: Malloc never returns null, and
// install_malloc_error makes operator new (the standard containers) end the
// same way instead of throwing into a toolkit callback.

#include <stddef.h>

#include "common/base/handle.h"

namespace kuv::bushu {

void *Malloc(size_t size);
void Free(void *p);
[[noreturn]] void malloc_error();
void install_malloc_error();

// A block from Malloc, given back with Free.
template <typename T>
using MallocPtr = kuv::Handle<T, Free>;

template <typename T>
MallocPtr<T> malloc_array(size_t n) {
    return MallocPtr<T>(static_cast<T *>(Malloc(n * sizeof(T))));
}

} // namespace kuv::bushu
