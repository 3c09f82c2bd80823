#include "envutil/files/fepkey.h"

#include <stdio.h>

#include <algorithm>

#include <sys/stat.h>

#include "envutil/core/locations.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/keysym_map.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

// The id equals the position, and the code relies on it by indexing with ids. Entries 0 and 1
// share a label, so a search by label gives a different entry depending on where it starts. Rows
// with a null file have no ready-made key file and must be skipped before the name is used.
const KeyStyle fepkeylist[kKeyStyles] = {
    {0, "fepkey", "Ｋｕｖ"},
    {1, "fepkey.kuv7", "Ｋｕｖ"},
    {2, "fepkey.atok8", "ＡＴＯＫ風"},
    {3, "fepkey.msime", "ＭＳ−ＩＭＥ風"},
    {4, "fepkey.egg", "ＥＧＧ風"},
    {5, nullptr, "ユーザカスタマイズ"},
    {6, nullptr, ""},
};

// One text per function, its keys separated by blanks in their shown form; an empty text means the
// function is unbound.
KeyBindings keylist;
KeyBindings accepted_keylist;
// While this is nonzero, read_custom_source leaves keylist as it is instead of loading a file's
// bindings over it.
int key_custom_accepted = 0;
// Set before the file is opened, so it may name a file that does not exist; read_custom_source
// checks for that.
std::string current_fepkey_path;
// A position in fepkeylist, set from the codes that orbim sends.
int select_style = 0;

namespace {

// Room of a binding and of every text of a key file, terminator included.
constexpr std::size_t kTextBuf = 1024;

// The mark of a user customisation in a style line, as the file holds it:
// "＋変更" in EUC-JP.
constexpr std::string_view kChanged = "\xa1\xdc\xca\xd1\xb9\xb9";

// Ids outside 2 to kCustomStyle become 1. That includes 0, so a file that names plain fepkey
// selects the same button as fepkey.kuv7.
void set_active(KeyModel &m, int id) {
    m.style_id = id >= 2 && id <= kCustomStyle ? id : 1;
}

// Keeps at most 1023 bytes, which leaves room for the terminator in a buffer of kTextBuf.
std::string cut(std::string s) {
    if (s.size() > kTextBuf - 1) {
        s.resize(kTextBuf - 1);
    }
    return s;
}

// Changes A to Z alone and ignores the locale, so the bytes of EUC-JP characters pass through
// untouched.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Follows symlinks and accepts a directory too, so a caller still has to handle a failed read.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A style line sets the model: the style in force and either its radio
// button or, marked as changed, the customisation based on it. The entry
// of fepkeylist it names, or -1 for any other comment.
int style_line(KeyModel &m, std::string_view text) {
    // Three words matter: the mark, the key file's name and the optional change mark. ";Style
    // fepkey.egg" selects style 4, while the same line with ＋変更 behind it selects the
    // customisation and keeps ＥＧＧ風 as its base label.
    EnvTokens<3> w = env_split<3>(text);
    if (w.count == 0 || w[0].substr(0, 6) != ";Style") {
        return -1;
    }
    std::string file = ascii_lower(w[1]);
    for (int k = 0; k < kKeyStyles; ++k) {
        // The null test comes first because comparing a string with a null pointer is undefined.
        if (fepkeylist[k].file == nullptr || file != fepkeylist[k].file) {
            continue;
        }
        m.current_style = fepkeylist[k].label;
        if (w[2] == kChanged) {
            m.custom_sensitive = true;
            m.base_label = fepkeylist[k].label;
            m.style_id = kCustomStyle;
        } else {
            set_active(m, fepkeylist[k].id);
        }
        return k;
    }
    return -1;
}

// The function a piece binds as the binding reader reads it, or -1.
int binding_function(std::string_view text) {
    // A piece that starts with a semicolon is a comment to fepkey_parse_bindings too, so it cannot
    // bind anything.
    if (text.empty() || text[0] == ';') {
        return -1;
    }
    EnvTokens<1> w = env_split<1>(text);
    return w.count == 0 ? -1 : func_index(w[0]);
}

// The shown form of one key; the key as written when the table has no
// form for it, or when there is no table at all: a binding that cannot be
// shown stays, to be written back as it was.
std::string shown_key(std::string_view word) {
    std::string in(word), out;
    if (cvt_key_binding(out, in, kTextBuf, 1) > 0) {
        return out;
    }
    return keymap() == nullptr ? std::string(word) : in;
}

// Each function's binding as its key file or orbim gave it: the shown
// form beside the text it came from. A binding the user did not touch must
// write the codes it was read with; its shown form may write others (127
// shows as "DEL", which writes 8), and without the key-name table it
// writes none.
ReadBindings read_as;

// The shown form of a binding's words.
std::string shown_binding(const std::string_view *words, std::size_t count) {
    std::string binding;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s = shown_key(words[i]);
        if (!s.empty()) {
            binding += (binding.empty() ? "" : " ") + s;
        }
    }
    return binding;
}

