#pragma once

// The input and display page (入力／表示): the punctuation, bracket and
// symbol modes, the candidate list (次候補一覧) and the dialog of
// 楽々入力設定.

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_hyouji_nyuryoku_page(EnvUtilRecord *r);

// Resets the page to the installed defaults: 0, or -1 after the message
// naming the default file that could not be read (the page is then
// unchanged).
int do_first_nyuryoku_page(EnvUtilRecord *r);

} // namespace kuv::env
