/*
 * Holds the constant table of bindable functions and the search that turns a keyword into a row
 * position. The two meet in that position: a caller looks a keyword up once, then reads the label
 * and modes from funclist at the index it got. Neither part changes any state, so lookups may come
 * in any order and repeat freely. Since the index stands for the function, the row order is part
 * of the contract with the key files' binding tables and the dialog's list: a row inserted in the
 * middle shifts the position of every function behind it.
 */
#include "envutil/files/funclist.h"

namespace kuv::env {

// The 147 rows plus the null row fill the kFuncCount + 1 places exactly. One row more without
// raising the count does not compile; one row fewer does, and leaves an extra null keyword inside
// the range func_index searches. The numbers at the row ends count from 1, so the index is one
// less. Modes are characters, not a number: "0125" means modes 0, 1, 2 and 5. An _e keyword has
// its plain form's modes plus 3, as redraw_line "0124" and redraw_line_e "01234". The header's
// extern declaration gives this const array external linkage, so the include must stay.
const FuncEntry funclist[kFuncCount + 1] = {
    {"send_string", "文字列送付", "012"},                          // 1
    {"send_string_off", "文字列送付＆変換OFF", "0123"},            // 2
    {"forward_char", "右へ進む", "1"},                             // 3
    {"backward_char", "左へ進む", "1"},                            // 4
    {"goto_top_of_line", "行の先頭へ飛ぶ", "1"},                   // 5
    {"goto_end_of_line", "行の後端へ飛ぶ", "1"},                   // 6
    {"delete_char_at_cursor", "1文字消去(カーソル位置）", "0125"}, // 7
    {"rubout", "1文字消去(カーソル左）", "1"},                     // 8
    {"kaijo", "漢字をかなに戻す", "02"},                           // 9
    {"one_char_no_henkan", "N文字無変換", "01"},                   // 10
    {"henkan", "連文節変換", "1"},                                 // 11
    {"zip_henkan", "郵便番号変換", "01"},                          // 12
    {"zip_nobi_henkan", "郵便番号変換", "2"},                      // 13
    {"tel_henkan", "電話番号変換", "01"},                          // 14
    {"tel_nobi_henkan", "電話番号変換", "2"},                      // 15
    {"tankan_henkan", "単漢字変換", "01"},                         // 16
    {"tankan_nobi_henkan", "単漢字変換", "2"},                     // 17
    {"tan_henkan", "小文節単変換", "1"},                           // 18
    {"tan_henkan_dai", "大文節単変換", "1"},                       // 19
    {"jikouho", "小文節次候補", "0"},                              // 20
    {"zenkouho", "小文節前候補", "0"},                             // 21
    {"jikouho_dai", "大文節次候補", "0"},                          // 22
    {"zenkouho_dai", "大文節前候補", "0"},                         // 23
    {"select_jikouho", "小文節次候補一覧", "0"},                   // 24
    {"select_jikouho_dai", "大文節次候補一覧", "0"},               // 25
    {"select_ikeiji_dai", "異形字変換", "0"},                      // 26
    {"select_assoc_dai", "連想変換", "0"},                         // 27
    {"kill", "かな文字列消去", "1"},                               // 28
    {"yank", "ヤンク", "1"},                                       // 29
    {"yank_e", "ヤンク(E)", "13"},                                 // 30
    {"bunsetu_nobasi", "文節１文字長く", "0"},                     // 31
    {"bunsetu_chijime", "文節１文字短く", "0"},                    // 32
    {"touroku", "単語登録起動", "012"},                            // 33
    {"touroku_e", "単語登録起動(E)", "0123"},                      // 34
    {"kensaku", "検索起動", "012"},                                // 35
    {"kensaku_e", "検索起動(E)", "0123"},                          // 36
    {"worddel", "単語削除", "012"},                                // 37
    {"worddel_e", "単語削除(E)", "0123"},                          // 38
    {"fikuv", "Ｋｕｖ環境設定", "012"},                            // 39
    {"fikuv_e", "Ｋｕｖ環境設定(E)", "0123"},                      // 40
    {"paramchg", "パラメータ変更", "012"},                         // 41
    {"paramchg_e", "パラメータ変更(E)", "0123"},                   // 42
    {"hindo", "辞書エントリの頻度設定", "012"},                    // 43
    {"hindo_e", "辞書エントリの頻度設定(E)", "0123"},              // 44
    {"kakutei", "文字列確定", "0125"},                             // 45
    {"one_char_kakutei", "１文字確定", "012"},                     // 46
    {"sainyuuryoku", "直前入力読み文字列", "1"},                   // 47
    {"sainyuuryoku_e", "直前入力読み文字列(E)", "13"},             // 48
    {"kuten", "区点入力", "1"},                                    // 49
    {"kuten_e", "区点入力(E)", "13"},                              // 50
    {"kuten2", "補助漢字区点入力(E)", "13"},                       // 51
    {"jis", "JISコード", "1"},                                     // 52
    {"jis_e", "JISコード(E)", "13"},                               // 53
    {"sjis", "シフトJISコード", "1"},                              // 54
    {"sjis_e", "シフトJISコード(E)", "13"},                        // 55
    {"jis2", "補助漢字JISコード(E)", "13"},                        // 56
    {"redraw_line", "再表示", "0124"},                             // 57
    {"redraw_line_e", "再表示(E)", "01234"},                       // 58
    {"previous_history_e", "確定文字列（１つ前）(E)", "13"},       // 59
    {"previous_history", "確定文字列（１つ前）", "1"},             // 60
    {"next_history_e", "確定文字列（１つ後）(E)", "13"},           // 61
    {"next_history", "確定文字列（１つ後）", "1"},                 // 62
    {"all_history_e", "全ヒストリ(E)", "13"},                      // 63
    {"all_history", "全ヒストリ", "1"},                            // 64
    {"quit", "キャンセル", "45"},                                  // 65
    {"change_to_insert_mode", "変換再編集", "0"},                  // 66
    {"quote_e", "クオートする(E)", "13"},                          // 67
    {"quote", "クオートする", "1"},                                // 68
    {"send_ascii_char", "ascii文字を送る", "01234"},               // 69
    {"toggle_send_ascii_char", "ascii文字動作トグル", "01234"},    // 70
    {"not_send_ascii_char", "ascii文字を貯める", "01234"},         // 71
    {"quote_send_ascii_char", "ascii文字クオート", "3"},           // 72
    {"select_select", "候補選択モード", "4"},                      // 73
    {"lineend_select", "画面の最後へ移動", "4"},                   // 74
    {"linestart_select", "画面の先頭へ移動", "4"},                 // 75
    {"previous_select", "前選択", "4"},                            // 76
    {"next_select", "次選択", "4"},                                // 77
    {"backward_select", "逆・左移動", "4"},                        // 78
    {"forward_select", "正・右移動", "4"},                         // 79
    {"next_page", "次ページ選択", "4"},                            // 80
    {"previous_page", "前ページ選択", "4"},                        // 81
    {"reconnect_kotod", "kotodとの再接続", "01234"},               // 82
    {"henkan_on", "変換ON/OFF", "01234"},                          // 83
    {"nobi_henkan_dai", "大文節伸し変換", "2"},                    // 84
    {"nobi_henkan", "小文節伸し変換", "2"},                        // 85
    {"kana_henkan", "漢字かな変換", "1"},                          // 86
    {"bushu", "部首入力", "1"},                                    // 87
    {"bushu_e", "部首入力(E)", "13"},                              // 88
    {"forward_bunsetsu", "注目文節を右に移動", "0"},               // 89
    {"backward_bunsetsu", "注目文節を左に移動", "0"},              // 90
    {"henkan_forward", "注目文節を右に移動", "2"},                 // 91
    {"henkan_backward", "注目文節を左に移動", "2"},                // 92
    {"top_bunsetsu", "先頭の文節へ移動", "0"},                     // 93
    {"jmptijime", "行の先頭へ移動", "2"},                          // 94
    {"end_bunsetsu", "最後の文節へ移動", "0"},                     // 95
    {"c_end_nobi", "行の末尾へ移動", "2"},                         // 96
    {"forward", "文節１文字長く", "2"},                            // 97
    {"chijime", "文節１文字短く", "2"},                            // 98
    {"bubun_kakutei", "部分確定", "02"},                           // 99
    {"ichi_oto_kakutei", "先頭の一音確定", "1"},                   // 100
    {"bunsetu_top_kakutei", "文節頭確定", "02"},                   // 101
    {"bunsetu_end_kakutei", "文節最後確定", "02"},                 // 102
    {"bunsetu_kakutei", "文節確定", "012"},                        // 103
    {"atok_select_jikouho", "ATOK次候補選択", "0"},                // 104
    {"atok_jikouho", "ATOK次候補", "4"},                           // 105
    {"atok_zenkouho", "ATOK前候補", "4"},                          // 106
    {"atok_jikouho_gun", "ATOK次候補群", "4"},                     // 107
    {"atok_zenkouho_gun", "ATOK前候補群", "4"},                    // 108
    {"next_ku_kuten", "次の区へ", "4"},                            // 109
    {"previous_ku_kuten", "前の区へ", "4"},                        // 110
    {"top_kigou_kuten", "1区に移動", "4"},                         // 111
    {"top_gaiji_kuten", "外字領域の先頭に移動", "4"},              // 112
    {"atok_kill", "文字列消去", "012"},                            // 113
    {"atok_kaijo", "解除", "02"},                                  // 114
    {"atok_rubout", "1文字消去(カーソル左）", "1"},                // 115
    {"hiragana", "ひらがな", "012"},                               // 116
    {"katakana", "かたかな", "012"},                               // 117
    {"hankaku", "半角", "012"},                                    // 118
    {"eisuu", "英数", "012"},                                      // 119
    {"new_forward_char", "１音右へ（前方かな）", "1"},             // 120
    {"new_backward_char", "１音左へ（前方かな）", "1"},            // 121
    {"code_convert", "コードへ再変換", "012"},                     // 122
    {"delete_one_kanji", "漢字部一文字削除", "0"},                 // 123
    {"eg_Aa_henkan_big_loop", "あ→ア→ア→ａ→a", "012"},             // 124
    {"eg_Aa_henkan_small_loop", "あ→ア→ア", "012"},                // 125
    {"eg_hankaku_eisuu", "半角英数", "012"},                       // 126
    {"eg_hankaku_katakana", "半角カタカナ", "012"},                // 127
    {"eg_zenkaku_eisuu", "全角英数", "012"},                       // 128
    {"greek", "ギリシャ語入力", "13"},                             // 129
    {"kigou", "記号一覧入力", "13"},                               // 130
    {"russian", "ロシア語入力", "13"},                             // 131
    {"zen_kaijo", "全文削除", "0"},                                // 132
    {"undetermined_henkan", "未変換確定", "1"},                    // 133
    {"zenkaku_space_input", "全角スペース入力", "0123"},           // 134
    {"hankaku_space_input", "半角スペース入力", "0123"},           // 135
    {"vje_kill", "VJE削除", "012"},                                // 136
    {"vje_torikesi", "VJE取り消し", "012"},                        // 137
    {"vje_select_jikouho", "VJE次候補選択", "0"},                  // 138
    {"msime_kill", "MS-IME削除", "1"},                             // 139
    {"msime_zenkaku_space_input", "MS-IME全角スペース入力", "13"}, // 140
    {"msime_hankaku_space_input", "MS-IME半角スペース入力", "1"},  // 141
    {"msime_bunsetu_kakutei", "MS-IME文節確定", "02"},             // 142
    {"msime_hankaku_eisuu", "MS-IME半角英数", "012"},              // 143
    {"yosoku_modein", "楽々入力候補選択", "15"},                   // 144
    {"yosoku_info", "入力効率表示", "3"},                          // 145
    {"reverse_conv", "逆引き変換", "13"},                          // 146
    {"codelist", "コード一覧", "13"},                              // 147
    {nullptr, nullptr, nullptr},
};

// Searches from the front and stops at the first match; the keywords are all different, so that
// match is the only one. Labels could not serve here: rubout and atok_rubout share both label and
// modes, and only the keyword or position tells them apart. The argument is a view, so a word cut
// out of a longer line can be passed without copying it or ending it with a null. An empty view
// matches no row and gives -1. The cost is up to 147 comparisons for each lookup.
int func_index(std::string_view keyword) {
    // The bound is kFuncCount and not the array size, which keeps the closing null row out of the
    // search. That matters because the comparison builds a view from the row's keyword and so
    // measures its length, which is undefined for a null pointer. Code that walks the table
    // without the count can stop at that null keyword instead.
    for (int i = 0; i < kFuncCount; ++i) {
        // Compares whole keywords, byte for byte and with case, so neither a prefix nor a
        // different spelling matches. "henkan" passes over tan_henkan and henkan_on and matches
        // only its own row, while "Henkan" or "henkan " with a trailing blank matches nothing.
        // Blanks around the word therefore have to be removed before the call.
        if (keyword == funclist[i].keyword) {
            // The result counts from 0: "send_string" gives 0, "henkan", marked 11 in the table,
            // gives 10, and the last function, "codelist", gives 146.
            return i;
        }
    }
    // Position 0 is a real function, so an unknown keyword needs a negative result. Test for it
    // before using the value as an index, since -1 lies outside funclist.
    return -1;
}

} // namespace kuv::env
