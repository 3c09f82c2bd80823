#include "bushu/core/lookup.h"

#include <langinfo.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "bushu/core/args.h"
#include "common/base/euc_utf8.h"
#include "common/base/kuv_str.h"

namespace kuv::bushu {

kt_server *bushu_server = nullptr;
kt_env *bushu_env = nullptr;
int bushu_fzk_id = -1;
int bushu_dic_id = -1;
int bushu_dic_no = -1;
int tankanji_hinsi = -1;

namespace {

// Readings are built in buffers of this size; longer texts are cut.
constexpr size_t kReadingSize = 100;

kt_result_buf result_buf;
// The matches of the last conversion.
MallocPtr<kuv_wchar> work;

// The terminal gets the text in the locale's own code.
void print_error_line(const char *euc) {
    const char *codeset = nl_langinfo(CODESET);
    if (strcmp(codeset, "EUC-JP") == 0) {
        fprintf(stderr, "%s\n", euc);
    } else {
        fprintf(stderr, "%s\n", euc_to_utf8_lossy(euc).c_str());
    }
}

// Set by a search of the tool: its first request reopens a lost
// connection.
bool reopen_armed = false;

// Entries of the conversion of an EUC-JP reading, or -1.
int convert(const char *reading) {
    if (std::exchange(reopen_armed, false) && kuv_connection_lost() &&
        reopen_kuv_connection() != 0) {
        return -1;
    }
    kuv_wchar units[kReadingSize];
    kuv_Sstrncpy(units, kReadingSize - 1, reading, -1);
    return kt_kanzen_sho(bushu_env, units, -1, nullptr, 1, -1, &result_buf);
}

// The text of an entry when it is a single-kanji one.
const kuv_wchar *single_kanji_text(const kt_clause &c) {
    if (c.r8 != tankanji_hinsi || c.str1 == nullptr || c.str1[0] == 0) {
        return nullptr;
    }
    return c.str1;
}

// One row of the table from one reading; false when the request failed.
bool collect(kouho_table &t, const char *reading, int row) {
    int n = lookup_kanji(reading);
    if (n < 0) {
        return false;
    }
    if (n > 0) {
        t.set_row(row, kouho_work(), n);
    }
    return true;
}

// Rows from prefix + "%02d": count and the spread on either side of it within
// the table; every row for count 0.
bool collect_counts(kouho_table &t, const char *prefix, int count, int spread,
                    const std::atomic<bool> *abandon) {
    int first = count == 0 ? 1 : std::max(count - spread, 1);
    int last = count == 0 ? kKouhoRows : std::min(count + spread, kKouhoRows);
    for (int i = first; i <= last; ++i) {
        if (abandon != nullptr && abandon->load()) {
            t.clear();
            return true;
        }
        char reading[kReadingSize];
        snprintf(reading, sizeof reading, "%s%02d", prefix, i);
        if (!collect(t, reading, i)) {
            t.clear();
            return false;
        }
    }
    return true;
}

// What a successful set-up gives.
struct Handles {
    kt_server *server = nullptr;
    kt_env *env = nullptr;
    int fzk_id = -1;
    int dic_id = -1;
    int dic_no = -1;
    int hinsi = -1;
};

// The set-up steps in order, as far as they succeed.
bool open_handles(Handles &h) {
    h.server =
        kt_open_lang_with_display(kotod_name, "ja_JP", "255.255.255.255", 0);
    bool ok = h.server != nullptr;
    if (ok) {
        h.env = kt_connect_lang(h.server, "Bushu", "ja_JP");
        ok = h.env != nullptr;
    }
    if (ok) {
        h.fzk_id = kt_file_read(h.env, bushu_fzk_name);
        ok = h.fzk_id != -1;
    }
    if (ok) {
        h.dic_id = kt_file_read(h.env, bushu_dic_name);
        ok = h.dic_id != -1;
    }
    ok = ok && kt_fuzokugo_set(h.env, h.fzk_id) != -1;
    if (ok) {
        h.dic_no =
            kt_dic_add(h.env, h.dic_id, -1, 0, 1, 1, 1, nullptr, nullptr);
        ok = h.dic_no != -1;
    }
    if (ok) {
        kuv_wchar name[16];
        kuv_Sstrcpy(name, utf8_to_euc_lossy("単漢字").c_str());
        h.hinsi = kt_hinsi_number(h.server, name);
        ok = h.hinsi != -1;
    }
    return ok;
}

void use_handles(const Handles &h) {
    bushu_server = h.server;
    bushu_env = h.env;
    bushu_fzk_id = h.fzk_id;
    bushu_dic_id = h.dic_id;
    bushu_dic_no = h.dic_no;
    tankanji_hinsi = h.hinsi;
}

// Closes a connection that was replaced or never completed; kuv_errorno
// stays.
void drop_handles(const Handles &h) {
    const int code = kuv_errorno;
    kt_env_free(h.env);
    kt_close(h.server);
    kuv_errorno = code;
}

} // namespace

int init_kuv_connection() {
    // A set-up that runs again (the tests' does) first closes what the last
    // one left.
    if (bushu_server != nullptr) {
        drop_handles({bushu_server, bushu_env});
        use_handles({});
    }
    Handles h;
    const bool ok = open_handles(h);
    // A failed start ends the program: nothing is closed.
    use_handles(h);
    if (!ok) {
        print_error_line(kuv_perror());
        return -1;
    }
    return 0;
}

int reopen_kuv_connection() {
    Handles h;
    if (!open_handles(h)) {
        drop_handles(h);
        return -1;
    }
    // The old connection is broken: closing it sends nothing.
    drop_handles({bushu_server, bushu_env});
    use_handles(h);
    kuv_errorno = 0;
    return 0;
}

bool kuv_connection_lost() {
    return bushu_env == nullptr || kt_check_idle(bushu_server) != 0;
}

bool can_be_kanji(kuv_wchar c) {
    const unsigned hi = c >> 8;
    const unsigned lo = c & 0xFF;
    if (hi < 0xB0 || hi > 0xFE) {
        // Below the kanji rows: only 仝 々 〆 〇 of JIS X 0208's row 1.
        return c >= 0xA1B8 && c <= 0xA1BB;
    }
    if (lo & 0x80) {
        return lo >= 0xA1 && lo <= 0xFE; // JIS X 0208
    }
    return lo >= 0x21 && lo <= 0x7E; // JIS X 0212
}

int lookup_kanji(const char *reading) {
    int n = convert(reading);
    if (n < 0) {
        return -1;
    }
    work.reset();
    if (result_buf.data == nullptr) {
        return 0;
    }
    work = malloc_array<kuv_wchar>(static_cast<size_t>(n));
    int found = 0;
    for (int i = 0; i < n; ++i) {
        const kuv_wchar *text = single_kanji_text(result_buf.clauses()[i]);
        if (text != nullptr && can_be_kanji(text[0])) {
            work.get()[found++] = text[0];
        }
    }
    return found;
}

const kuv_wchar *kouho_work() {
    return work.get();
}

CodeLookup lookup_bushu_code(const char *name, const char **code) {
    static char text[1024];
    char reading[kReadingSize];
    snprintf(reading, sizeof reading, "n%s", name);
    int n = convert(reading);
    if (n < 0) {
        return CodeLookup::Failed;
    }
    for (int i = 0; i < n && result_buf.data != nullptr; ++i) {
        if (const kuv_wchar *t = single_kanji_text(result_buf.clauses()[i])) {
            kuv_sStrncpy(text, sizeof text - 1, t, -1);
            *code = text;
            return CodeLookup::Found;
        }
    }
    return CodeLookup::NotFound;
}

bool fill_main_table(kouho_table &t, int count, const char *name, int spread,
                     const std::atomic<bool> *abandon) {
    t.clear();
    if (count < 0 || count > kKouhoRows) {
        return true;
    }
    if (name[0] == '\0') {
        // All kanji of a stroke count; without a count there is nothing to
        // ask for.
        return count == 0 || collect_counts(t, "s", count, spread, abandon);
    }
    const char *code = nullptr;
    switch (lookup_bushu_code(name, &code)) {
    case CodeLookup::Failed:
        return false;
    case CodeLookup::NotFound:
        return true;
    case CodeLookup::Found:
        break;
    }
    return collect_counts(t, code, count, spread, abandon);
}

bool fill_bs_table(kouho_table &t, int count,
                   const std::atomic<bool> *abandon) {
    t.clear();
    if (count < 0 || count > kKouhoRows) {
        return true;
    }
    return collect_counts(t, "b", count, 0, abandon);
}

bool search_main_table(kouho_table &t, int count, const char *name, int spread,
                       const std::atomic<bool> *abandon) {
    reopen_armed = true;
    const bool ok = fill_main_table(t, count, name, spread, abandon);
    reopen_armed = false;
    return ok;
}

bool search_bs_table(kouho_table &t, int count,
                     const std::atomic<bool> *abandon) {
    reopen_armed = true;
    const bool ok = fill_bs_table(t, count, abandon);
    reopen_armed = false;
    return ok;
}

std::string euc_head(std::string_view euc, size_t max_bytes) {
    size_t end = 0;
    while (end < euc.size()) {
        int len = get_cswidth_by_char(static_cast<unsigned char>(euc[end]));
        if (len < 1 || end + static_cast<size_t>(len) > max_bytes) {
            break;
        }
        end += static_cast<size_t>(len);
    }
    return std::string(euc.substr(0, std::min(end, euc.size())));
}

int kotod_connect_check() {
    if (kuv_errorno != KUV_ERR_DEAD) {
        kt_env_exist(bushu_server, "Bushu");
    }
    return kuv_errorno == KUV_ERR_DEAD ? -1 : 0;
}

} // namespace kuv::bushu
