#include "envutil/core/settings.h"

namespace kuv::env {

// Labels are the combos' texts; the codes are what the settings record sent
// to orbim carries, so they must stay exactly as they are.
const ItemPtn item_ptn1[] = {
    {"ＯＮ", "TRUE", 1}, {"ＯＦＦ", "FALSE", 0}, {"", "", 0}};
// ＯＮ is 0 here but 1 in item_ptn1, and the keyword is the digit itself, so neither can be read as
// a truth value.
const ItemPtn item_ptn2[] = {
    {"ＯＮ", "0", 0}, {"ＯＦＦ", "1", 1}, {"一時", "2", 2}, {"", "", 0}};
const ItemPtn item_ptn3[] = {
    {"学習しない", "NOT", 0},   {"必ず学習", "ALWAYS", 1},
    {"すぐ学習", "HIGH", 2},    {"基準", "NORMAL", 3},
    {"じわじわ学習", "LOW", 4}, {"", "", 0}};
const ItemPtn item_ptn4[] = {{"半角(カンマ無)", "HAN", -2},
                             {"全角(カンマ無)", "ZEN", -12},
                             {"漢字", "KAN", -13},
                             {"漢数字", "KANSUUJI", -15},
                             {"旧漢数字", "KANOLD", -16},
                             {"半角(カンマ入)", "HANCAN", -17},
                             {"全角(カンマ入)", "ZENCAN", -18},
                             {"", "", 0}};
// HAN is -4 here, -2 in item_ptn4 and -5 in item_ptn15, so a code must be looked up in the
// setting's own table.
const ItemPtn item_ptn5[] = {
    {"半角", "HAN", -4}, {"全角", "ZEN", -30}, {"", "", 0}};
const ItemPtn item_ptn6[] = {{"本則", "REGULATION", -1},
                             {"送る", "YES", 1},
                             {"送らない", "NO", 0},
                             {"", "", 0}};
const ItemPtn item_ptn7[] = {
    {"ひらがな", "HIRAGANA", 0}, {"漢字", "KANJI", 1}, {"", "", 0}};
const ItemPtn item_ptn8[] = {
    {"、。", "TRUE", 1}, {"，．", "FALSE", 0}, {"", "", 0}};
const ItemPtn item_ptn9[] = {
    {"「」", "TRUE", 1}, {"［］", "FALSE", 0}, {"", "", 0}};
const ItemPtn item_ptn10[] = {
    {"・", "TRUE", 1}, {"／", "FALSE", 0}, {"", "", 0}};
const ItemPtn item_ptn11[] = {{"下", "over", 32},
                              {"カーソル", "spot", 33},
                              {"中央", "center", 34},
                              {"", "", 0}};
const ItemPtn item_ptn12[] = {{"マルチカラム", "multi", 16},
                              {"縦", "vert", 17},
                              {"横", "horiz", 18},
                              {"", "", 0}};
const ItemPtn item_ptn13[] = {{"毎回確認する", "confirm", 0},
                              {"一度確認する", "confirm1", 1},
                              {"無条件に作る", "create_without_confirm", 2},
                              {"作らない", "no_create", 3},
                              {"", "", 0}};
const ItemPtn item_ptn14[] = {{"ローマ字", "excellent_delete", 0},
                              {"かな", "simple_delete", 1},
                              {"", "", 0}};
const ItemPtn item_ptn15[] = {
    {"半角", "HAN", -5}, {"全角", "JIS", -40}, {"", "", 0}};
// The codes are the reverse of item_ptn1.
const ItemPtn item_ptn16[] = {
    {"ＯＮ", "TRUE", 0}, {"ＯＦＦ", "FALSE", 1}, {"", "", 0}};

// Indexed by ChangeEntry, so the rows must keep the order of that enum. kChangeKanamap (5), for
// example, gives 32 | 16 | 2 = 50 and marks three files at once.
const int change_flag_table[6] = {
    kSaveKuvenvrc,          kSaveFeprc,
    kSaveOrbimrc,           kSaveFepkey | kSaveFeprc,
    kSaveMode | kSaveFeprc, kSaveKanamap | kSaveMode | kSaveFeprc,
};

int save_file_flag = 0;
int orbimcall = 0;
std::optional<std::vector<unsigned char>> ky_orbim;

} // namespace kuv::env
