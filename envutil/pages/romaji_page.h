#pragma once

// The romaji page (ローマ字): the style in force, the five ready-made styles
// and the user customisation as radio buttons, and the button of the
// customise dialog (romaji_dialog.h). The styles, the table and their files
// are envutil/files/romaji_styles.h.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_romaji_page(EnvUtilRecord *r);

// The page's reset: the style of the product's default mode file, no
// customisation. 0, or -1 (with a message) when that file cannot be read.
int do_first_romaji_page(EnvUtilRecord *r);

} // namespace kuv::env
