#pragma once

// The radical tool's side of the conversion server: one connection and one
// environment, opened at start and again by a search after the server went
// away, and the lookups that turn a radical name and stroke counts into
// candidate tables. No toolkit here: a failed request is reported to the
// caller, who shows kuv_perror()'s text. Once the tool runs, only its worker
// calls these.

#include <atomic>
#include <string>
#include <string_view>

#include "bushu/core/kouho.h"
#include "client/kuvclient.h"

namespace kuv::bushu {

// Kept for the whole process; replaced only when a reopen succeeds (the
// broken connection they held is closed without traffic).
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

// The connection once more, as at start-up, after it was lost: the old
// handles are replaced when every step succeeded, else they stay as they
// were (broken) and kuv_errorno holds the failed step's error. Nothing is
// printed. 0 or -1.
int reopen_kuv_connection();
// Whether the connection is gone: it broke during a request, or the server
// ended it since (kt_check_idle).
bool kuv_connection_lost();

// One single-clause conversion of an EUC-JP reading. Returns how many
// single-kanji entries it gave (their first characters are in kouho_work(),
// in order), or -1 when the request failed. Only characters that can be
// kanji count: an entry whose text starts with a control code, a single-byte
// character or any other non-kanji is skipped like one of another part of
// speech.
int lookup_kanji(const char *reading);
// Two-byte characters of the kanji rows of JIS X 0208 and JIS X 0212 (16 and
// up) and the ideographic marks of row 1 (仝 々 〆 〇), in internal code.
bool can_be_kanji(kuv_wchar c);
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
// it does not change count 0. Once *abandon is set, no further request is
// made and the table is left empty (the one in flight is read to its end).
bool fill_main_table(kouho_table &t, int count, const char *name,
                     int spread = 0,
                     const std::atomic<bool> *abandon = nullptr);
bool fill_bs_table(kouho_table &t, int count,
                   const std::atomic<bool> *abandon = nullptr);

// The same as a search of the tool runs them: when the connection was lost
// since the last request, it is opened again (reopen_kuv_connection) once,
// right before the search's first request; a search that asks nothing opens
// nothing. False when the reopen or a request failed (kuv_errorno says
// which).
bool search_main_table(kouho_table &t, int count, const char *name, int spread,
                       const std::atomic<bool> *abandon);
bool search_bs_table(kouho_table &t, int count,
                     const std::atomic<bool> *abandon);

// At most max_bytes of an EUC-JP text, cut before a character that would
// not fit whole.
std::string euc_head(std::string_view euc, size_t max_bytes);

// 0 while the connection works, -1 once it is gone (kuv_errorno 70).
int kotod_connect_check();

} // namespace kuv::bushu
