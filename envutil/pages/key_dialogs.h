#pragma once

// The customize dialog of the key page, which lists every function with its
// modes and binding, and its key-change dialog, which changes one binding.

#include <gtk/gtk.h>

namespace kuv::env {

// "clicked" of "キーカスタマイズ", data the main record: fills the binding
// table for the chosen style and runs the customize dialog.
void key_customize_dialog(GtkWidget *button, gpointer record);

} // namespace kuv::env
