/*
 * Translates between the text values in the page models and the numeric codes exchanged with
 * orbim. One table, kElements, pairs each code variable with its model slot and value table, and
 * both directions walk it: x_fi_set_henkan_env goes from slots to codes, set_fikuv_to_widget from
 * codes to slots. The codes live in globals that both functions overwrite, so they reflect
 * whichever ran last.
 */
#include "envutil/files/henv.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "envutil/core/models.h"
#include "envutil/core/record.h"

namespace kuv::env {

std::int32_t henv[kHenvCount];
std::int32_t tankan;
std::int32_t jinmei;
std::int32_t kousei;
std::int32_t kuten_chg;
std::int32_t fuzoku_cur;
std::int32_t ichiran_pos;
std::int32_t ichiran_layout;

namespace {

enum Page { kH, kN, kG };

// A new setting needs just one row, which then serves both directions. The slot number counts only
// within its page, so page and slot must agree.
struct Element {
    std::int32_t *code;
    Page page;
    int slot;
    const ItemPtn *table; // nullptr: the number itself (yosoku_max_disp)
};

// The record in the order orbim knows it, then the companions.
const Element kElements[] = {
    {&henv[0], kG, kGkSaisyuSiyou, item_ptn1},
    {&henv[1], kH, kHkFukugouYuusen, item_ptn1},
    {&henv[2], kG, kGkOkuri, item_ptn1},
    {&henv[3], kH, kHkOkuriKijun, item_ptn6},
    {&henv[4], kG, kGkSettou, item_ptn1},
    {&henv[5], kH, kHkSettouKouho, item_ptn7},
    {&henv[6], kG, kGkSetubi, item_ptn1},
    {&henv[7], kG, kGkHanyou, item_ptn1},
    {&henv[8], kG, kGkHindo, item_ptn3},
    {&henv[9], kH, kHkGijiNumber, item_ptn4},
    {&henv[10], kH, kHkGijiEisuu, item_ptn5},
    {&henv[11], kH, kHkGijiKigou, item_ptn15},
    {&henv[12], kH, kHkYuragi, item_ptn1},
    {&henv[13], kH, kHkRendaku, item_ptn1},
    {&henv[14], kG, kGkBunsetsugiri, item_ptn2},
    {&henv[15], kG, kGkMuhenkan, item_ptn2},
    {&henv[16], kG, kGkFiUserDic, item_ptn2},
    {&henv[17], kG, kGkFiHindo, item_ptn3},
    {&henv[18], kN, kNyKutouten, item_ptn8},
    {&henv[19], kN, kNyKakko, item_ptn9},
    {&henv[20], kN, kNyKigou, item_ptn10},
    {&henv[21], kN, kNyYosokuUse, item_ptn1},
    {&henv[22], kN, kNyYosokuLearn, item_ptn1},
    {&henv[23], kN, kNyMaxDisp, nullptr},
    {&henv[24], kN, kNyYosokuLastIsFirst, item_ptn1},
    {&henv[25], kN, kNyYosokuRealtime, item_ptn1},
    {&henv[26], kH, kHkBoinKabusoku, item_ptn1},
    {&henv[27], kH, kHkShiinChoka, item_ptn1},
    {&henv[28], kH, kHkNChoka, item_ptn1},
    {&tankan, kH, kHkTankan, item_ptn16},
    {&jinmei, kH, kHkJinmei, item_ptn16},
    {&kousei, kH, kHkNihongoKousei, item_ptn1},
    {&kuten_chg, kH, kHkKuten, item_ptn1},
    {&ichiran_pos, kN, kNyPosition, item_ptn11},
    {&ichiran_layout, kN, kNyLayout, item_ptn12},
};

// Dereferences the page model unchecked, so all three models must exist before either direction
// runs.
SettingSlot &slot_of(EnvUtilRecord *r, const Element &e) {
    switch (e.page) {
    case kH:
        return r->henkan->slot[e.slot];
    case kN:
        return r->nyuryoku->slot[e.slot];
    default:
        return r->gakusyu->slot[e.slot];
    }
}

} // namespace

const char *set_value_from_orbim(int code, const ItemPtn *table) {
    const ItemPtn *row = find_by_code(table, code);
    return row ? row->value : nullptr;
}

int x_fi_set_henkan_env(EnvUtilRecord *r) {
    for (const Element &e : kElements) {
        std::string_view v = slot_text(slot_of(r, e));
        // The number is read as decimal without a range check; text that does not start with a
        // number gives 0.
        if (e.table == nullptr) {
            *e.code = static_cast<std::int32_t>(
                strtol(std::string(v).c_str(), nullptr, 10));
            continue;
        }
        if (const ItemPtn *row = find_by_value(e.table, v)) {
            *e.code = row->code;
        }
    }
    return 0;
}

void set_fikuv_to_widget(EnvUtilRecord *r,
                         const std::int32_t values[kHenvCount],
                         std::int32_t tankan_v, std::int32_t jinmei_v,
                         std::int32_t kousei_v, std::int32_t kuten_chg_v,
                         std::int32_t ichiran_pos_v,
                         std::int32_t ichiran_layout_v) {
    // The globals are filled first because the loop below reads the received codes through the
    // pointers in kElements.
    for (int i = 0; i < kHenvCount; ++i) {
        henv[i] = values[i];
    }
    tankan = tankan_v;
    jinmei = jinmei_v;
    kousei = kousei_v;
    kuten_chg = kuten_chg_v;
    ichiran_pos = ichiran_pos_v;
    ichiran_layout = ichiran_layout_v;
    for (const Element &e : kElements) {
        if (e.table == nullptr) {
            // Only 1 to 10 reaches the slot. A received 11 stays in henv[23], but the slot keeps
            // its earlier text.
            if (*e.code >= 1 && *e.code <= 10) {
                slot_set(slot_of(r, e), std::to_string(*e.code));
            }
        } else if (const char *v = set_value_from_orbim(*e.code, e.table)) {
            slot_set(slot_of(r, e), v);
        }
    }
}

} // namespace kuv::env
