#pragma once

// The utility's message catalogue ("kuvenvutil.msg").

namespace kuv {
struct MsgCatalogue;
} // namespace kuv

namespace kuv::env {

// May hold no entries; closed by code 4 of orbim just before the end.
extern MsgCatalogue *mess_cat;

// Opens the catalogue into mess_cat: 1 when the file exists and was read,
// 0 otherwise.
int message_file_load(const char *name);

// A catalogue text (EUC-JP), never NULL.
const char *envutil_msg(int number);

} // namespace kuv::env
