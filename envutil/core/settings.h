#pragma once

// What every page and settings file shares: the slots of the page models, the
// value tables behind the combo boxes, the change bits and the Try state.
// Values only: the widgets that show them are the pages'.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kuv::env {

// One setting of a page model: its file keyword ("TRUE", "HIGH", ...), never
// the label, a 1024-byte text like every text of the settings files. The
// widget that shows it is in the page's view, under the same slot number.
struct SettingSlot {
    std::array<char, 1024> value{};
};

// One row of a combo's value table; a row with an empty label ends the
// table. label is what the combo shows and is compared only with the combo's
// text, so it is UTF-8 like every text GTK shows; value is the ASCII keyword
// of the settings file.
struct ItemPtn {
    const char *label;
    const char *value;
    std::int32_t code; // the value in the settings record sent to orbim
};

extern const ItemPtn item_ptn1[];
extern const ItemPtn item_ptn2[];
extern const ItemPtn item_ptn3[];
extern const ItemPtn item_ptn4[];
extern const ItemPtn item_ptn5[];
extern const ItemPtn item_ptn6[];
extern const ItemPtn item_ptn7[];
extern const ItemPtn item_ptn8[];
extern const ItemPtn item_ptn9[];
extern const ItemPtn item_ptn10[];
extern const ItemPtn item_ptn11[];
extern const ItemPtn item_ptn12[];
extern const ItemPtn item_ptn13[];
extern const ItemPtn item_ptn14[];
extern const ItemPtn item_ptn15[];
extern const ItemPtn item_ptn16[];

// Change bits of save_file_flag, one per settings file.
inline constexpr int kSaveKuvenvrc = 1;
inline constexpr int kSaveFeprc = 2;
inline constexpr int kSaveOrbimrc = 4;
inline constexpr int kSaveFepkey = 8;
inline constexpr int kSaveMode = 16;
inline constexpr int kSaveKanamap = 32;

// The flag words the pages hand to mark_changed; a key or romaji change also
// marks feprc, which names the key file and the romaji directory.
enum ChangeEntry : int {
    kChangeKuvenvrc = 0, // conversion, input/display, learning, dictionary
    kChangeFeprc = 1,    // full-stop check of the conversion page, env page
    kChangeOrbimrc = 2,  // candidate-list combos of the input/display page
    kChangeFepkey = 3,   // key page
    kChangeMode = 4,     // romaji style choice
    kChangeKanamap = 5   // romaji customisation, import page
};
extern const int change_flag_table[6];

// Which settings files have unsaved changes (bits above).
extern int save_file_flag;

// 1 when orbim started the program (-w).
extern int orbimcall;

// The key-binding payload rebuilt from what orbim last sent (code 57), for
// Cancel; empty (nullopt) when none is held. Ending a Try of key bindings
// drops it (TryState::clear).
extern std::optional<std::vector<unsigned char>> ky_orbim;

} // namespace kuv::env
