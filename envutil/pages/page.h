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
// and always takes its natural size. Code that copies widgets into the
// models (before Apply or Try) skips a page whose widgets are not made yet:
// its model is current.

#include <gtk/gtk.h>

namespace kuv::env {

struct EnvUtilRecord;

// Fills a page's frame with its widgets.
using PageContents = void (*)(EnvUtilRecord *r, GtkWidget *frame);

enum class PageBuild { now, when_shown };

// Appends a page to r->notebook and returns its frame. Without contents the
// frame stays empty.
GtkWidget *envutil_add_page(EnvUtilRecord *r, const char *tab_label,
                            PageContents contents = nullptr,
                            PageBuild when = PageBuild::now);

// Makes the widgets of page number page now, if it has not got them yet
// (for callers that need them before the page is shown).
void envutil_build_page(EnvUtilRecord *r, int page);

// Once r->window has first been drawn, makes the widgets of the pages that
// have none yet, one page at a time whenever the main loop is idle.
void envutil_build_pages_later(EnvUtilRecord *r);

// True once that has made every page.
bool envutil_pages_built(EnvUtilRecord *r);

} // namespace kuv::env
