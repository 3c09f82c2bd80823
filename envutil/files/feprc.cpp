/*
 * Reads and rewrites two line-based settings files, feprc and orbimrc, on behalf of the models
 * held in the record. Parsing splits each line into words, passes over comments and hands the rest
 * to a store step that fills the model. Merging goes the other way: it copies the source text
 * through, puts the model's present form in place of a known setting's line and appends the
 * settings it has not seen. Opening a file records its path in a global, and the matching save
 * hands that path to read_merge_source to find the text it merges into.
 */
#include "envutil/files/feprc.h"

#include <array>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/header.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

std::string current_feprc_path;
std::string current_orbimrc_path;

namespace {

// The settings of feprc, in the order missing ones are appended.
enum FeprcSetting : int {
    kDelete,
    kKuten,
    kAscii,
    kConvenv,
    kMaxchg,
    kMaxbunsetsu,
    kMaxhistory,
    kFepkey,
    kRkfile,
    // Must stay last: it is the number of settings, and merge uses the values before it as indexes
    // into its seen array, so they run from 0 without gaps.
    kFeprcSettings
};

struct FeprcWord {
    const char *word;
    FeprcSetting setting;
};

// Two words may share one setting. A source line "simple_delete" thus counts as kDelete and gives
// way to "excellent_delete" when the model holds that, instead of both ending up in the file.
const FeprcWord kFeprcWords[] = {
    {"setconvenv", kConvenv},         {"setmaxchg", kMaxchg},
    {"setmaxbunsetsu", kMaxbunsetsu}, {"setmaxhistory", kMaxhistory},
    {"setfepkey", kFepkey},           {"setrkfile", kRkfile},
    {"excellent_delete", kDelete},    {"simple_delete", kDelete},
    {"not_send_ascii_char", kAscii},  {"send_ascii_char", kAscii},
    {"henkan_on_kuten", kKuten},      {"henkan_off_kuten", kKuten},
};

int feprc_setting(std::string_view word) {
    for (const FeprcWord &w : kFeprcWords) {
        if (word == w.word) {
            return w.setting;
        }
    }
    return -1;
}

bool skipped(std::string_view first) {
    return first.empty() || first[0] == ';';
}

// Applies one line to the models, limited to the groups named in parts. Lines arrive in file
// order, so a later line for the same setting overrides an earlier one.
void store_feprc(EnvUtilRecord *r, const EnvTokens<7> &tk, unsigned parts) {
    KankyoModel &k = *r->kankyo;
    std::string_view w = tk[0];
    int s = feprc_setting(w);
    if (s == kKuten) {
        if (parts & kFeprcKuten) {
            slot_set(r->henkan->slot[kHkKuten],
                     w == "henkan_on_kuten" ? "TRUE" : "FALSE");
        }
        // Returns even when parts leaves this setting out, since in the switch below it would fall
        // into the default case and overwrite rkfile_path.
        return;
    }
    if (s < 0 || !(parts & kFeprcKankyo)) {
        return;
    }
    switch (s) {
    case kConvenv: {
        // The number of words after the keyword decides their meaning. "setconvenv e" sets envrc
        // alone, "setconvenv e sticky" adds the flag, "setconvenv h e" gives server and envrc, and
        // a third word turns sticky on. With no words, or more than three, the model stays as it
        // was.
        std::size_t n = tk.count - 1;
        if (n == 1) {
            k.server.clear();
            text_set(k.envrc, tk[1]);
            k.sticky = "FALSE";
        } else if (n == 2 && tk[2] == "sticky") {
            k.server.clear();
            text_set(k.envrc, tk[1]);
            k.sticky = "TRUE";
        } else if (n == 2 || n == 3) {
            text_set(k.server, tk[1]);
            text_set(k.envrc, tk[2]);
            k.sticky = n == 3 ? "TRUE" : "FALSE";
        }
        break;
    }
    case kDelete:
        k.delete_unit = std::string(w);
        break;
    case kAscii:
        k.ascii_flag = w == "not_send_ascii_char" ? "TRUE" : "FALSE";
        break;
    default: {
        // A keyword without a value keeps what the model already has, which after feprc_parse's
        // reset is the initial value.
        if (tk[1].empty()) {
            break;
        }
        std::string *dst = s == kMaxchg        ? &k.maxchg
                           : s == kMaxbunsetsu ? &k.maxbunsetsu
                           : s == kMaxhistory  ? &k.maxhistory
                           : s == kFepkey      ? &k.fepkey_path
                                               : &k.rkfile_path;
        text_set(*dst, tk[1]);
        break;
    }
    }
}

// An empty value yields no line at all, so merge neither rewrites nor appends the setting.
std::string spin_line(const char *word, const std::string &value, long hi) {
    if (value.empty()) {
        return {};
    }
    return std::string(word) + "\t\t" + spin_value(value, 1, hi);
}

// The line of a feprc setting as the widgets show it; empty for none.
std::string feprc_line(EnvUtilRecord *r, int s) {
    const KankyoModel &k = *r->kankyo;
    switch (s) {
    case kDelete:
        // The model stores the keyword itself as the delete unit, so the chosen item is already
        // the whole line.
        return combo_value(k.delete_unit, item_ptn14);
    case kKuten:
        return check_value(slot_text(r->henkan->slot[kHkKuten]))[0] == 'T'
                   ? "henkan_on_kuten"
                   : "henkan_off_kuten";
    case kAscii:
        return check_value(k.ascii_flag)[0] == 'T' ? "not_send_ascii_char"
                                                   : "send_ascii_char";
    case kConvenv: {
        // Without an envrc there is no line, even if a server is set: a lone server name would be
        // read back as the envrc.
        if (k.envrc.empty()) {
            return {};
        }
        std::string line = "setconvenv";
        if (!k.server.empty()) {
            line += "\t" + k.server;
        }
        line += "\t" + k.envrc;
        // With server "h", envrc "e" and sticky on, the line has three words after the keyword,
        // the form store_feprc reads back into the same three fields.
        if (check_value(k.sticky)[0] == 'T') {
            line += "\tsticky";
        }
        return line;
    }
    case kMaxchg:
        return spin_line("setmaxchg", k.maxchg, 511);
    case kMaxbunsetsu:
        return spin_line("setmaxbunsetsu", k.maxbunsetsu, 400);
    case kMaxhistory:
        return spin_line("setmaxhistory", k.maxhistory, 127);
    case kFepkey:
        return "setfepkey " + k.fepkey_path;
    default:
        return "setrkfile " + k.rkfile_path;
    }
}

// Copy-through over lines whose first word picks a setting (or -1);
// line(s) gives the written form of setting s, empty for no line.
template <std::size_t N, std::size_t S, class Pick, class Line>
std::string merge(std::string_view source, std::string_view name, Pick pick,
                  Line line) {
    std::string head;
    x_envfile_output_head(head, name);
    CopyOut out(std::move(head));
    std::array<bool, S> seen{};
    auto key = [&](std::string_view text) {
        // Blank lines give -1, and so do comments, because their first word matches no setting.
        EnvTokens<N> tk = env_split<N>(text);
        return tk.count > 0 ? pick(tk[0]) : -1;
    };
    copy_through(
        source, out, key,
        [&](int s, std::string_view, std::string_view) {
            // Also when the form gives no line.
            seen[s] = true;
            // The text comes from the model alone; the value in the source line is not used.
            std::string text = line(s);
            if (!text.empty()) {
                out.line(text);
            }
        },
        // A piece of a kept line sets it: the value must come after.
        [&](int s, std::string_view) { seen[s] = false; });
    // Appends in index order what is still unseen, including settings whose mark was cleared by a
    // piece of a kept line.
    for (std::size_t s = 0; s < S; ++s) {
        if (!seen[s]) {
            std::string text = line(static_cast<int>(s));
            if (!text.empty()) {
                out.line(text);
            }
        }
    }
    return out.take();
}

// The results index merge's seen array, so they must stay below the 2 that orbimrc_merge passes as
// S, and its line function must use the same numbering.
int orbimrc_setting(std::string_view word) {
    return word == "setposition" ? 0 : word == "setlayout" ? 1 : -1;
}

template <std::size_t N, class Store>
void parse(std::string_view bytes, Store store) {
    EnvLineReader rd(bytes);
    EnvLine ln;
    while (rd.next(ln)) {
        EnvTokens<N> tk = env_split<N>(ln.text);
        if (tk.count > 0 && !skipped(tk[0])) {
            store(tk);
        }
    }
}

} // namespace

