// Builds the stand-in server's radical dictionary and attached-word file.
//
//   mkbushudic RADICALS DIC FZK [SOURCE] < Unihan records
//
// RADICALS is our table of the 214 radicals (EUC-JP, see data/radicals). The
// Unihan records on standard input give each ideograph's radical (kRSUnicode)
// and total stroke count (the Japanese glyph's from kRSAdobe_Japan1_6, else
// kTotalStrokes); only kanji that EUC-JP encodes, in
// the kanji rows of JIS X 0208 and JIS X 0212, go into the dictionary. Both
// outputs are EUC-JP text. SOURCE says where the records come from (the
// files and the tool that decompresses them), for the complaint when they
// do not arrive.

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/euc_utf8.h"

namespace {

[[noreturn]] void die(const std::string &msg) {
    std::cerr << "mkbushudic: " << msg << "\n";
    exit(1);
}

// Exact conversions (nullopt for what the other side cannot hold), through
// the programs' own boundary module.
struct ToEuc {
    std::optional<std::string> operator()(const std::string &utf8) const {
        return kuv::utf8_to_euc(utf8);
    }
};

std::string utf8_of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// A kanji of the kanji rows: JIS X 0208 rows 16-84, JIS X 0212 rows 16-77.
bool is_kanji(const std::string &euc) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(euc[i]); };
    if (euc.size() == 2) {
        return b(0) >= 0xB0 && b(0) <= 0xF4 && b(1) >= 0xA1 && b(1) <= 0xFE;
    }
    if (euc.size() == 3 && b(0) == 0x8F) {
        return b(1) >= 0xB0 && b(1) <= 0xED && b(2) >= 0xA1 && b(2) <= 0xFE;
    }
    return false;
}

// JIS X 0208 before JIS X 0212, each in code order.
bool euc_less(const std::string &a, const std::string &b) {
    bool a3 = a.size() == 3, b3 = b.size() == 3;
    if (a3 != b3) {
        return b3;
    }
    return a < b;
}

struct Form {
    std::string euc;
    int strokes;
};

struct Radical {
    int number = 0;
    Form main;
    std::vector<std::string> names; // EUC-JP
    std::vector<Form> variants;
};

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) {
        if (!cur.empty()) {
            out.push_back(cur);
        }
    }
    return out;
}

// Own stroke count of each radical, from where it stands in the order.
int kangxi_strokes(int number) {
    static const int first[] = {1,   7,   30,  61,  95,  118, 147, 167, 176,
                                187, 195, 201, 205, 209, 211, 212, 214, 215};
    int strokes = 0;
    while (number >= first[strokes]) {
        ++strokes;
    }
    return strokes;
}

// Hiragana (row 4 of JIS X 0208) to katakana (row 5, same cells); empty when
// the text is not all hiragana.
std::string katakana(const std::string &euc) {
    std::string out = euc;
    for (size_t i = 0; i < out.size(); i += 2) {
        if (i + 1 >= out.size() || static_cast<unsigned char>(out[i]) != 0xA4) {
            return {};
        }
        out[i] = static_cast<char>(0xA5);
    }
    return out;
}

std::vector<Radical> read_radicals(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        die(std::string("cannot read ") + path);
    }
    std::vector<Radical> out;
    std::map<std::string, int> name_owner;
    std::string line;
    int lineno = 0;
    auto fail = [&](const std::string &msg) {
        die(std::string(path) + ":" + std::to_string(lineno) + ": " + msg);
    };
    auto checked = [&](const std::string &euc) {
        if (euc.empty() || !kuv::euc_to_utf8(euc)) {
            fail("a field that is not EUC-JP");
        }
        return euc;
    };
    while (std::getline(in, line)) {
        ++lineno;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f = split(line, '\t');
        if (f.size() < 4) {
            fail("expected number, char, strokes, names");
        }
        Radical r;
        r.number = atoi(f[0].c_str());
        r.main = {checked(f[1]), atoi(f[2].c_str())};
        if (r.number != static_cast<int>(out.size()) + 1 ||
            r.main.strokes != kangxi_strokes(r.number)) {
            fail("radical out of order or wrong stroke count");
        }
        for (const std::string &name : split(f[3], ' ')) {
            if (katakana(checked(name)).empty()) {
                fail("a name not in hiragana");
            }
            // The first single-kanji entry is the code: a name given twice
            // would find only one of its radicals.
            if (!name_owner.emplace(name, r.number).second) {
                fail("a name of radical " + std::to_string(name_owner[name]) +
                     " again");
            }
            r.names.push_back(name);
        }
        if (f.size() > 4) {
            for (const std::string &v : split(f[4], ' ')) {
                size_t colon = v.find(':');
                if (colon == std::string::npos) {
                    fail("variant without stroke count");
                }
                r.variants.push_back(
                    {checked(v.substr(0, colon)), atoi(v.c_str() + colon + 1)});
            }
        }
        out.push_back(std::move(r));
    }
    if (out.size() != 214) {
        die(std::string(path) + ": expected 214 radicals");
    }
    return out;
}

