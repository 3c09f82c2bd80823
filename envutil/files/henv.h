#pragma once

// The conversion-settings record exchanged with orbim: one numeric code per
// setting of the conversion, input and display and learning pages.

#include <cstdint>

namespace kuv::env {

struct EnvUtilRecord;
struct ItemPtn;

inline constexpr int kHenvCount = 29;

extern std::int32_t henv[kHenvCount];
extern std::int32_t tankan;     // single kanji excluded (item_ptn16)
extern std::int32_t jinmei;     // person names excluded (item_ptn16)
extern std::int32_t kousei;     // nihongo_kousei
extern std::int32_t kuten_chg;  // conversion at a full stop
extern std::int32_t fuzoku_cur; // never set; sent as 0
extern std::int32_t ichiran_pos;
extern std::int32_t ichiran_layout;

// Fills the record from the model values; a value in no row of its table
// leaves its element as it was.
int x_fi_set_henkan_env(EnvUtilRecord *r);

// Stores a record received from orbim in the models of the pages.
void set_fikuv_to_widget(EnvUtilRecord *r,
                         const std::int32_t values[kHenvCount],
                         std::int32_t tankan_v, std::int32_t jinmei_v,
                         std::int32_t kousei_v, std::int32_t kuten_chg_v,
                         std::int32_t ichiran_pos_v,
                         std::int32_t ichiran_layout_v);

// The value of the first row of table whose code is code, or nullptr.
const char *set_value_from_orbim(int code, const ItemPtn *table);

} // namespace kuv::env
