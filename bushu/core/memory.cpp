#include "bushu/core/memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>

namespace kuv::bushu {

void *Malloc(size_t size) {
    // malloc(0) may give null; a request for nothing is not an error.
    void *p = malloc(size != 0 ? size : 1);
    if (p == nullptr) {
        malloc_error();
    }
    return p;
}

void Free(void *p) {
    free(p);
}

void malloc_error() {
    // No stdio buffer may be needed to say it.
    static const char kText[] = "malloc error\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, kText, sizeof kText - 1);
    _exit(1);
}

void install_malloc_error() {
    std::set_new_handler([] { malloc_error(); });
}

} // namespace kuv::bushu