struct Kanji {
    std::string euc;
    int radical;
    int strokes;
};

// Reads kRSUnicode, kTotalStrokes and kRSAdobe_Japan1_6 records, wherever
// they come from.
std::vector<Kanji> read_unihan(std::istream &in, ToEuc &to_euc,
                               std::size_t &records) {
    struct Fields {
        int radical = 0;
        int strokes = 0;  // kTotalStrokes: often the Chinese count
        int japanese = 0; // the Japanese glyph's, when Adobe-Japan1 has it
    };
    std::map<uint32_t, Fields> fields;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "U+") != 0) {
            continue;
        }
        std::vector<std::string> f = split(line, '\t');
        if (f.size() < 3) {
            continue;
        }
        ++records;
        uint32_t cp =
            static_cast<uint32_t>(strtoul(f[0].c_str() + 2, nullptr, 16));
        // Several values: the first is the usual one.
        std::string first = f[2].substr(0, f[2].find(' '));
        if (f[1] == "kRSUnicode") {
            // "85.5", or "120'.3" for a simplified form of the radical.
            fields[cp].radical = atoi(first.c_str());
        } else if (f[1] == "kTotalStrokes") {
            fields[cp].strokes = atoi(first.c_str());
        } else if (f[1] == "kRSAdobe_Japan1_6") {
            // "C+1410+85.3.6": radical 85 written in 3 strokes, 6 more; 海
            // has 9 strokes as Japanese write it, where kTotalStrokes says
            // 10. "C" marks the glyph the code point stands for.
            int rad = 0, rad_strokes = 0, rest = 0;
            for (const std::string &v : split(f[2], ' ')) {
                if (v[0] == 'C' && sscanf(v.c_str(), "C+%*d+%d.%d.%d", &rad,
                                          &rad_strokes, &rest) == 3) {
                    fields[cp].japanese = rad_strokes + rest;
                    break;
                }
            }
        }
    }
    std::vector<Kanji> out;
    std::map<std::string, bool> seen;
    for (const auto &[cp, fs] : fields) {
        int radical = fs.radical;
        int strokes = fs.japanese != 0 ? fs.japanese : fs.strokes;
        if (radical < 1 || radical > 214 || strokes < 1 || strokes > 99) {
            continue;
        }
        auto euc = to_euc(utf8_of(cp));
        // Compatibility ideographs may map onto a unified one already taken.
        if (!euc || !is_kanji(*euc) || seen[*euc]) {
            continue;
        }
        seen[*euc] = true;
        out.push_back({*euc, radical, strokes});
    }
    std::sort(out.begin(), out.end(), [](const Kanji &a, const Kanji &b) {
        return euc_less(a.euc, b.euc);
    });
    return out;
}

