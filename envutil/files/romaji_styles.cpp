/*
 * Keeps the list of romaji styles and the state of the table being edited. The working table, its
 * base-style text and its source path belong together: confirming copies all three aside, and
 * cancelling or reopening puts all three back. Until a table has been confirmed, reopening reads
 * the file of the style named by the model's base label. The page functions change only the model,
 * and the piece functions at the end serve the mode file code.
 */
#include "envutil/files/romaji_styles.h"

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/kanamap.h"

namespace kuv::env {

// The codes of ids 3 and 4 are 75 and 74: that is what orbim expects.
const RkStyle rklist[kRkStyles] = {
    {0, "mode.kuv7", "KANAMAP", "Ｋｕｖ", 71},
    {1, "mode.kuv7", "KANAMAP.kuv7", "Ｋｕｖ", 72},
    {2, "mode.jis", "KANAMAP.jis", "ＪＩＳ規格風", 73},
    {3, "mode.atok8", "KANAMAP.atok", "ＡＴＯＫ風", 75},
    {4, "mode.msime", "KANAMAP.msime", "ＭＳ−ＩＭＥ風", 74},
    {5, "mode.egg", "KANAMAP.egg", "ＥＧＧ風", 76},
    {6, nullptr, "KANAMAP", "ユーザカスタマイズ", 77},
    {7, nullptr, nullptr, nullptr, 0},
};

// The working table; edits and file reads change it, while accepted_rkhyo holds the state to
// return to.
RkTable rkhyo;
std::string current_kanamap_path;
std::string rk_tch_line;

RkTable accepted_rkhyo;
// 1 once accepted_rkhyo and the accepted fields of the model are filled; they may be restored only
// then.
int romaji_custom_accepted = 0;
int romaji_dialog_style = 0;
int romaji_base_style = 0;

namespace {

// rows in order up to the first without romaji, at most kRkhyoMax, each
// text cut to kRkTextMax bytes.
RkTable confirmed_copy(const RkTable &rows) {
    RkTable table;
    for (const RkEntry &e : rows) {
        // A row without romaji ends the table, so rows after a gap are dropped.
        if (table.size() == kRkhyoMax || e.romaji.empty()) {
            break;
        }
        table.push_back({rk_cut(e.romaji), rk_cut(e.kana)});
    }
    return table;
}

// table becomes the confirmed one, given back with its base and the file
// rkhyo was read from.
void keep_confirmed(RomajiModel &m, RkTable table) {
    // The base text and path are taken as they stand now, so both must already describe this table
    // when it is confirmed.
    accepted_rkhyo = std::move(table);
    m.accepted_base_text = m.base_text;
    m.accepted_source = current_kanamap_path;
    romaji_custom_accepted = 1;
}

} // namespace

int rk_entry_of_label(std::string_view label) {
    // Starts at 1 because entries 0 and 1 share a label, which must give 1. The null label of the
    // last entry must not reach the comparison.
    for (int k = 1; k < kRkStyles; ++k) {
        if (rklist[k].label != nullptr && label == rklist[k].label) {
            return k;
        }
    }
    return -1;
}

int rk_code_of_id(int id) {
    // Any id outside the list gets the customisation's code.
    return id >= 0 && id <= kRkCustom ? rklist[id].code : 77;
}

std::string rk_cut(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        auto c = static_cast<unsigned char>(text[end]);
        // Character length in EUC-JP by its first byte: 0x8F leads three bytes, other high bytes
        // two. The cut falls between characters: were the limit 5, three two-byte kana would keep
        // 4 bytes.
        std::size_t len = c < 0x80 ? 1 : c == 0x8F ? 3 : 2;
        if (end + len > kRkTextMax) {
            break;
        }
        end += len;
    }
    // A text that breaks off inside its last character can push end past its size, hence the
    // clamp.
    return std::string(text.substr(0, end < text.size() ? end : text.size()));
}

void romaji_radio_button_set_active(RomajiModel &m, int id) {
    // Id 0 and ids out of range become 1, so entry 0 is shown as style 1.
    m.style_id = id >= 2 && id <= kRkCustom ? id : 1;
}

void rk_show_style(EnvUtilRecord *r, int k) {
    RomajiModel &m = *r->romaji;
    m.current_style = rklist[k].label;
    romaji_radio_button_set_active(m, rklist[k].id);
}

void rk_show_custom(EnvUtilRecord *r, int k) {
    RomajiModel &m = *r->romaji;
    m.current_style = rklist[k].label;
    m.base_label = rklist[k].label;
    m.custom_enabled = true;
    romaji_radio_button_set_active(m, kRkCustom);
}

