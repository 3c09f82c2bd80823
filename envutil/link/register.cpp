// Kept apart from the link itself: it names the program's message catalogue,
// which the link's tests do without.
#include "common/msgcat.h"
#include "envutil/dialogs.h"
#include "envutil/fileops.h"
#include "envutil/link/link.h"

namespace {

void close_catalogue() {
    if (mess_cat) {
        msg_close(mess_cat);
        mess_cat = nullptr;
    }
}

} // namespace

void orbim_link_register(EnvFileOps &ops) {
    ops.DoCallFromOrbim = DoCallFromOrbim;
    ops.ClientMessageProc = reinterpret_cast<EnvAnyFn>(ClientMessageProc);
    ops.x_fi_wr_cancel_end = x_fi_wr_cancel_end;
    ops.x_fi_fk_cancel_end = x_fi_fk_cancel_end;
    ops.x_fi_rk_cancel_end = x_fi_rk_cancel_end;
    orbim_link_hooks.close_catalogue = close_catalogue;
}
