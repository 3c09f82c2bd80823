#pragma once

// How a page module puts its page into the notebook.
//
// Every page is a frame (no label, no shadow, border 10) under its tab
// label. Its model is filled at start-up, by the page builder and the
// settings readers; its widgets may be made later, so that start-up only
// sizes the page in front: in the background once the window has been
// drawn, or the first time the page is shown if that comes first. A page
// built that way makes its widgets from the model with the change marker
// held: making or showing a page is not a change. The window then grows
// when a larger page is first shown, since it is not resizable by the user
// and always takes its natural size. Showing and pulling through the page
// table skip a page whose widgets are not made yet: its model is current.

#include <memory>

#include <gtk/gtk.h>

#include "envutil/core/record.h"
#include "envutil/ui/window.h"

namespace kuv::env {

enum class PageBuild { now, when_shown };

// Appends a page to the notebook and returns its frame. Without contents the
// frame stays empty.
GtkWidget *envutil_add_page(EnvUtilRecord *r, const char *tab_label,
                            PageContents contents = nullptr,
                            PageBuild when = PageBuild::now);

// Makes the widgets of page number page now, if it has not got them yet
// (for callers that need them before the page is shown).
void envutil_build_page(EnvUtilRecord *r, int page);

// Once the window has first been drawn, makes the widgets of the pages that
// have none yet, one page at a time whenever the main loop is idle.
void envutil_build_pages_later(EnvUtilRecord *r);

// True once that has made every page.
bool envutil_pages_built(EnvUtilRecord *r);

// The view a page module keeps in the record (T derives from RecordView);
// the page's builder makes it, so it exists for every page of the notebook.
template <class T>
T *page_view(EnvUtilRecord *r, PageIndex page) {
    return static_cast<T *>(r->page_view[page].get());
}
template <class T>
T &make_page_view(EnvUtilRecord *r, PageIndex page) {
    r->page_view[page] = std::make_unique<T>();
    return *page_view<T>(r, page);
}

} // namespace kuv::env
