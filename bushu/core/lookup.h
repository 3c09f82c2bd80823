#pragma once

// The radical tool's side of the conversion server: one connection and one
// environment for the life of the process, and the lookups that turn a
// radical name and stroke counts into candidate tables. No toolkit here: a
// failed request is reported to the caller, who shows kuv_perror()'s text.

#include <string>
#include <string_view>

#include "bushu/core/kouho.h"
#include "client/kuvclient.h"

namespace kuv::bushu {

// Kept for the whole process; never closed by the tool.
extern kt_server *bushu_server;
extern kt_env *bushu_env;
extern int bushu_fzk_id;
extern int bushu_dic_id;
extern int bushu_dic_no;
extern int tankanji_hinsi; // part-of-speech number of "単漢字"

// Connects to kotod_name with the environment "Bushu", the attached-word file
// and the radical dictionary. On failure writes kuv_perror()'s text and a
// newline to standard error and returns -1.
int init_kuv_connection();

// One single-clause conversion of an EUC-JP reading. Returns how many
// single-kanji entries it gave (their first characters are in kouho_work(),
// in order), or -1 when the request failed.
int lookup_kanji(const char *reading);
const kuv_wchar *kouho_work();

enum class CodeLookup { Found, NotFound, Failed };
// The radical code of a radical name: the text of the first single-kanji
// entry of "n" + name, EUC-JP, in a static 1024-byte buffer.
CodeLookup lookup_bushu_code(const char *name, const char **code);

// The lookups of the two search buttons; they clear the table first. Stroke
// counts 1 to 34 fill that row, 0 fills every row (with a name only, for the
// main window), anything else gives an empty table. False when a request
// failed; the table is then empty. A spread of 1 also fills the rows of count
// - 1 and count + 1 (users miscount by one stroke more often than by more);
// it does not change count 0.
bool fill_main_table(kouho_table &t, int count, const char *name,
                     int spread = 0);
bool fill_bs_table(kouho_table &t, int count);

// At most max_bytes of an EUC-JP text, cut before a character that would
// not fit whole.
std::string euc_head(std::string_view euc, size_t max_bytes);

// 0 while the connection works, -1 once it is gone (kuv_errorno 70).
int kotod_connect_check();

} // namespace kuv::bushu
