#pragma once

// A strong reference to a GObject: takes one on adoption or copy, drops it
// at the end. For the toolkit code of both programs.

#include <utility>

#include <glib-object.h>

namespace kuv::gtk {

template <typename T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller owns (what *_new returns).
    static GRef adopt(T *p) { return GRef(p); }
    // Takes a reference of its own (a floating one is sunk).
    static GRef ref(T *p) {
        if (p) {
            g_object_ref_sink(p);
        }
        return GRef(p);
    }
    ~GRef() { reset(); }
    GRef(const GRef &o) : p_(o.p_) {
        if (p_) {
            g_object_ref(p_);
        }
    }
    GRef &operator=(const GRef &o) {
        GRef tmp(o);
        std::swap(p_, tmp.p_);
        return *this;
    }
    GRef(GRef &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef &operator=(GRef &&o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (T *p = std::exchange(p_, nullptr)) {
            g_object_unref(p);
        }
    }

private:
    explicit GRef(T *p) : p_(p) {}
    T *p_ = nullptr;
};

} // namespace kuv::gtk
