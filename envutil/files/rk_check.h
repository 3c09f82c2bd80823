#pragma once

// What a romaji-kana table does when it is typed, for the customise
// dialog's table check and test box. The model is the front ends' usual
// one: at each point the longest romaji of the table that the typed text
// continues with gives its kana; otherwise the tch line's spelling gives
// its kana and leaves its last part to be typed on ("tch" → "っ" + "ch"),
// a doubled consonant gives "っ" and the second one stays, and any other
// character stays as it is. Romaji compare without case unless keep_case
// (the tables of the ＥＧＧ風 style, whose case is what is typed).

#include <string>
#include <string_view>
#include <vector>

#include "envutil/files/romaji_styles.h"

namespace kuv::env {

// The kana (EUC-JP) typed gives.
std::string rk_convert(const RkTable &table, std::string_view tch_line,
                       std::string_view typed, bool keep_case);

struct RkFinding {
    enum Kind {
        duplicate,  // a romaji that another row has already
        end_only,   // each letter after it leads into a longer romaji
        unwritable, // begins with ";" or holds "(": the file cannot keep it
    };
    Kind kind;
    std::string romaji;
};

// What is wrong with a table, row by row in table order.
std::vector<RkFinding>
rk_check_table(const RkTable &table, std::string_view tch_line, bool keep_case);

} // namespace kuv::env
