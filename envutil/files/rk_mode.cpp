/*
 * Ties a romaji mode file to an entry of rklist through the table name inside it. Opening goes
 * from the file's bytes to the name, then to the entry, then to what the romaji page shows. Saving
 * goes the other way, from the page's style to the library's mode file, whose table reference is
 * rewritten before the copy is written out.
 */
#include "envutil/files/rk_mode.h"

#include <unistd.h>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/line_reader.h"
#include "envutil/files/romaji_styles.h"

namespace kuv::env {

namespace {

constexpr std::string_view kTableWord = "KANAMAP";

} // namespace

std::string mode_table_name(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::string_view text = rk_piece_text(rk_next_piece(bytes, pos));
        std::size_t at = text.find(kTableWord);
        if (at == std::string_view::npos) {
            continue;
        }
        // The name starts at the word itself, so a directory before it is dropped:
        // "/a/rk/KANAMAP.jis" gives "KANAMAP.jis". Without a blank or line feed, end is npos and
        // substr stops at the end of the text.
        std::size_t end = text.find_first_of(" \t\n", at);
        return std::string(text.substr(at, end - at));
    }
    return {};
}

std::string mode_replace_table(std::string_view source, std::string_view table,
                               std::string_view replacement) {
    std::string out;
    std::size_t pos = 0;
    while (pos < source.size()) {
        std::string_view piece = rk_next_piece(source, pos);
        // The search stops at a NUL, but the whole piece is copied, so bytes after the NUL and the
        // line feed survive. An empty table would be found at 0 in every piece, hence the test
        // below.
        std::size_t at = rk_piece_text(piece).find(table);
        if (table.empty() || at == std::string_view::npos) {
            out.append(piece);
            continue;
        }
        out.append(piece.substr(0, at));
        out.append(replacement);
        out.append(piece.substr(at + table.size()));
    }
    return out;
}

int x_md_openfile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    std::string bytes;
    if (path.size() > kPathBufSize - 1 ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    std::string table = mode_table_name(bytes);
    // Whole names are compared, so "KANAMAP" finds entry 0 and "KANAMAP.kuv7" entry 1; both end up
    // as style 1 on the page when shown as ready-made.
    int k = 0;
    while (k < kRkCustom && table != rklist[k].kanamap_file) {
        ++k;
    }
    if (k == kRkCustom || r == nullptr || r->romaji == nullptr) {
        return -1;
    }
    // The library's own files are the ready-made styles, whatever the
    // user's directory holds.
    if (std::string_view(dir).substr(0, libdir_path.size()) == libdir_path) {
        rk_show_style(r, k);
    } else {
        rk_show_style_or_custom(r, k);
    }
    return 0;
}

int x_md_savefile(EnvUtilRecord *r, const char *dir, const char *name,
                  const char *table) {
    if (r == nullptr || r->romaji == nullptr) {
        return -1;
    }
    RomajiModel &m = *r->romaji;
    bool custom = m.style_id == kRkCustom;
    // A customisation has no mode file of its own and borrows that of the style it is based on.
    int k = custom ? rk_entry_of_label(m.base_label) : m.style_id;
    if (k < 0 || k >= kRkCustom || rklist[k].mode_file == nullptr) {
        return -1;
    }
    std::string source;
    if (read_whole_file(deflib_path + "rk/" + rklist[k].mode_file, source) !=
        ReadResult::ok) {
        return -1;
    }
    std::string bytes = table != nullptr
                            ? mode_replace_table(source, rklist[k].kanamap_file,
                                                 std::string(dir) + table)
                            : source;
    if (save_settings_file(dir, name, bytes) != 0) {
        return -1;
    }
    // Comes after the save, so a failed write leaves the table file in place.
    if (!custom && exist_file(dir, rklist[k].kanamap_file) == 0) {
        unlink((std::string(dir) + rklist[k].kanamap_file).c_str());
    }
    m.current_style = rklist[k].label;
    return 0;
}

} // namespace kuv::env
