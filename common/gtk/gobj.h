#pragma once

// Owners for the toolkit code of both programs: a strong reference to a
// GObject, and the GLib, GTK and GDK values that are freed by a function of
// their own (strings, tree paths, event copies, main loops). Also GLib's
// precondition checks in the form the GObject types of the programs use.

#include <string>
#include <utility>

#include <glib-object.h>
#include <gtk/gtk.h>

#include "common/base/handle.h"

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
    // The reference held before is dropped now, not when the source ends.
    GRef &operator=(GRef &&o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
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

// A string GLib or GTK hands over (g_free).
using GStr = Handle<gchar, g_free>;
// A tree path of a list view (gtk_tree_path_new, *_get_path, *_get_cursor).
using TreePath = Handle<GtkTreePath, gtk_tree_path_free>;
// A copy of an event (gdk_event_copy, gdk_event_new).
using EventPtr = Handle<GdkEvent, gdk_event_free>;
// A main loop (g_main_loop_new).
using MainLoop = Handle<GMainLoop, g_main_loop_unref>;

// The text of a string handed over, "" for none; the string is freed.
inline std::string take_string(gchar *s) {
    GStr owned(s);
    return owned ? std::string(owned.get()) : std::string();
}

// The text of a string column of a tree model's row, "" for none.
inline std::string model_string(GtkTreeModel *model, GtkTreeIter *it,
                                int column) {
    gchar *text = nullptr;
    gtk_tree_model_get(model, it, column, &text, -1);
    return take_string(text);
}

} // namespace kuv::gtk

// GLib's precondition checks, naming the function as C code would (G_STRFUNC
// is the whole C++ signature).
#define KUV_RETURN_IF_FAIL(expr)                                               \
    do {                                                                       \
        if (!(expr)) {                                                         \
            g_return_if_fail_warning(G_LOG_DOMAIN, __func__, #expr);           \
            return;                                                            \
        }                                                                      \
    } while (0)
#define KUV_RETURN_VAL_IF_FAIL(expr, val)                                      \
    do {                                                                       \
        if (!(expr)) {                                                         \
            g_return_if_fail_warning(G_LOG_DOMAIN, __func__, #expr);           \
            return (val);                                                      \
        }                                                                      \
    } while (0)