// What function f's binding was read as, now that keylist shows it.
void remember_read(int f, const std::string_view *words, std::size_t count) {
    read_as[f].shown = keylist[f];
    read_as[f].written.clear();
    for (std::size_t i = 0; i < count; ++i) {
        read_as[f].written += std::string(words[i]) + " ";
    }
}

// The keys of a binding in their written form by the table, each followed
// by a blank; a key the table cannot write is left out, one written already
// (another name of its code) too.
std::string table_keys(const std::string &binding) {
    std::string out;
    std::vector<std::string> done;
    for (std::string_view key : split_keys(binding)) {
        std::string in(key), w;
        if (cvt_key_binding(w, in, kTextBuf, 0) > 0 &&
            std::find(done.begin(), done.end(), w) == done.end()) {
            out += w + " ";
            done.push_back(std::move(w));
        }
    }
    return out;
}

// The codes that written keys bind, each once (-1 for a key of no code).
std::vector<int> codes_of(std::string_view keys) {
    std::vector<int> codes;
    for (std::string_view key : split_keys(keys)) {
        codes.push_back(key_code_of(key));
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// The keys of function f in their written form: by the table, but a binding
// the user left whose table form would give other codes than it was read
// with goes back as it was read.
std::string written_keys(int f, const std::string &binding) {
    std::string out = table_keys(binding);
    if (binding == read_as[f].shown && !read_as[f].written.empty() &&
        codes_of(out) != codes_of(read_as[f].written)) {
        return read_as[f].written;
    }
    return out;
}

// The base style of a customisation: the entry, from 1 on, whose label the
// base-style label shows; nullptr when none.
const KeyStyle *custom_base(const KeyModel &m) {
    // Starting at 1 makes the label shared by entries 0 and 1 mean fepkey.kuv7, the name looked up
    // in the library tree.
    for (int k = 1; k < kKeyStyles; ++k) {
        if (fepkeylist[k].file && m.base_label == fepkeylist[k].label) {
            return &fepkeylist[k];
        }
    }
    return nullptr;
}

// The key file a customisation is written over (the one last read, else
// the base style's in the library tree), into bytes. A binding table that
// nobody filled in this run (no confirmed dialog, nothing from orbim) takes
// that file's bindings first, or writing or sending it would drop them.
bool read_custom_source(const KeyModel &m, const KeyStyle &base,
                        std::string &bytes) {
    std::string source = current_fepkey_path;
    if (!exists(source)) {
        source = deflib_path + base.file;
    }
    if (read_whole_file(source, bytes) != ReadResult::ok) {
        return false;
    }
    if (!key_custom_accepted && !m.bindings_from_orbim) {
        fepkey_parse_bindings(nullptr, bytes);
    }
    return true;
}

} // namespace

// Ids 0 to 4 give 50, 55, 49, 61 and 64, and any other id gives 51. For styles 1 to 4 this is the
// reverse of kReadyMade in key_style_from_orbim, so the two lists have to change together.
int key_style_code(int id) {
    static constexpr int kCodes[] = {50, 55, 49, 61, 64};
    return id >= 0 && id <= 4 ? kCodes[id] : 51;
}

void fepkey_radio_button_set_active(KeyModel &m, int id) {
    set_active(m, id);
}

// Looks at comment lines alone and leaves keylist untouched. When a file has several style lines,
// each one sets the model in turn, so the last known style wins; the result is empty when there is
// none.
std::string fepkey_detect_style(KeyModel &m, std::string_view bytes) {
    std::string found;
    EnvPieceReader rd(bytes);
    std::string_view text, raw;
    while (rd.next(text, raw)) {
        EnvTokens<1> w = env_split<1>(text);
        if (w.count == 0 || w[0][0] != ';') {
            continue;
        }
        int k = style_line(m, text);
        if (k >= 0) {
            found = fepkeylist[k].label;
        }
    }
    return found;
}

void fepkey_parse_bindings(KeyModel *m, std::string_view bytes) {
    for (int i = 0; i < kFuncCount; ++i) {
        keylist[i].clear();
        read_as[i] = {};
    }
    EnvPieceReader rd(bytes);
    std::string_view text, raw;
    while (rd.next(text, raw)) {
        if (!text.empty() && text[0] == ';') {
            int k = m ? style_line(*m, text) : -1;
            if (k >= 0) {
                m->base_text = fepkeylist[k].label;
            }
            continue;
        }
        EnvTokens<11> w = env_split<11>(text);
        if (w.count == 0) {
            continue;
        }
        int f = func_index(w[0]);
        if (f < 0) {
            fprintf(stderr, "orbim doesn't know %.*s\n",
                    static_cast<int>(w[0].size()), w[0].data());
            continue;
        }
        std::string binding = shown_binding(&w[1], w.count - 1);
        keycode_merge(binding, kTextBuf);
        keylist[f] = cut(std::move(binding));
        remember_read(f, &w[1], w.count - 1);
    }
}

bool fepkey_binds_anything(std::string_view bytes) {
    EnvPieceReader rd(bytes);
    std::string_view text, raw;
    bool at_start = true;
    while (rd.next(text, raw)) {
        if (at_start && binding_function(text) >= 0) {
            return true;
        }
        at_start = rd.line_ended();
    }
    return false;
}

std::string fepkey_custom_merge(std::string_view source,
                                const char *base_file) {
    std::string out;
    std::array<bool, kFuncCount> written{};
    // A later piece of a copied comment that the reader takes for a binding
    // line binds its function there: the function's line must come again
    // after it, one with no keys when it is unbound now.
    std::array<bool, kFuncCount> shadowed{};
    EnvPieceReader rd(source);
    std::string_view text, raw;
    // The rest of a line longer than a piece goes where its start went.
    bool in_line = false, copying = false;
    while (rd.next(text, raw)) {
        if (in_line && copying) {
            if (int f = binding_function(text); f >= 0) {
                written[f] = false;
                shadowed[f] = true;
            }
        }
        if (!in_line) {
            copying = false;
            EnvTokens<1> w = env_split<1>(text);
            if (w.count == 0) {
                out += '\n';
            } else if (text.substr(0, 6) == ";Style") {
                out += ";Style ";
                out += base_file;
                out += ' ';
                out += kChanged;
                out += '\n';
            } else if (w[0][0] == ';') {
                copying = true;
            } else if (int f = func_index(w[0]);
                       f >= 0 && (!keylist[f].empty() || shadowed[f])) {
                out += std::string(funclist[f].keyword) + "\t\t\t" +
                       written_keys(f, keylist[f]) + "\n";
                written[f] = true;
                shadowed[f] = false;
            }
        }
        if (copying) {
            out.append(raw);
        }
        in_line = !rd.line_ended();
        // The source's last line may lack its line feed.
        if (copying && !in_line && out.back() != '\n') {
            out += '\n';
        }
    }
    for (int f = 0; f < kFuncCount; ++f) {
        if (shadowed[f] || (!written[f] && !keylist[f].empty())) {
            out += std::string(funclist[f].keyword) + " " + keylist[f] + "\n";
        }
    }
    return out;
}

int x_fk_openfile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    current_fepkey_path = cut(path);
    if (!exists(path)) {
        if (const std::string *found = cl_search_rc_file("feprc", kRcFeprc)) {
            std::string n = name;
            if (*found == homedir_path) {
                n = n.substr(0, n.find('.'));
            }
            path = *found + n;
        }
    }
    std::string bytes;
    if (path.size() > kTextBuf - 1 ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    fepkey_detect_style(*r->key, bytes);
    return 0;
}

int x_fk_custom_readfile(EnvUtilRecord *r, const char *dir, const char *name,
                         int detect, bool own_file) {
    std::string n = name;
    if (own_file && (homedir_path == dir || defetc_path == dir)) {
        n = n.substr(0, n.find('.'));
    }
    std::string path = std::string(dir) + n;
    current_fepkey_path = cut(path);
    std::string bytes;
    if (path.size() > kTextBuf - 1 ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    fepkey_parse_bindings(detect ? r->key.get() : nullptr, bytes);
    r->key->bindings_from_orbim = false;
    return 0;
}

int x_fi_fk_savefile(EnvUtilRecord *r, const char *dir, const char *name) {
    KeyModel &m = *r->key;
    int id = m.style_id;
    if (id < 1 || id > 4) {
        return -1;
    }
    const KeyStyle &style = fepkeylist[id];
    std::string source = defetc_path + style.file;
    if (!exists(source)) {
        source = deflib_path + style.file;
    }
    std::string bytes;
    if (read_whole_file(source, bytes) != ReadResult::ok ||
        save_settings_file(dir, name, bytes) != 0) {
        return -1;
    }
    m.current_style = style.label;
    return 0;
}

int x_fi_fk_custom_savefile(EnvUtilRecord *r, const char *dir,
                            const char *name) {
    KeyModel &m = *r->key;
    const KeyStyle *base = custom_base(m);
    std::string bytes;
    if (base == nullptr || !read_custom_source(m, *base, bytes)) {
        return -1;
    }
    if (save_settings_file(dir, name, fepkey_custom_merge(bytes, base->file)) !=
        0) {
        return -1;
    }
    m.current_style = base->label;
    return 0;
}

KeyTableState key_table_state(const KeyModel &m) {
    return {keylist, current_fepkey_path, m.bindings_from_orbim, read_as};
}

void restore_key_table(const KeyTableState &state, KeyModel &m) {
    keylist = state.keys;
    current_fepkey_path = state.path;
    m.bindings_from_orbim = state.from_orbim;
    read_as = state.read_as;
}

int keyset(const std::vector<std::string> &lines, int count) {
    std::size_t n = std::min<std::size_t>(count < 0 ? 0 : count, lines.size());
    // The whole table: what orbim sent is the customisation, and Cancel
    // gives back all of it, not bindings of an earlier file beside it.
    for (std::string &b : keylist) {
        b.clear();
    }
    read_as = {};
    for (std::size_t i = 0; i < n; ++i) {
        EnvTokens<11> w = env_split<11>(lines[i]);
        int f = w.count > 0 ? func_index(w[0]) : -1;
        if (f < 0) {
            continue;
        }
        std::string binding = shown_binding(&w[1], w.count - 1);
        keylist[f] = cut(binding.empty() ? binding : binding + " ");
        remember_read(f, &w[1], w.count - 1);
    }
    return 0;
}

// Packs the table for orbim as texts that each end in a zero byte: first %RKFILE with the path,
// then a keyword and its keys for each bound function. The result leaves out the last zero byte.
// With path /a and no bindings, out holds 8 + 2 + 1 = 11 bytes and the result is 10.
int conv_Changetable_to_prop(std::vector<unsigned char> &out, int count,
                             const char *path) {
    out.clear();
    // No functions means no payload at all, not even the path.
    if (count <= 0) {
        return 0;
    }
    auto put = [&](std::string_view s) {
        out.insert(out.end(), s.begin(), s.end());
    };
    put("%RKFILE ");
    put(path ? path : "");
    out.push_back('\0');
    // The count is limited to the table, so a larger one cannot read past its end.
    for (int f = 0; f < std::min(count, kFuncCount); ++f) {
        if (!keylist[f].empty()) {
            put(funclist[f].keyword);
            put(" ");
            put(keylist[f]);
            out.push_back('\0');
        }
    }
    return static_cast<int>(out.size()) - 1;
}

// Lists the functions that already use one of the given keys in a mode they share with f, in table
// order. Keys are compared by code, so two names of one key count as the same.
std::vector<int> key_conflicts(int f, std::string_view binding) {
    std::vector<int> out;
    if (f < 0 || f >= kFuncCount) {
        return out;
    }
    std::vector<int> codes;
    for (std::string_view key : split_keys(binding)) {
        // Keys without a code are left out. That also keeps the -1 of an unknown key in another
        // binding from matching below.
        if (int c = key_code_of(key); c >= 0) {
            codes.push_back(c);
        }
    }
    std::string_view modes = funclist[f].modes;
    for (int g = 0; g < kFuncCount && !codes.empty(); ++g) {
        std::string_view other = funclist[g].modes;
        // A shared mode digit is enough. For henkan (1), forward_char (1) is examined, while
        // jikouho (0) is skipped even if it has the same key.
        if (g == f || other.find_first_of(modes) == std::string_view::npos) {
            continue;
        }
        for (std::string_view key : split_keys(keylist[g])) {
            int c = key_code_of(key);
            if (std::find(codes.begin(), codes.end(), c) != codes.end()) {
                out.push_back(g);
                // One shared key settles it, so a function is listed once however many keys clash.
                break;
            }
        }
    }
    return out;
}

int key_style_from_orbim(EnvUtilRecord *r, int code, int base, int valid) {
    KeyModel &m = *r->key;
    static constexpr int kReadyMade[] = {55, 49, 61, 64}; // styles 1-4
    for (int id = 1; id <= 4; ++id) {
        if (code == kReadyMade[id - 1]) {
            select_style = id;
            m.current_style = fepkeylist[id].label;
            set_active(m, id);
            return code;
        }
    }
    if (code == 50) {
        return key_style_code(
            m.style_id >= 1 && m.style_id <= 4 ? m.style_id : kCustomStyle);
    }
    if (code != 57) {
        return code;
    }
    if (valid == 1) {
        if (base == 50 || base == 51 || base == 57) {
            select_style = 0;
        }
        for (int id = 1; id <= 4; ++id) {
            if (base == kReadyMade[id - 1]) {
                select_style = id;
            }
        }
        m.current_style = fepkeylist[select_style].label;
        m.base_label = fepkeylist[select_style].label;
        m.custom_sensitive = true;
        m.style_id = kCustomStyle;
    }
    return 57;
}

KeyEndMessage key_end_message(const KeyModel &m) {
    KeyEndMessage msg;
    if (m.style_id >= 1 && m.style_id <= 4) {
        msg.id = m.style_id;
        return msg;
    }
    int id = kCustomStyle;
    for (int k = 0; k < kKeyStyles; ++k) {
        if (m.base_label == fepkeylist[k].label) {
            id = fepkeylist[k].id;
            break;
        }
    }
    if (const KeyStyle *base = custom_base(m)) {
        std::string bytes;
        read_custom_source(m, *base, bytes);
    }
    std::string path = homedir_path + "fepkey";
    if (!exists(path)) {
        path = fepkeylist[id].file ? deflib_path + fepkeylist[id].file : "";
    }
    msg.length =
        conv_Changetable_to_prop(msg.payload, kFuncCount, path.c_str());
    msg.id = id;
    return msg;
}

} // namespace kuv::env
