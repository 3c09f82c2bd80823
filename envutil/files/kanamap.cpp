#include "envutil/files/kanamap.h"

#include <array>

#include "envutil/core/locations.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/header.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

namespace {

// A candidate longer than this cannot change what it adds: a romaji of at
// most three bytes ends in a blank within four, the blanks after it come
// from the line itself (at most 1023 bytes), and of the kana only the
// first seven bytes are kept.
constexpr std::size_t kCandidateMax = 2048;

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

bool lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool upper(char c) {
    return c >= 'A' && c <= 'Z';
}

// The variables of one read: one per lower-case letter, and the one that
// every name beginning with "small" shares. A value is its words, each
// after one blank.
struct Variables {
    std::array<std::string, 26> letter;
    std::string small;

    std::string *named(std::string_view name) {
        if (name.size() == 1 && lower(name[0])) {
            return &letter[static_cast<std::size_t>(name[0] - 'a')];
        }
        return starts_with(name, "small") ? &small : nullptr;
    }
};

// A "(defvar name (list w1 ... w10))" whose "defvar" begins at at.
void define(std::string_view text, std::size_t at, Variables &vars) {
    auto words = env_split<2>(text.substr(at));
    std::size_t open = text.find('(', at);
    if (open == std::string_view::npos) {
        return;
    }
    std::size_t close = text.find(')', open);
    if (close == std::string_view::npos) {
        return;
    }
    auto list = env_split<11>(text.substr(open + 1, close - open - 1));
    if (list.count == 0 || list[0] != "list") {
        return;
    }
    std::string value;
    for (std::size_t i = 1; i < list.count; ++i) {
        value += ' ';
        value.append(list[i]);
    }
    if (std::string *var = vars.named(words[1])) {
        *var = std::move(value);
    }
}

void add_entry(RkTable &table, std::string_view romaji, std::string_view kana) {
    if (table.size() < kRkhyoMax) {
        table.push_back({rk_cut(romaji), rk_cut(kana)});
    }
}

// The entries of an expanded template: "{...}" groups combined as a cross
// product, the characters after the first group appended to every
// candidate.
void expand(std::string_view s, RkTable &table) {
    std::vector<std::string> cand;
    bool started = false;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '{') {
            if (started) {
                for (std::string &c : cand) {
                    if (c.size() < kCandidateMax) {
                        c += s[i];
                    }
                }
            }
            ++i;
            continue;
        }
        std::size_t close = s.find('}', i + 1);
        if (close == std::string_view::npos) {
            close = s.size();
        }
        std::string_view group = s.substr(i + 1, close - i - 1);
        std::vector<std::string_view> words;
        for (std::size_t p = 0; p < group.size();) {
            while (p < group.size() && blank(group[p])) {
                ++p;
            }
            std::size_t start = p;
            while (p < group.size() && !blank(group[p])) {
                ++p;
            }
            if (p > start) {
                words.push_back(group.substr(start, p - start));
            }
        }
        std::vector<std::string> next;
        if (!started) {
            for (std::string_view w : words) {
                if (next.size() == kTemplateCandidates) {
                    break;
                }
                next.emplace_back(w.substr(0, kCandidateMax));
            }
            started = true;
        } else {
            for (const std::string &c : cand) {
                for (std::string_view w : words) {
                    if (next.size() == kTemplateCandidates) {
                        break;
                    }
                    std::string n = c;
                    if (n.size() < kCandidateMax) {
                        n.append(w.substr(0, kCandidateMax - n.size()));
                    }
                    next.push_back(std::move(n));
                }
            }
        }
        cand = std::move(next);
        i = close + 1;
    }
    for (const std::string &c : cand) {
        auto w = env_split<2>(c);
        if (w.count < 2 || w[0].size() > kTemplateRomajiMax) {
            continue;
        }
        add_entry(table, w[0], w[1]);
    }
}

// What the groups of a piece are, scanned from its first "(" to its last
// ")" as the reader sees them: blanks skipped, "defvar" or "small" ending
// the scan where it begins, each ")" closing the characters since the
// last "(".
struct Groups {
    enum End {
        letters,    // every group one letter: they are in letter
        definition, // "defvar" at defvar
        small,      // a "small" template
        other,      // a group of another kind, or none between "(" and ")"
        none,       // no ")" after the first "("
    } end = none;
    std::string letter;
    std::size_t defvar = 0;
};

Groups scan(std::string_view text) {
    Groups g;
    std::size_t first = text.find('(');
    std::size_t last = text.rfind(')');
    if (first == std::string_view::npos || last == std::string_view::npos ||
        last < first) {
        return g;
    }
    g.end = Groups::letters;
    std::size_t count = 0;
    char seen = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (text[i] == ' ' || text[i] == '\t') {
            continue;
        }
        std::string_view rest = text.substr(i);
        if (starts_with(rest, "defvar")) {
            g.end = Groups::definition;
            g.defvar = i;
            return g;
        }
        if (starts_with(rest, "small")) {
            g.end = Groups::small;
            return g;
        }
        char c = text[i];
        if (c == '(') {
            count = 0;
        } else if (c == ')') {
            if (count != 1 || !(lower(seen) || upper(seen))) {
                g.end = Groups::other;
                return g;
            }
            g.letter += seen;
        } else {
            ++count;
            seen = c;
        }
    }
    return g;
}

