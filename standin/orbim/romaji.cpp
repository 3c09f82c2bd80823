/*
 * Turns typed Latin letters into hiragana one character at a time. Finished text collects in
 * kana_, while pending_ holds letters that do not spell anything yet; after each call pending_ is
 * either empty or the beginning of some table entry. Both table lookups are binary searches, so
 * they depend on the table staying sorted. A caller feeds characters, may step back, and finally
 * takes the text, which also empties the buffer.
 */
#include "standin/orbim/romaji.h"

#include <algorithm>
#include <string_view>

namespace kuv::standin::orbim {

namespace {

// Both views point at string literals, so entries stay valid for the whole run. New entries have
// to go in byte order of romaji, in which "-" comes before the letters.
struct Spelling {
    std::string_view romaji;
    std::string_view kana;
};

// Sorted by romaji for the lookups below.
constexpr Spelling kTable[] = {
    {"-", "ー"},     {"a", "あ"},     {"ba", "ば"},    {"be", "べ"},
    {"bi", "び"},    {"bo", "ぼ"},    {"bu", "ぶ"},    {"bya", "びゃ"},
    {"byo", "びょ"}, {"byu", "びゅ"}, {"cha", "ちゃ"}, {"che", "ちぇ"},
    {"chi", "ち"},   {"cho", "ちょ"}, {"chu", "ちゅ"}, {"da", "だ"},
    {"de", "で"},    {"di", "ぢ"},    {"do", "ど"},    {"du", "づ"},
    {"e", "え"},     {"fa", "ふぁ"},  {"fe", "ふぇ"},  {"fi", "ふぃ"},
    {"fo", "ふぉ"},  {"fu", "ふ"},    {"ga", "が"},    {"ge", "げ"},
    {"gi", "ぎ"},    {"go", "ご"},    {"gu", "ぐ"},    {"gya", "ぎゃ"},
    {"gyo", "ぎょ"}, {"gyu", "ぎゅ"}, {"ha", "は"},    {"he", "へ"},
    {"hi", "ひ"},    {"ho", "ほ"},    {"hu", "ふ"},    {"hya", "ひゃ"},
    {"hyo", "ひょ"}, {"hyu", "ひゅ"}, {"i", "い"},     {"ja", "じゃ"},
    {"je", "じぇ"},  {"ji", "じ"},    {"jo", "じょ"},  {"ju", "じゅ"},
    {"ka", "か"},    {"ke", "け"},    {"ki", "き"},    {"ko", "こ"},
    {"ku", "く"},    {"kya", "きゃ"}, {"kyo", "きょ"}, {"kyu", "きゅ"},
    {"ma", "ま"},    {"me", "め"},    {"mi", "み"},    {"mo", "も"},
    {"mu", "む"},    {"mya", "みゃ"}, {"myo", "みょ"}, {"myu", "みゅ"},
    {"na", "な"},    {"ne", "ね"},    {"ni", "に"},    {"nn", "ん"},
    {"no", "の"},    {"nu", "ぬ"},    {"nya", "にゃ"}, {"nyo", "にょ"},
    {"nyu", "にゅ"}, {"o", "お"},     {"pa", "ぱ"},    {"pe", "ぺ"},
    {"pi", "ぴ"},    {"po", "ぽ"},    {"pu", "ぷ"},    {"pya", "ぴゃ"},
    {"pyo", "ぴょ"}, {"pyu", "ぴゅ"}, {"ra", "ら"},    {"re", "れ"},
    {"ri", "り"},    {"ro", "ろ"},    {"ru", "る"},    {"rya", "りゃ"},
    {"ryo", "りょ"}, {"ryu", "りゅ"}, {"sa", "さ"},    {"se", "せ"},
    {"sha", "しゃ"}, {"she", "しぇ"}, {"shi", "し"},   {"sho", "しょ"},
    {"shu", "しゅ"}, {"si", "し"},    {"so", "そ"},    {"su", "す"},
    {"ta", "た"},    {"te", "て"},    {"ti", "ち"},    {"to", "と"},
    {"tsu", "つ"},   {"tu", "つ"},    {"u", "う"},     {"wa", "わ"},
    {"wo", "を"},    {"xa", "ぁ"},    {"xe", "ぇ"},    {"xi", "ぃ"},
    {"xo", "ぉ"},    {"xtu", "っ"},   {"xu", "ぅ"},    {"xya", "ゃ"},
    {"xyo", "ょ"},   {"xyu", "ゅ"},   {"ya", "や"},    {"yo", "よ"},
    {"yu", "ゆ"},    {"za", "ざ"},    {"ze", "ぜ"},    {"zi", "じ"},
    {"zo", "ぞ"},    {"zu", "ず"},
};

// Finds the first entry not less than r and accepts it only if it is equal; the end check comes
// first because r may sort after "zu".
const Spelling *exact(std::string_view r) {
    auto it = std::lower_bound(
        std::begin(kTable), std::end(kTable), r,
        [](const Spelling &s, std::string_view v) { return s.romaji < v; });
    return it != std::end(kTable) && it->romaji == r ? it : nullptr;
}

// Entries that begin with r sort next to each other from the first one not less than r, so testing
// that single entry is enough. "ky" lands on "kya" and matches; "kk" lands on "ko" and does not.
bool prefix_of_some(std::string_view r) {
    auto it = std::lower_bound(
        std::begin(kTable), std::end(kTable), r,
        [](const Spelling &s, std::string_view v) { return s.romaji < v; });
    return it != std::end(kTable) && it->romaji.starts_with(r);
}

bool vowel(char c) {
    return std::string_view("aiueo").find(c) != std::string_view::npos;
}

} // namespace

// Capitals are folded to small letters first. For "kka": "k" waits, "kk" gives っ and leaves "k",
// and "ka" then gives か.
bool Romaji::feed(char c) {
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
    }
    if (!(c >= 'a' && c <= 'z') && c != '-') {
        return false;
    }
    pending_ += c;
    while (!pending_.empty()) {
        if (const Spelling *s = exact(pending_)) {
            kana_ += s->kana;
            pending_.clear();
            break;
        }
        if (prefix_of_some(pending_)) {
            break;
        }
        // What spells nothing gives up its first letter: "kk" a small tsu,
        // "n" before a consonant ん, anything else stays a letter.
        char first = pending_[0];
        // A doubled n never counts as a doubled consonant, since "nn" has its own table entry.
        // "nk" gives ん and keeps "k"; "q" begins no entry and goes out as the letter itself.
        if (pending_.size() >= 2 && pending_[1] == first && !vowel(first) &&
            first != 'n') {
            kana_ += "っ";
        } else if (first == 'n') {
            kana_ += "ん";
        } else {
            kana_ += first;
        }
        // Each pass removes one letter and tries the rest again, so the loop ends at the latest
        // when pending_ is empty.
        pending_.erase(0, 1);
    }
    return true;
}

bool Romaji::back() {
    if (!pending_.empty()) {
        pending_.pop_back();
        return true;
    }
    if (kana_.empty()) {
        return false;
    }
    // One UTF-8 character off the end.
    size_t i = kana_.size() - 1;
    // Continuation bytes have the form 10xxxxxx. For か (E3 81 8B) the index moves back over 8B and
    // 81 to E3, and all three bytes go; a plain letter loses one byte.
    while (i > 0 && (static_cast<unsigned char>(kana_[i]) & 0xC0) == 0x80) {
        --i;
    }
    kana_.erase(i);
    return true;
}

// Only a lone "n" is completed; other unfinished letters, such as "ky", are handed over as typed.
std::string Romaji::take() {
    std::string out = kana_ + (pending_ == "n" ? "ん" : pending_);
    clear();
    return out;
}

void Romaji::clear() {
    kana_.clear();
    pending_.clear();
}

} // namespace kuv::standin::orbim
