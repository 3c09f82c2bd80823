/*
 * Plays typed text against a romaji table held in memory and reports rows that cause trouble when
 * typed or saved. Conversion and check fold the table's romaji and the tch spelling in the same
 * way, so they agree on which texts are equal. The conversion walks from the left and applies one
 * rule per step, in this order: table row, tch line, doubled consonant, plain byte. The check
 * asks, from each row's side, whether that longest match can still be reached.
 */
#include "envutil/files/rk_check.h"

#include <algorithm>
#include <set>

#include "envutil/files/line_reader.h"

namespace kuv::env {

namespace {

// "っ" in EUC-JP.
constexpr const char *kSokuon = "\xA4\xC3";

// Only ASCII letters change and the length stays the same, so an offset into the folded text also
// fits the original.
std::string folded(std::string_view s, bool keep_case) {
    std::string out(s);
    if (!keep_case) {
        for (char &c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }
    return out;
}

// An empty p matches nothing. Rows without romaji and a missing tch spelling thus drop out; a
// match of length 0 would hold rk_convert at the same byte for ever.
bool starts_with(std::string_view s, std::string_view p) {
    return !p.empty() && s.substr(0, p.size()) == p;
}

// Expects upper case. N is left out, so a doubled N gives no "っ".
bool consonant(char c) {
    return c >= 'A' && c <= 'Z' &&
           std::string_view("AIUEON").find(c) == std::string_view::npos;
}

// The tch line's spelling, its kana and the part typed on; all empty
// without one.
struct Tch {
    std::string spelling;
    std::string kana;
    std::size_t keep = 0;

    Tch(std::string_view line, bool keep_case) {
        auto w = env_split<3>(line);
        // Only the length of the third word counts. It must be shorter than the first so that a
        // match moves on: "TCH っ CH" keeps 2 and consumes 3 - 2 = 1 byte.
        if (w.count == 3 && w[2].size() < w[0].size()) {
            spelling = folded(w[0], keep_case);
            kana = w[1];
            keep = w[2].size();
        }
    }
};

} // namespace

std::string rk_convert(const RkTable &table, std::string_view tch_line,
                       std::string_view typed, bool keep_case) {
    std::vector<std::pair<std::string, const std::string *>> rows;
    for (const RkEntry &e : table) {
        rows.emplace_back(folded(e.romaji, keep_case), &e.kana);
    }
    Tch tch(tch_line, keep_case);
    std::string text = folded(typed, keep_case);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = std::string_view(text).substr(i);
        const std::pair<std::string, const std::string *> *best = nullptr;
        // A later row must be strictly longer to win, so of two equal romaji the first one counts.
        for (const auto &row : rows) {
            if (starts_with(rest, row.first) &&
                (best == nullptr || row.first.size() > best->first.size())) {
                best = &row;
            }
        }
        if (best != nullptr) {
            out += *best->second;
            i += best->first.size();
        } else if (starts_with(rest, tch.spelling)) {
            out += tch.kana;
            i += tch.spelling.size() - tch.keep;
        } else if (rest.size() > 1 && rest[0] == rest[1] &&
                   consonant(folded(rest.substr(0, 1), false)[0])) {
            // Only the first of the pair is consumed: with KA → か as the only row, KKA gives "っ"
            // here and か in the next step.
            out += kSokuon;
            ++i;
        } else {
            // Taken from typed, not from the folded text, so the character keeps its case.
            out += typed[i];
            ++i;
        }
    }
    return out;
}

std::vector<RkFinding> rk_check_table(const RkTable &table,
                                      std::string_view tch_line,
                                      bool keep_case) {
    std::vector<std::string> keys;
    for (const RkEntry &e : table) {
        keys.push_back(folded(e.romaji, keep_case));
    }
    Tch tch(tch_line, keep_case);
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters += c;
    }
    if (keep_case) {
        for (char c = 'a'; c <= 'z'; ++c) {
            letters += c;
        }
    }
    std::vector<RkFinding> out;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string &key = keys[i];
        const std::string &romaji = table[i].romaji;
        if (!romaji.empty() &&
            (romaji[0] == ';' || romaji.find('(') != std::string::npos)) {
            out.push_back({RkFinding::unwritable, romaji});
        }
        if (!seen.insert(key).second) {
            out.push_back({RkFinding::duplicate, romaji});
            continue;
        }
        // Every letter after it makes the text the start of a longer
        // romaji (or of the tch spelling), so the row waits for that one.
        bool shadowed =
            std::all_of(letters.begin(), letters.end(), [&](char c) {
                // N is end_only when NA to NZ all begin some romaji or the tch spelling. If
                // nothing begins with NQ, typing NQ still gives N's kana at once.
                std::string longer = key + c;
                return starts_with(tch.spelling, longer) ||
                       std::any_of(keys.begin(), keys.end(),
                                   [&](const auto &k) {
                                       return starts_with(k, longer);
                                   });
            });
        if (shadowed) {
            out.push_back({RkFinding::end_only, romaji});
        }
    }
    return out;
}

} // namespace kuv::env