// A piece that holds "(": a definition, or a template whose lower-case
// groups name the variables it expands (an upper-case one adds nothing).
void template_line(std::string_view text, Variables &vars, RkTable &table) {
    Groups g = scan(text);
    std::string expansion;
    switch (g.end) {
    case Groups::definition:
        define(text, g.defvar, vars);
        return;
    case Groups::small:
        expansion = "{" + vars.small + "}";
        break;
    case Groups::letters:
        for (char c : g.letter) {
            if (lower(c)) {
                expansion +=
                    "{" + vars.letter[static_cast<std::size_t>(c - 'a')] + "}";
            }
        }
        break;
    default:
        return;
    }
    if (expansion.empty()) {
        return;
    }
    expand(expansion + std::string(text.substr(text.rfind(')') + 1)), table);
}

bool tch_line(const EnvTokens<3> &w) {
    return (w[0] == "TCH" && w[2] == "CH") || (w[0] == "tch" && w[2] == "ch");
}

// Whether the writer copies a piece: the reader makes no entries of it,
// so nothing else would keep it.
bool copied(std::string_view text) {
    if (text.empty() || text[0] == '\n' || text[0] == ';' ||
        text.find('(') == std::string_view::npos) {
        return false;
    }
    Groups::End end = scan(text).end;
    return end == Groups::none || end == Groups::definition ||
           end == Groups::other;
}

} // namespace

KanamapRead kanamap_parse(std::string_view bytes, bool detect) {
    KanamapRead out;
    Variables vars;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::string_view text = rk_piece_text(rk_next_piece(bytes, pos));
        if (text.empty() || text[0] == '\n') {
            continue;
        }
        if (text[0] == ';') {
            auto w = env_split<3>(text);
            if (detect && w.count >= 2) {
                for (int k = 1; k <= kRkCustom; ++k) {
                    if (w[1] == rklist[k].kanamap_file) {
                        out.detected = k;
                        break;
                    }
                }
            }
            continue;
        }
        if (text.find('(') != std::string_view::npos) {
            template_line(text, vars, out.table);
            continue;
        }
        auto w = env_split<3>(text);
        if (tch_line(w)) {
            out.tch_line = text;
        } else if (w.count >= 2) {
            // A full table ends the read at its next entry, so that the
            // tch line written after 512 entries is still seen.
            if (out.table.size() == kRkhyoMax) {
                break;
            }
            add_entry(out.table, w[0], w[1]);
        }
    }
    return out;
}

std::string kanamap_merge(const RkTable &table, std::string_view tch_line,
                          std::string_view header_name,
                          std::string_view source) {
    std::string out;
    x_envfile_output_head(out, header_name);
    std::size_t written = 0;
    for (const RkEntry &e : table) {
        if (e.romaji.empty()) {
            break;
        }
        out += e.romaji + "\t" + e.kana + "\n";
        ++written;
    }
    if (written > 0 && !tch_line.empty()) {
        out.append(tch_line);
        if (out.back() != '\n') {
            out += '\n';
        }
    }
    out += '\n';
    std::size_t pos = 0;
    bool after_header = false;
    while (pos < source.size()) {
        std::string_view piece = rk_next_piece(source, pos);
        std::string_view text = rk_piece_text(piece);
        bool keep;
        if (written > 0) {
            keep = copied(text);
        } else {
            // Without entries the file is the source again, but without
            // the header and empty line of an earlier write, which would
            // pile up with every save.
            bool header = is_old_header(text);
            keep = !header && !(after_header && text == "\n");
            after_header = header;
        }
        if (keep) {
            out.append(piece);
            // A piece copied alone must not run into what follows.
            if (written > 0 && out.back() != '\n') {
                out += '\n';
            }
        }
    }
    return out;
}

int x_fihs_openfile(EnvUtilRecord *r, const char *dir, const char *name, int,
                    int detect) {
    std::string path = std::string(dir) + name;
    std::string bytes;
    if (path.size() > kPathBufSize - 1 ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    KanamapRead got = kanamap_parse(bytes, detect != 0);
    current_kanamap_path = path;
    rkhyo = std::move(got.table);
    rk_tch_line = std::move(got.tch_line);
    if (got.detected >= 0 && r != nullptr && r->romaji != nullptr) {
        r->romaji->base_text = rklist[got.detected].label;
        rk_show_custom(r, got.detected);
    }
    return 0;
}

int x_fihs_savefile(EnvUtilRecord *r, const char *dir, const char *name,
                    std::string *out) {
    std::string header = name;
    if (r != nullptr && r->romaji != nullptr && !r->romaji->base_text.empty()) {
        int k = rk_entry_of_label(r->romaji->base_text);
        if (k >= 0) {
            header = rklist[k].kanamap_file;
        }
    }
    std::string source;
    if (!read_merge_source(current_kanamap_path, "KANAMAP", kRcKanamap,
                           source)) {
        return -1;
    }
    std::string bytes = kanamap_merge(rkhyo, rk_tch_line, header, source);
    if (out != nullptr) {
        return write_temp_file(dir, "KANAMAP.XXXXXX", bytes, *out);
    }
    return save_settings_file(dir, name, bytes, "KANAMAP.XXXXXX");
}

} // namespace kuv::env