// Resets the requested groups before reading, so a setting missing from the bytes ends at its
// starting value and not at one left from an earlier file.
void feprc_parse(EnvUtilRecord *r, std::string_view bytes, unsigned parts) {
    if (parts & kFeprcKankyo) {
        kankyo_set_initial(*r->kankyo);
    }
    if (parts & kFeprcKuten) {
        slot_set(r->henkan->slot[kHkKuten], "FALSE");
    }
    parse<7>(bytes, [&](const EnvTokens<7> &tk) { store_feprc(r, tk, parts); });
}

std::string feprc_merge(EnvUtilRecord *r, std::string_view source,
                        std::string_view name) {
    return merge<7, kFeprcSettings>(source, name, feprc_setting,
                                    [&](int s) { return feprc_line(r, s); });
}

void orbimrc_parse(EnvUtilRecord *r, std::string_view bytes) {
    NyuryokuModel &n = *r->nyuryoku;
    slot_set(n.slot[kNyPosition], "spot");
    slot_set(n.slot[kNyLayout], "multi");
    parse<3>(bytes, [&](const EnvTokens<3> &tk) {
        int s = orbimrc_setting(tk[0]);
        // A keyword with no value leaves the "spot" or "multi" set above.
        if (s >= 0 && !tk[1].empty()) {
            slot_set(n.slot[s == 0 ? kNyPosition : kNyLayout], tk[1]);
        }
    });
}