std::string two_digits(int n) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// "十二画" for 12: how a stroke count is written as a word.
std::string count_word(int n, ToEuc &to_euc) {
    static const char *digits[] = {"",   "一", "二", "三", "四",
                                   "五", "六", "七", "八", "九"};
    std::string u;
    if (n >= 20) {
        u += digits[n / 10];
    }
    if (n >= 10) {
        u += "十";
    }
    u += digits[n % 10];
    u += "画";
    return *to_euc(u);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: mkbushudic RADICALS DIC FZK [SOURCE] < unihan\n";
        return 2;
    }
    const std::string source =
        argc == 5 ? argv[4] : std::string("standard input");
    ToEuc to_euc;
    std::vector<Radical> radicals = read_radicals(argv[1]);
    std::size_t records = 0;
    std::vector<Kanji> kanji = read_unihan(std::cin, to_euc, records);
    if (records == 0) {
        die("no Unihan records from " + source +
            " (is that tool installed, and are those files readable?)");
    }
    if (kanji.size() < 6000) {
        die("too few kanji (" + std::to_string(kanji.size()) + ") in the " +
            std::to_string(records) + " Unihan records from " + source);
    }
    const std::string tankanji = *to_euc("単漢字");
    const std::string meishi = *to_euc("名詞");
    const std::string suushi = *to_euc("数詞");

    std::ofstream dic(argv[2], std::ios::binary);
    dic << "#KUV7-BUSHU-DIC 1\n";
    auto entry = [&](const std::string &reading, const std::string &hinsi,
                     const std::string &text) {
        dic << reading << '\t' << hinsi << '\t' << text << '\n';
    };

    // A form that several radicals share (阝) stands for all of them: it is
    // its own code, under which the kanji of every owner are found.
    std::map<std::string, std::vector<int>> owners;
    for (const Radical &r : radicals) {
        for (const Form &v : r.variants) {
            owners[v.euc].push_back(r.number);
        }
    }
    for (const Radical &r : radicals) {
        if (owners.count(r.main.euc) != 0) {
            die(r.main.euc + " is a radical and a form of another");
        }
    }
    auto shared = [&](const Form &v) { return owners[v.euc].size() > 1; };

    for (const Radical &r : radicals) {
        // A word entry first, the way a real dictionary mixes them in; only
        // the single-kanji entry is the radical code.
        for (const std::string &name : r.names) {
            for (const std::string &spelling : {name, katakana(name)}) {
                entry("n" + spelling, meishi, spelling);
                entry("n" + spelling, tankanji, r.main.euc);
            }
        }
        entry("n" + r.main.euc, tankanji, r.main.euc);
        for (const Form &v : r.variants) {
            if (!shared(v)) {
                entry("n" + v.euc, tankanji, r.main.euc);
            } else if (owners[v.euc].front() == r.number) {
                entry("n" + v.euc, tankanji, v.euc);
            }
        }
    }
    for (int strokes = 1; strokes <= 99; ++strokes) {
        for (const Radical &r : radicals) {
            if (r.main.strokes == strokes) {
                entry("b" + two_digits(strokes), tankanji, r.main.euc);
            }
            for (const Form &v : r.variants) {
                if (v.strokes == strokes &&
                    (!shared(v) || owners[v.euc].front() == r.number)) {
                    entry("b" + two_digits(strokes), tankanji, v.euc);
                }
            }
        }
    }
    // Kanji in code order under each code and count.
    std::map<std::pair<std::string, int>, std::vector<std::string>> by_code;
    std::map<int, std::vector<std::string>> by_strokes;
    for (const Kanji &k : kanji) {
        const Radical &r = radicals[static_cast<size_t>(k.radical - 1)];
        by_code[{r.main.euc, k.strokes}].push_back(k.euc);
        for (const Form &v : r.variants) {
            if (shared(v)) {
                by_code[{v.euc, k.strokes}].push_back(k.euc);
            }
        }
        by_strokes[k.strokes].push_back(k.euc);
    }
    for (const auto &[key, list] : by_code) {
        const std::string reading = key.first + two_digits(key.second);
        for (const std::string &k : list) {
            entry(reading, tankanji, k);
        }
    }
    for (const auto &[strokes, list] : by_strokes) {
        const std::string reading = "s" + two_digits(strokes);
        entry(reading, suushi, count_word(strokes, to_euc));
        for (const std::string &k : list) {
            entry(reading, tankanji, k);
        }
    }
    if (!dic.flush()) {
        die(std::string("cannot write ") + argv[2]);
    }

    std::ofstream fzk(argv[3], std::ios::binary);
    fzk << "#KUV7-FZK 1\n";
    const std::pair<const char *, const char *> words[] = {
        {"の", "格助詞"},   {"が", "格助詞"}, {"を", "格助詞"},
        {"に", "格助詞"},   {"へ", "格助詞"}, {"と", "格助詞"},
        {"から", "格助詞"}, {"で", "格助詞"}, {"は", "係助詞"},
        {"も", "係助詞"},
    };
    for (const auto &[word, hinsi] : words) {
        fzk << *to_euc(word) << '\t' << *to_euc(hinsi) << '\n';
    }
    if (!fzk.flush()) {
        die(std::string("cannot write ") + argv[3]);
    }
    return 0;
}
