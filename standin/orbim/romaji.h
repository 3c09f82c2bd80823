#pragma once

// The stand-in's small romaji-to-kana table, for a person trying the entry:
// typed letters become hiragana as soon as they spell one ("ka" -> か,
// "nn" -> ん, a doubled consonant -> っ, "-" -> ー).

#include <string>

namespace kuv::standin::orbim {

class Romaji {
public:
    // Takes one typed character; false (nothing changed) when it is not a
    // letter or '-'.
    bool feed(char c);
    // Drops the last pending letter, else the last kana; false when empty.
    bool back();
    // What is shown: the kana so far and the letters still pending (UTF-8).
    std::string text() const { return kana_ + pending_; }
    bool empty() const { return kana_.empty() && pending_.empty(); }
    // The text to commit (a pending "n" becomes ん) and empties the buffer.
    std::string take();
    void clear();

private:
    std::string kana_;
    std::string pending_;
};

} // namespace kuv::standin::orbim
