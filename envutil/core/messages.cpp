/*
 * Loads a message catalogue into one shared pointer, replacing the previous one, and fetches texts
 * from it by number.
 */
#include "envutil/core/messages.h"

#include "common/base/msgcat.h"

namespace kuv::env {

MsgCatalogue *mess_cat = nullptr;

int message_file_load(const char *name) {
    msg_close(mess_cat);
    mess_cat = msg_open(name);
    // A catalogue without entries stays in mess_cat although 0 is returned.
    return mess_cat != nullptr && mess_cat->entries != nullptr ? 1 : 0;
}

const char *envutil_msg(int number) {
    return msg_get(mess_cat, number, nullptr);
}

} // namespace kuv::env
