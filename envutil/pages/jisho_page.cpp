#include "envutil/pages/page.h"
#include "envutil/pages/pages.h"
#include "envutil/pages/table.h"

// The page's widgets and model are not built yet: an empty frame under
// its tab.
void make_jisho_page(EnvUtilRecord *r) {
    envutil_add_page(r, page_row(kPageJisho).tab);
}
