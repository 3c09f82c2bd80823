#pragma once

// The readers, writers and senders that start-up and the button row call,
// as one table of function pointers. Each settings-file module and the link
// with orbim fill their own entries from a registration function that
// register_file_ops() calls at start-up. An entry left null means: a reader
// has nothing to read (the page keeps its defaults), a writer or sender is
// skipped.
//
// Every reader and writer receives the main record, a directory that ends in
// "/" and a file name, all EUC-JP, and returns 0 on success and anything else
// on failure.

#include <string>

struct EnvUtilRecord;
typedef struct _GtkWidget GtkWidget;
typedef struct _XDisplay Display; // as Xlib declares it

using EnvFileFn = int (*)(EnvUtilRecord *r, const char *dir, const char *name);
using EnvRecordFn = int (*)(EnvUtilRecord *r);
using EnvDisplayFn = int (*)(Display *dpy);
using EnvAnyFn = void (*)();

struct EnvFileOps {
    // Readers, in the order start-up calls them.
    EnvFileFn x_fi_wr_openfile = nullptr; // kuvenvrc
    EnvFileFn x_fr_openfile = nullptr;    // feprc
    EnvFileFn x_xr_openfile = nullptr;    // orbimrc
    EnvFileFn x_fk_openfile = nullptr;    // fepkey
    EnvFileFn x_md_openfile = nullptr;    // rk/mode (dir ends in "rk/")

    // Copies the conversion, input, learning and dictionary widgets into the
    // page models; called before anything is written or sent.
    EnvRecordFn get_widget_data_kuvenvrc = nullptr;

    // Writers.
    EnvFileFn x_fi_wr_savefile = nullptr;        // kuvenvrc
    EnvFileFn x_xr_savefile = nullptr;           // orbimrc
    EnvFileFn x_fr_savefile = nullptr;           // feprc
    EnvFileFn x_fi_fk_savefile = nullptr;        // fepkey of a built-in style
    EnvFileFn x_fi_fk_custom_savefile = nullptr; // fepkey, customised style
    // The romaji mode file; extra names the table file for a Try, else NULL.
    int (*x_md_savefile)(EnvUtilRecord *r, const char *dir, const char *name,
                         const char *extra) = nullptr;
    // A romaji table; when out is given it receives the written file's path.
    int (*x_fihs_savefile)(EnvUtilRecord *r, const char *dir, const char *name,
                           std::string *out) = nullptr;

    // Values that Apply stores into the environment page model before the
    // key and romaji files are written, so that feprc names them.
    void (*kankyo_set_fepkey_expr)(EnvUtilRecord *r,
                                   const char *expr) = nullptr;
    void (*kankyo_set_rkdir_expr)(EnvUtilRecord *r, const char *expr) = nullptr;

    // Choices on the key and romaji pages that decide which writer runs: the
    // position of the active button in the style group (0 is the
    // user-customised style), or -1.
    EnvRecordFn key_style_choice = nullptr;
    EnvRecordFn romaji_style_choice = nullptr;
    // Table-file names from the romaji style table: of the built-in style at
    // a position of the romaji page's group, and of the style whose label
    // equals the romaji page's base-style label; nullptr when none.
    const char *(*rk_table_of_choice)(EnvUtilRecord *r, int position) = nullptr;
    const char *(*rk_table_of_base_label)(EnvUtilRecord *r) = nullptr;

    // Senders to orbim (only with -w).
    EnvRecordFn x_fi_set_henkan_env = nullptr; // fill the settings record
    EnvRecordFn x_fi_wr_end = nullptr;         // send it
    EnvRecordFn x_fi_fk_end = nullptr;         // key bindings
    int (*x_fi_rk_end)(EnvUtilRecord *r, const char *mode_path,
                       const char *table_path) = nullptr;
    // Take back what Try sent.
    EnvDisplayFn x_fi_wr_cancel_end = nullptr;
    EnvDisplayFn x_fi_fk_cancel_end = nullptr;
    EnvDisplayFn x_fi_rk_cancel_end = nullptr;

    // The link with orbim: the announcement once the main window has an X
    // window, and the handler of the client messages that reach it. GTK 3
    // has no client-event signal, so start-up installs ClientMessageProc as
    // a GdkFilterFunc on the main window's GdkWindow with the main record as
    // data. It is kept as a plain function pointer so that this header stays
    // free of GTK: register it with reinterpret_cast<EnvAnyFn>(fn).
    int (*DoCallFromOrbim)(Display *dpy, unsigned long xid,
                           GtkWidget *window) = nullptr;
    EnvAnyFn ClientMessageProc = nullptr;

    // The online help: loaded once at start-up, opened by the Help buttons
    // at a topic key; both give 0 or -1.
    int (*help_file_load)(const char *name) = nullptr;
    int (*kuv_onlinehelp_open)(const char *key) = nullptr;
};

// The table in force; filled once at start-up, read-only afterwards (tests
// may set entries of their own).
extern EnvFileOps envfileops;

// Calls the registration function of every module that fills entries.
void register_file_ops(EnvFileOps &ops);