void rk_show_style_or_custom(EnvUtilRecord *r, int k) {
    const std::string &own = system_flg != 0 ? defetc_path : homedir_path;
    if (exist_file(own + "rk/", rklist[k].kanamap_file) == 0) {
        rk_show_custom(r, k);
    } else {
        rk_show_style(r, k);
    }
}

int romaji_style_choice(EnvUtilRecord *r) {
    if (r == nullptr || r->romaji == nullptr) {
        return -1;
    }
    // Counts backwards from the customisation, which gives 0; -1 means there is no romaji page.
    return kRkCustom - r->romaji->style_id;
}

const char *rk_table_of_base_label(EnvUtilRecord *r) {
    if (r == nullptr || r->romaji == nullptr) {
        return nullptr;
    }
    int k = rk_entry_of_label(r->romaji->base_label);
    return k >= 0 ? rklist[k].kanamap_file : nullptr;
}

void rk_accept_table(EnvUtilRecord *r, const RkTable &rows) {
    RomajiModel &m = *r->romaji;
    // The copy is complete before the assignment, so rows may be rkhyo itself. Cutting rkhyo too
    // keeps it equal to the confirmed table.
    rkhyo = confirmed_copy(rows);
    keep_confirmed(m, rkhyo);
    m.custom_enabled = true;
    m.base_label = m.base_text;
    romaji_radio_button_set_active(m, kRkCustom);
    // With any other dialog style the earlier base style stays.
    if (romaji_dialog_style >= 1 && romaji_dialog_style < kRkCustom) {
        romaji_base_style = romaji_dialog_style;
    }
}

void rk_accept_imported_table(EnvUtilRecord *r) {
    // Unlike rk_accept_table, this leaves rkhyo uncut and the page's selection alone.
    keep_confirmed(*r->romaji, confirmed_copy(rkhyo));
}

void rk_cancel_table(EnvUtilRecord *r) {
    // With nothing confirmed, or an empty confirmed table, the working state stays as it is.
    if (romaji_custom_accepted != 1 || accepted_rkhyo.empty()) {
        return;
    }
    rkhyo = accepted_rkhyo;
    r->romaji->base_text = r->romaji->accepted_base_text;
    current_kanamap_path = r->romaji->accepted_source;
}

namespace {

// Style k's table file, found by search, into rkhyo; its label becomes the
// base-style text.
int read_style_table(EnvUtilRecord *r, int k,
                     const std::string *(*search)(std::string_view, int)) {
    const char *file = rklist[k].kanamap_file;
    const std::string *dir = search(file, kRcKanamap);
    if (dir == nullptr) {
        return -1;
    }
    std::string rkdir = *dir + "rk/";
    if (x_fihs_openfile(r, rkdir.c_str(), file, k, 0) != 0) {
        return -1;
    }
    // Set only after a successful read, so a failure leaves the old base text.
    r->romaji->base_text = rklist[k].label;
    return 0;
}

} // namespace

int rk_custom_table_ready(EnvUtilRecord *r) {
    RomajiModel &m = *r->romaji;
    // A confirmed table wins over any file, since it may hold edits not yet saved.
    if (romaji_custom_accepted == 1) {
        rkhyo = accepted_rkhyo;
        m.base_text = m.accepted_base_text;
        current_kanamap_path = m.accepted_source;
        return 0;
    }
    // The user's own copy first.
    int k = rk_entry_of_label(m.base_label);
    // The customisation's own label names no base style, so it is refused like an unknown one.
    if (k < 0 || k == kRkCustom ||
        read_style_table(r, k, cl_search_rc_file) != 0) {
        return -1;
    }
    romaji_base_style = k;
    return 0;
}

int rk_read_style_table(EnvUtilRecord *r, int id) {
    // Only ready-made styles pass. Unlike rk_custom_table_ready, this ignores a confirmed table
    // and leaves romaji_base_style alone.
    if (id < 1 || id >= kRkCustom) {
        return -1;
    }
    return read_style_table(r, id, cl_search_rc_file_not_savedir);
}

std::string_view rk_next_piece(std::string_view file, std::size_t &pos) {
    constexpr std::size_t kPiece = kPathBufSize - 1;
    std::size_t start = pos;
    // Needs pos <= file.size(), or the subtraction wraps. Below the end each call takes at least
    // one byte, so the callers' loops finish.
    std::size_t limit = file.size() - pos < kPiece ? file.size() : pos + kPiece;
    while (pos < limit) {
        if (file[pos++] == '\n') {
            break;
        }
    }
    return file.substr(start, pos - start);
}

std::string_view rk_piece_text(std::string_view piece) {
    // The line feed stays in the text, which is why mode_table_name also stops at one.
    return piece.substr(0, piece.find('\0'));
}

} // namespace kuv::env
