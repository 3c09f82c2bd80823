#pragma once

// The key page ("キー"): the style in force, the four ready-made key styles
// and the user customisation as radio buttons, the base style of a
// customisation, and the customize dialog with its key-change dialog
// (key_dialogs.cpp) over the binding table of the key files layer.

#include <gtk/gtk.h>

struct EnvUtilRecord;

// Resets the page to the style of the product's default key file: 0, or -1
// after the message naming the file that could not be read.
int do_first_key_page(EnvUtilRecord *r);

// Shows the key page model in the page's widgets, when they are made.
void key_page_show(EnvUtilRecord *r);

// "clicked" of "キーカスタマイズ", data the main record: fills the binding
// table for the chosen style and runs the customize dialog.
void key_customize_dialog(GtkWidget *button, gpointer record);
