#include "envutil/files/fepkey.h"

#include <stdio.h>

#include <algorithm>

#include <sys/stat.h>

#include "envutil/core/locations.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/keysym_map.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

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

const KeyStyle fepkeylist[kKeyStyles] = {
    {0, "fepkey", "Ｋｕｖ"},
    {1, "fepkey.kuv7", "Ｋｕｖ"},
    {2, "fepkey.atok8", "ＡＴＯＫ風"},
    {3, "fepkey.msime", "ＭＳ−ＩＭＥ風"},
    {4, "fepkey.egg", "ＥＧＧ風"},
    {5, nullptr, "ユーザカスタマイズ"},
    {6, nullptr, ""},
};

KeyBindings keylist;
KeyBindings accepted_keylist;
int key_custom_accepted = 0;
std::string current_fepkey_path;
int select_style = 0;

namespace {

// Room of a binding and of every text of a key file, terminator included.
constexpr std::size_t kTextBuf = 1024;

// The mark of a user customisation in a style line, as the file holds it:
// "＋変更" in EUC-JP.
constexpr std::string_view kChanged = "\xa1\xdc\xca\xd1\xb9\xb9";

// keylist holds what orbim sent last, not the bindings of a key file.
bool keylist_from_orbim = false;

void set_active(KeyModel &m, int id) {
    m.style_id = id >= 2 && id <= kCustomStyle ? id : 1;
}

std::string cut(std::string s) {
    if (s.size() > kTextBuf - 1) {
        s.resize(kTextBuf - 1);
    }
    return s;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A style line sets the model: the style in force and either its radio
// button or, marked as changed, the customisation based on it. The entry
// of fepkeylist it names, or -1 for any other comment.
int style_line(KeyModel &m, std::string_view text) {
    EnvTokens<3> w = env_split<3>(text);
    if (w.count == 0 || w[0].substr(0, 6) != ";Style") {
        return -1;
    }
    std::string file = ascii_lower(w[1]);
    for (int k = 0; k < kKeyStyles; ++k) {
        if (fepkeylist[k].file == nullptr || file != fepkeylist[k].file) {
            continue;
        }
        m.current_style = fepkeylist[k].label;
        if (w[2] == kChanged) {
            m.custom_sensitive = true;
            m.base_label = fepkeylist[k].label;
            m.style_id = kCustomStyle;
        } else {
            set_active(m, fepkeylist[k].id);
        }
        return k;
    }
    return -1;
}

// The function a piece binds as the binding reader reads it, or -1.
int binding_function(std::string_view text) {
    if (text.empty() || text[0] == ';') {
        return -1;
    }
    EnvTokens<1> w = env_split<1>(text);
    return w.count == 0 ? -1 : func_index(w[0]);
}

// The shown form of one key; the key as written when the table has no
// form for it, nothing when there is no table.
std::string shown_key(std::string_view word) {
    std::string in(word), out;
    if (cvt_key_binding(out, in, kTextBuf, 1) > 0) {
        return out;
    }
    return in;
}

// Each key in its written form followed by a blank; a key the table cannot
// write is left out, one written already (another name of its code) too.
std::string written_keys(const std::string &binding) {
    std::string out;
    std::vector<std::string> done;
    for (std::string_view key : split_keys(binding)) {
        std::string in(key), w;
        if (cvt_key_binding(w, in, kTextBuf, 0) > 0 &&
            std::find(done.begin(), done.end(), w) == done.end()) {
            out += w + " ";
            done.push_back(std::move(w));
        }
    }
    return out;
}

// The base style of a customisation: the entry, from 1 on, whose label the
// base-style label shows; nullptr when none.
const KeyStyle *custom_base(const KeyModel &m) {
    for (int k = 1; k < kKeyStyles; ++k) {
        if (fepkeylist[k].file && m.base_label == fepkeylist[k].label) {
            return &fepkeylist[k];
        }
    }
    return nullptr;
}

// The key file a customisation is written over (the one last read, else
// the base style's in the library tree), into bytes. A binding table that
// nobody filled in this run (no confirmed dialog, nothing from orbim) takes
// that file's bindings first, or writing or sending it would drop them.
bool read_custom_source(const KeyStyle &base, std::string &bytes) {
    std::string source = current_fepkey_path;
    if (!exists(source)) {
        source = deflib_path + base.file;
    }
    if (read_whole_file(source, bytes) != ReadResult::ok) {
        return false;
    }
    if (!key_custom_accepted && !keylist_from_orbim) {
        fepkey_parse_bindings(nullptr, bytes);
    }
    return true;
}

} // namespace

int func_index(std::string_view keyword) {
    for (int i = 0; i < kFuncCount; ++i) {
        if (keyword == funclist[i].keyword) {
            return i;
        }
    }
    return -1;
}

int key_style_code(int id) {
    static constexpr int kCodes[] = {50, 55, 49, 61, 64};
    return id >= 0 && id <= 4 ? kCodes[id] : 51;
}

void fepkey_radio_button_set_active(KeyModel &m, int id) {
    set_active(m, id);
}

std::string fepkey_detect_style(KeyModel &m, std::string_view bytes) {
    std::string found;
    EnvPieceReader rd(bytes);
    std::string_view text, raw;
    while (rd.next(text, raw)) {
        EnvTokens<1> w = env_split<1>(text);
        if (w.count == 0 || w[0][0] != ';') {
            continue;
        }
        int k = style_line(m, text);
        if (k >= 0) {
            found = fepkeylist[k].label;
        }
    }
    return found;
}

void fepkey_parse_bindings(KeyModel *m, std::string_view bytes) {
    for (int i = 0; i < kFuncCount; ++i) {
        keylist[i].clear();
    }
    keylist_from_orbim = false;
    EnvPieceReader rd(bytes);
    std::string_view text, raw;
    while (rd.next(text, raw)) {
        if (!text.empty() && text[0] == ';') {
            int k = m ? style_line(*m, text) : -1;
            if (k >= 0) {
                m->base_text = fepkeylist[k].label;
            }
            continue;
        }
        EnvTokens<11> w = env_split<11>(text);
        if (w.count == 0) {
            continue;
        }
        int f = func_index(w[0]);
        if (f < 0) {
            fprintf(stderr, "orbim doesn't know %.*s\n",
                    static_cast<int>(w[0].size()), w[0].data());
            continue;
        }
        std::string binding;
        for (std::size_t i = 1; i < w.count; ++i) {
            std::string s = shown_key(w[i]);
            if (!s.empty()) {
                binding += (binding.empty() ? "" : " ") + s;
            }
        }
        keycode_merge(binding, kTextBuf);
        keylist[f] = cut(std::move(binding));
    }
}

std::string fepkey_custom_merge(std::string_view source,
                                const char *base_file) {
    std::string out;
    std::array<bool, kFuncCount> written{};
    // A later piece of a copied comment that the reader takes for a binding
    // line binds its function there: the function's line must come again
    // after it, one with no keys when it is unbound now.
    std::array<bool, kFuncCount> shadowed{};
    EnvPieceReader rd(source);
    std::string_view text, raw;
    // The rest of a line longer than a piece goes where its start went.
    bool in_line = false, copying = false;
    while (rd.next(text, raw)) {
        if (in_line && copying) {
            if (int f = binding_function(text); f >= 0) {
                written[f] = false;
                shadowed[f] = true;
            }
        }
        if (!in_line) {
            copying = false;
            EnvTokens<1> w = env_split<1>(text);
            if (w.count == 0) {
                out += '\n';
            } else if (text.substr(0, 6) == ";Style") {
                out += ";Style ";
                out += base_file;
                out += ' ';
                out += kChanged;
                out += '\n';
            } else if (w[0][0] == ';') {
                copying = true;
            } else if (int f = func_index(w[0]);
                       f >= 0 && (!keylist[f].empty() || shadowed[f])) {
                out += std::string(funclist[f].keyword) + "\t\t\t" +
                       written_keys(keylist[f]) + "\n";
                written[f] = true;
                shadowed[f] = false;
            }
        }
        if (copying) {
            out.append(raw);
        }
        in_line = !rd.line_ended();
        // The source's last line may lack its line feed.
        if (copying && !in_line && out.back() != '\n') {
            out += '\n';
        }
    }
    for (int f = 0; f < kFuncCount; ++f) {
        if (shadowed[f] || (!written[f] && !keylist[f].empty())) {
            out += std::string(funclist[f].keyword) + " " + keylist[f] + "\n";
        }
    }
    return out;
}

int x_fk_openfile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    current_fepkey_path = cut(path);
    if (!exists(path)) {
        if (const std::string *found = cl_search_rc_file("feprc", kRcFeprc)) {
            std::string n = name;
            if (*found == homedir_path) {
                n = n.substr(0, n.find('.'));
            }
            path = *found + n;
        }
    }
    std::string bytes;
    if (path.size() > kTextBuf - 1 ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    fepkey_detect_style(*r->key, bytes);
    return 0;
}

int x_fk_custom_readfile(EnvUtilRecord *r, const char *dir, const char *name,
                         int detect) {
    std::string n = name;
    if (homedir_path == dir || defetc_path == dir) {
        n = n.substr(0, n.find('.'));
    }
    std::string path = std::string(dir) + n;
    current_fepkey_path = cut(path);
    std::string bytes;
    if (path.size() > kTextBuf - 1 ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    fepkey_parse_bindings(detect ? r->key.get() : nullptr, bytes);
    return 0;
}

int x_fi_fk_savefile(EnvUtilRecord *r, const char *dir, const char *name) {
    KeyModel &m = *r->key;
    int id = m.style_id;
    if (id < 1 || id > 4) {
        return -1;
    }
    const KeyStyle &style = fepkeylist[id];
    std::string source = defetc_path + style.file;
    if (!exists(source)) {
        source = deflib_path + style.file;
    }
    std::string bytes;
    if (read_whole_file(source, bytes) != ReadResult::ok ||
        save_settings_file(dir, name, bytes) != 0) {
        return -1;
    }
    m.current_style = style.label;
    return 0;
}

int x_fi_fk_custom_savefile(EnvUtilRecord *r, const char *dir,
                            const char *name) {
    KeyModel &m = *r->key;
    const KeyStyle *base = custom_base(m);
    std::string bytes;
    if (base == nullptr || !read_custom_source(*base, bytes)) {
        return -1;
    }
    if (save_settings_file(dir, name, fepkey_custom_merge(bytes, base->file)) !=
        0) {
        return -1;
    }
    m.current_style = base->label;
    return 0;
}

KeyTableState key_table_state() {
    return {keylist, current_fepkey_path, keylist_from_orbim};
}

void restore_key_table(const KeyTableState &state) {
    keylist = state.keys;
    current_fepkey_path = state.path;
    keylist_from_orbim = state.from_orbim;
}

int keyset(const std::vector<std::string> &lines, int count) {
    std::size_t n = std::min<std::size_t>(count < 0 ? 0 : count, lines.size());
    // The whole table: what orbim sent is the customisation, and Cancel
    // gives back all of it, not bindings of an earlier file beside it.
    for (std::string &b : keylist) {
        b.clear();
    }
    for (std::size_t i = 0; i < n; ++i) {
        EnvTokens<11> w = env_split<11>(lines[i]);
        int f = w.count > 0 ? func_index(w[0]) : -1;
        if (f < 0) {
            continue;
        }
        std::string binding;
        for (std::size_t k = 1; k < w.count; ++k) {
            std::string s = shown_key(w[k]);
            if (!s.empty()) {
                binding += s + " ";
            }
        }
        keylist[f] = cut(std::move(binding));
    }
    keylist_from_orbim = true;
    return 0;
}

int conv_Changetable_to_prop(std::vector<unsigned char> &out, int count,
                             const char *path) {
    out.clear();
    if (count <= 0) {
        return 0;
    }
    auto put = [&](std::string_view s) {
        out.insert(out.end(), s.begin(), s.end());
    };
    put("%RKFILE ");
    put(path ? path : "");
    out.push_back('\0');
    for (int f = 0; f < std::min(count, kFuncCount); ++f) {
        if (!keylist[f].empty()) {
            put(funclist[f].keyword);
            put(" ");
            put(keylist[f]);
            out.push_back('\0');
        }
    }
    return static_cast<int>(out.size()) - 1;
}

std::vector<int> key_conflicts(int f, std::string_view binding) {
    std::vector<int> out;
    if (f < 0 || f >= kFuncCount) {
        return out;
    }
    std::vector<int> codes;
    for (std::string_view key : split_keys(binding)) {
        if (int c = key_code_of(key); c >= 0) {
            codes.push_back(c);
        }
    }
    std::string_view modes = funclist[f].modes;
    for (int g = 0; g < kFuncCount && !codes.empty(); ++g) {
        std::string_view other = funclist[g].modes;
        if (g == f || other.find_first_of(modes) == std::string_view::npos) {
            continue;
        }
        for (std::string_view key : split_keys(keylist[g])) {
            int c = key_code_of(key);
            if (std::find(codes.begin(), codes.end(), c) != codes.end()) {
                out.push_back(g);
                break;
            }
        }
    }
    return out;
}

int key_style_from_orbim(EnvUtilRecord *r, int code, int base, int valid) {
    KeyModel &m = *r->key;
    static constexpr int kReadyMade[] = {55, 49, 61, 64}; // styles 1-4
    for (int id = 1; id <= 4; ++id) {
        if (code == kReadyMade[id - 1]) {
            select_style = id;
            m.current_style = fepkeylist[id].label;
            set_active(m, id);
            return code;
        }
    }
    if (code == 50) {
        return key_style_code(
            m.style_id >= 1 && m.style_id <= 4 ? m.style_id : kCustomStyle);
    }
    if (code != 57) {
        return code;
    }
    if (valid == 1) {
        if (base == 50 || base == 51 || base == 57) {
            select_style = 0;
        }
        for (int id = 1; id <= 4; ++id) {
            if (base == kReadyMade[id - 1]) {
                select_style = id;
            }
        }
        m.current_style = fepkeylist[select_style].label;
        m.base_label = fepkeylist[select_style].label;
        m.custom_sensitive = true;
        m.style_id = kCustomStyle;
    }
    return 57;
}

KeyEndMessage key_end_message(const KeyModel &m) {
    KeyEndMessage msg;
    if (m.style_id >= 1 && m.style_id <= 4) {
        msg.id = m.style_id;
        return msg;
    }
    int id = kCustomStyle;
    for (int k = 0; k < kKeyStyles; ++k) {
        if (m.base_label == fepkeylist[k].label) {
            id = fepkeylist[k].id;
            break;
        }
    }
    if (const KeyStyle *base = custom_base(m)) {
        std::string bytes;
        read_custom_source(*base, bytes);
    }
    std::string path = homedir_path + "fepkey";
    if (!exists(path)) {
        path = fepkeylist[id].file ? deflib_path + fepkeylist[id].file : "";
    }
    msg.length =
        conv_Changetable_to_prop(msg.payload, kFuncCount, path.c_str());
    msg.id = id;
    return msg;
}

} // namespace kuv::env