// Unlike orbimrc_parse, sets no starting values first: a slot whose keyword is absent from the
// bytes keeps its content.
void orbimrc_defaults_nyuryoku(EnvUtilRecord *r, std::string_view bytes) {
    NyuryokuModel &n = *r->nyuryoku;
    parse<3>(bytes, [&](const EnvTokens<3> &tk) {
        int s = orbimrc_setting(tk[0]);
        if (s >= 0) {
            slot_set(n.slot[s == 0 ? kNyPosition : kNyLayout], tk[1]);
        }
    });
}

std::string orbimrc_merge(EnvUtilRecord *r, std::string_view source,
                          std::string_view name) {
    const NyuryokuModel &n = *r->nyuryoku;
    // Both forms begin with their keyword and so are never empty; a source with neither setting
    // gets setposition and then setlayout at its end.
    return merge<3, 2>(source, name, orbimrc_setting, [&](int s) {
        return s == 0
                   ? std::string("setposition ") +
                         combo_value(slot_text(n.slot[kNyPosition]), item_ptn11)
                   : std::string("setlayout ") +
                         combo_value(slot_text(n.slot[kNyLayout]), item_ptn12);
    });
}

int x_fr_openfile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    // Recorded before the read, so a failed open also changes the path x_fr_savefile merges from.
    // A path longer than kValueMax is kept cut here and refused below, with the models untouched.
    current_feprc_path = path.substr(0, kValueMax);
    std::string bytes;
    if (path.size() > kValueMax ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    feprc_parse(r, bytes, kFeprcKankyo | kFeprcKuten);
    return 0;
}

int x_fr_savefile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string source;
    // Gives up before anything is written. When there is no file to merge from, source stays empty
    // and the result is the head plus every setting that has a line.
    if (!read_merge_source(current_feprc_path, "feprc", kRcFeprc, source)) {
        return -1;
    }
    return save_settings_file(dir, name, feprc_merge(r, source, name));
}

int x_xr_openfile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    current_orbimrc_path = path.substr(0, kValueMax);
    std::string bytes;
    if (path.size() > kValueMax ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    orbimrc_parse(r, bytes);
    return 0;
}

int x_xr_savefile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string source;
    if (!read_merge_source(current_orbimrc_path, "orbimrc", kRcOrbimrc,
                           source)) {
        return -1;
    }
    // The source is already in memory, so the target may be the very file it was read from.
    return save_settings_file(dir, name, orbimrc_merge(r, source, name));
}

// Changes only the model; the text reaches the file as the setfepkey line of the next
// x_fr_savefile, so it has to be set before that call.
void kankyo_set_fepkey_expr(EnvUtilRecord *r, const char *expr) {
    text_set(r->kankyo->fepkey_path, expr);
}

void kankyo_set_rkdir_expr(EnvUtilRecord *r, const char *expr) {
    text_set(r->kankyo->rkfile_path, expr);
}

} // namespace kuv::env
