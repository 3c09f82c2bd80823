#pragma once

// The key page ("キー"): the style in force, the four ready-made key styles
// and the user customisation as radio buttons, the base style of a
// customisation, and the button of the customize dialog (key_dialogs.h)
// over the binding table of the key files layer.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_key_page(EnvUtilRecord *r);

// Resets the page to the style of the product's default key file: 0, or -1
// after the message naming the file that could not be read.
int do_first_key_page(EnvUtilRecord *r);

// Shows the key page model in the page's widgets, when they are made.
void key_page_show(EnvUtilRecord *r);

} // namespace kuv::env
