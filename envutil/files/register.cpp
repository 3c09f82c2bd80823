/*
 * Plugs the kuvenvrc reader, writer and widget copier, with their counterparts from the other
 * included headers, into the caller's operations table.
 */
#include "envutil/files/register.h"

#include "envutil/fileops.h"
#include "envutil/files/feprc.h"
#include "envutil/files/henv.h"
#include "envutil/files/kuvenvrc.h"

// Assigns just these ten members and calls none of them; whatever else ops holds stays as it was.
void files_register_ops(EnvFileOps &ops) {
    ops.x_fi_wr_openfile = x_fi_wr_openfile;
    ops.x_fi_wr_savefile = x_fi_wr_savefile;
    ops.get_widget_data_kuvenvrc = get_widget_data_kuvenvrc;
    ops.x_fr_openfile = x_fr_openfile;
    ops.x_fr_savefile = x_fr_savefile;
    ops.x_xr_openfile = x_xr_openfile;
    ops.x_xr_savefile = x_xr_savefile;
    ops.kankyo_set_fepkey_expr = kankyo_set_fepkey_expr;
    ops.kankyo_set_rkdir_expr = kankyo_set_rkdir_expr;
    ops.x_fi_set_henkan_env = x_fi_set_henkan_env;
}
