// The stand-in conversion server's answers to each request.

#include "standin/kotod/session.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "common/base/euc_utf8.h"
#include "common/base/handle.h"
#include "common/base/kuv_code.h"

namespace kuv::standin::kotod {
namespace {

// Answers conversion clients' binary requests from dictionary and attached-word files.
// Session::feed collects a connection's bytes, cuts them into requests and passes each to handle,
// which picks an action by command code and appends the answer through Reply. ServerState is
// shared by the sessions and holds the environments and loaded files; a session keeps its own
// greeting, unanswered bytes and environment ids. A client greets, connects to an environment, has
// a file read to get its id, and adds that id to the environment before a conversion can find
// entries in it.
constexpr const char *kDicMagic = "#KUV7-BUSHU-DIC 1";
constexpr const char *kFzkMagic = "#KUV7-FZK 1";

// Appends reply fields to a string it does not own, so the string must outlive it. Several Reply
// objects may write to the same string in turn, as handle and the functions it calls do.
class Reply {
public:
    explicit Reply(std::string *out) : out_(out) {}
    void u32(int32_t v) {
        // Unsigned, so the shifts work on the plain bit pattern. The highest byte goes first: 7 is
        // sent as 00 00 00 07 and -1 as FF FF FF FF.
        auto u = static_cast<uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8) {
            out_->push_back(static_cast<char>((u >> shift) & 0xFF));
        }
    }
    void str(const std::string &s) {
        out_->append(s);
        out_->push_back('\0');
    }
    void wstr(const WString &s) {
        for (kuv_wchar u : s) {
            out_->push_back(static_cast<char>(u >> 8));
            out_->push_back(static_cast<char>(u & 0xFF));
        }
        // The terminator is one whole zero unit, so an empty string still takes two bytes.
        out_->append(2, '\0');
    }
    // An error is two words, -1 and then the number: kErrNoEnv (41) goes out as FF FF FF FF 00 00
    // 00 29.
    void error(int32_t code) {
        u32(-1);
        u32(code);
    }

private:
    std::string *out_;
};

// Names the server accepts: relative, inside the data directory.
bool safe_name(const std::string &name) {
    if (name.empty() || name[0] == '/') {
        return false;
    }
    std::istringstream parts(name);
    std::string part;
    // Compares whole components, so "bushu/../x" is refused while "a..b" passes.
    while (std::getline(parts, part, '/')) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// 0 for a loaded file of the kind wanted, else the error number to send.
int32_t file_error(const LoadedFile *f, LoadedFile::Kind kind, int32_t missing,
                   int32_t wrong_kind) {
    // Null is what ServerState::file gives for an id outside its table. The caller supplies both
    // error numbers because each kind of file has its own pair.
    if (f == nullptr) {
        return missing;
    }
    return f->kind == kind ? 0 : wrong_kind;
}

std::string printable(const std::string &euc) {
    return euc_to_utf8_lossy(euc);
}

} // namespace

std::string to_euc(const WString &units) {
    // Room for three bytes per unit and a terminator, so two units get 7 bytes. The resize below
    // cuts the string to the length the converter returned.
    std::string out(units.size() * 3 + 1, '\0');
    int n = ieuc_to_eeuc(out.data(), static_cast<int>(out.size()),
                         units.c_str(), -1);
    out.resize(static_cast<size_t>(n));
    return out;
}

WString to_units(const std::string &euc) {
    WString out(euc.size() + 1, 0);
    int n =
        eeuc_to_ieuc(out.data(), static_cast<int>(out.size()), euc.c_str(), -1);
    // The converter's result is taken as bytes while WString counts units, so 4 bytes become a
    // length of 2.
    out.resize(static_cast<size_t>(n / 2));
    return out;
}

ServerState::ServerState(std::string data_dir)
    : data_dir_(std::move(data_dir)) {
    static const std::pair<const char *, int32_t> table[] = {
        {"名詞", 1},    {"固有名詞", 2}, {"動詞", 3},     {"形容詞", 4},
        {"副詞", 5},    {"接頭語", 6},   {"接尾語", 7},   {"格助詞", 20},
        {"係助詞", 21}, {"数詞", 29},    {"単漢字", 108},
    };
    for (const auto &[name, number] : table) {
        // Names are stored in EUC-JP because that is the form in which hinsi_number is asked, both
        // for dictionary lines and for request 0x74.
        hinsi_[utf8_to_euc_lossy(name)] = number;
    }
}

// An unknown name is an error only for request 0x74; read_file stores the -1 in the entry and
// keeps the line.
int32_t ServerState::hinsi_number(const std::string &euc_name) const {
    auto it = hinsi_.find(euc_name);
    return it != hinsi_.end() ? it->second : -1;
}

Environment *ServerState::environment(const std::string &name) {
    // Known names are looked up before the limit is tested, so a full table still serves the
    // environments it has.
    if (int32_t id = environment_id(name); id != 0) {
        return environment(id);
    }
    if (envs_.size() >= kMaxEnvironments) {
        return nullptr;
    }
    // Ids start at 1, which leaves 0 free to mean "none" in environment_id. They stay valid as
    // index plus one only as long as nothing is removed from envs_.
    const auto id = static_cast<int32_t>(envs_.size()) + 1;
    envs_.push_back({id, name, -1, {}});
    env_ids_.emplace(name, id);
    // The pointer is into a vector, so creating another environment may invalidate it. Keep the
    // id, not the pointer, across requests.
    return &envs_.back();
}

Environment *ServerState::environment(int32_t id) {
    if (id < 1 || id > static_cast<int32_t>(envs_.size())) {
        return nullptr;
    }
    return &envs_[static_cast<size_t>(id - 1)];
}

int32_t ServerState::environment_id(const std::string &name) const {
    auto it = env_ids_.find(name);
    return it != env_ids_.end() ? it->second : 0;
}

int32_t ServerState::read_file(const std::string &name, int32_t *error) {
    if (!safe_name(name)) {
        *error = kErrFileAccess;
        return -1;
    }
    // One name for each file, so that "./bushu/bushu.dic" or a link is not
    // read again beside "bushu/bushu.dic".
    kuv::Handle<char, free> canonical(
        realpath((data_dir_ + "/" + name).c_str(), nullptr));
    // A missing file is noticed here, since realpath fails for a path that does not exist.
    if (canonical == nullptr) {
        *error =
            errno == ENOENT || errno == ENOTDIR ? kErrNoFile : kErrFileAccess;
        return -1;
    }
    const std::string path = canonical.get();
    // A file already loaded is answered from memory, so changes made to it on disk later are not
    // seen.
    for (size_t i = 0; i < files_.size(); ++i) {
        if (files_[i]->path == path) {
            return static_cast<int32_t>(i);
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = kErrNoFile;
        return -1;
    }
    // Filled on the side and added to files_ only at the end, so a file with a wrong first line
    // uses up no id.
    auto file = std::make_unique<LoadedFile>();
    file->path = path;
    std::string line;
    std::getline(in, line);
    // The whole line must match; an empty file, a trailing space or a carriage return ends in
    // kErrFileFormat.
    if (line == kDicMagic) {
        file->kind = LoadedFile::Kind::Dictionary;
    } else if (line == kFzkMagic) {
        file->kind = LoadedFile::Kind::Fuzokugo;
    } else {
        *error = kErrFileFormat;
        return -1;
    }
    while (std::getline(in, line)) {
        size_t t1 = line.find('\t');
        if (t1 == std::string::npos) {
            continue;
        }
        // For example, "は", a tab and "係助詞" give an entry under "は" with number 21.
        if (file->kind == LoadedFile::Kind::Fuzokugo) {
            // word, then its part of speech
            std::string word = line.substr(0, t1);
            file->entries[word].push_back(
                {hinsi_number(line.substr(t1 + 1)), word, to_units(word)});
            continue;
        }
        // reading, part of speech, text
        size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos) {
            continue;
        }
        std::string text = line.substr(t2 + 1);
        // Converted before text is moved into the entry below. A line "やま", "名詞", "山" becomes an
        // entry under "やま" with number 1. Entries of one reading keep their file order, which
        // kanzen_sho sends as the serial.
        WString units = to_units(text);
        file->entries[line.substr(0, t1)].push_back(
            {hinsi_number(line.substr(t1 + 1, t2 - t1 - 1)), std::move(text),
             std::move(units)});
    }
    files_.push_back(std::move(file));
    return static_cast<int32_t>(files_.size()) - 1;
}

const LoadedFile *ServerState::file(int32_t id) const {
    // Ids come straight from requests, so negative ones are turned away before the cast to an
    // unsigned index.
    if (id < 0 || id >= static_cast<int32_t>(files_.size())) {
        return nullptr;
    }
    return files_[static_cast<size_t>(id)].get();
}

Session::Session(ServerState *state, std::string peer, bool log)
    : state_(state), peer_(std::move(peer)), log_(log) {}

std::string Session::feed(std::string_view bytes, size_t budget) {
    std::string out;
    // Once closing, further bytes are dropped and nothing more is answered.
    if (closing_) {
        return out;
    }
    pending_.append(bytes);
    size_t start = 0;
    // The budget is tested between requests, not inside one, so the last reply may run past it.
    // With a budget of 0 nothing is answered.
    while (start < pending_.size() && !closing_ && out.size() < budget) {
        Request r;
        ReadResult res =
            read_request(std::string_view(pending_).substr(start), &r);
        // The incomplete tail stays in pending_ and is parsed again from its start when more bytes
        // arrive.
        if (res.status == ReadStatus::NeedMore) {
            break;
        }
        // Unlike an unknown command, this gets no error reply; the connection just closes after
        // the earlier answers.
        if (res.status == ReadStatus::TooLong) {
            log_request(r, "request too long, connection closed");
            closing_ = true;
            start = pending_.size();
            break;
        }
        if (res.status == ReadStatus::Unknown) {
            // Where its arguments end is unknown: answer and drop what came
            // with it; the client waits for this reply before sending more.
            Reply(&out).error(kErrUnknownCommand);
            char code[16];
            snprintf(code, sizeof code, "0x%X", r.code);
            log_request(r, std::string("unknown command ") + code);
            start = pending_.size();
            break;
        }
        start += res.consumed;
        handle(r, &out);
    }
    // Removes all answered requests in one go, so the remaining bytes are moved once and not after
    // each request.
    pending_.erase(0, start);
    // Set only when the budget stopped the loop. A partial request left under the budget is not a
    // backlog, because only new bytes can help it.
    backlogged_ = !closing_ && !pending_.empty() && out.size() >= budget;
    return out;
}

void Session::handle(const Request &r, std::string *out) {
    Reply reply(out);
    bool hello = r.code == 0x01 || r.code == 0xF00091;
    // The close request is let through before a greeting, so a client can always leave.
    if (!hello && r.code != 0x03 && !greeted_) {
        reply.error(kErrNotRegistered);
        log_request(r, "before hello");
        return;
    }
    switch (r.code) {
    case 0x01:
    case 0xF00091: {
        greeted_ = true;
        reply.u32(0);
        std::string who = printable(r.strs[1]) + "@" + printable(r.strs[0]);
        if (r.code == 0xF00091) {
            // The address is one number with the first octet on top: 0x7F000001 prints as
            // 127.0.0.1.
            auto a = static_cast<uint32_t>(r.ints[1]);
            char addr[32];
            snprintf(addr, sizeof addr, " display %u.%u.%u.%u", a >> 24,
                     (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
            who += addr;
        }
        log_request(r, who);
        return;
    }
    case 0xF00001:
        reply.u32(1);
        reply.u32(1);
        reply.str("kotod-standin");
        log_request(r, "1");
        return;
    case 0x03:
        reply.u32(0);
        closing_ = true;
        log_request(r, "bye");
        return;
    case 0x05:
        connect_environment(r, out);
        return;
    case 0x07: {
        // Looks up by id so that asking about an environment does not create it.
        int32_t exists = state_->environment_id(r.strs[0]) != 0 ? 1 : 0;
        reply.u32(exists);
        log_request(r, printable(r.strs[0]) + " -> " + std::to_string(exists));
        return;
    }
    case 0x74: {
        int32_t n = state_->hinsi_number(to_euc(r.wstrs[0]));
        if (n < 0) {
            reply.error(kErrHinsiName);
        } else {
            reply.u32(n);
        }
        log_request(r,
                    printable(to_euc(r.wstrs[0])) + " -> " + std::to_string(n));
        return;
    }
    default:
        break;
    }

    // The remaining commands work on an environment, so its id is resolved once here. None of them
    // creates an environment, which keeps the pointer good until handle returns.
    Environment *env = state_->environment(r.env);
    if (env == nullptr) {
        reply.error(kErrNoEnv);
        log_request(r, "no environment " + std::to_string(r.env));
        return;
    }
    switch (r.code) {
    // The file goes into the shared table, not into the environment; requests 0x21 and 0x29 attach
    // it by the id answered here.
    case 0x61: {
        int32_t error = 0;
        int32_t id = state_->read_file(r.strs[0], &error);
        if (id < 0) {
            reply.error(error);
        } else {
            reply.u32(id);
        }
        log_request(r, printable(r.strs[0]) + " -> " +
                           (id < 0 ? "error " + std::to_string(error)
                                   : std::to_string(id)));
        return;
    }
    case 0x29: {
        int32_t error =
            file_error(state_->file(r.ints[0]), LoadedFile::Kind::Fuzokugo,
                       kErrNoFuzokugo, kErrFuzokugoFormat);
        if (error != 0) {
            reply.error(error);
        } else {
            // Replaces the earlier choice; after an error the environment keeps the file it had.
            env->fuzokugo = r.ints[0];
            reply.u32(0);
        }
        log_request(r, "file " + std::to_string(r.ints[0]) +
                           (error ? " error " + std::to_string(error) : ""));
        return;
    }
    case 0x21: {
        int32_t error =
            file_error(state_->file(r.ints[0]), LoadedFile::Kind::Dictionary,
                       kErrNoDictionary, kErrNotDictionary);
        if (error != 0) {
            reply.error(error);
            log_request(r, "file " + std::to_string(r.ints[0]) + " error " +
                               std::to_string(error));
            return;
        }
        // A dictionary the environment already holds keeps its number;
        // adding it again would answer every reading twice.
        for (const Environment::Dic &d : env->dics) {
            if (d.file == r.ints[0]) {
                reply.u32(d.number);
                log_request(r, "file " + std::to_string(r.ints[0]) +
                                   " already dic " + std::to_string(d.number));
                return;
            }
        }
        // The counter is shared by the whole server, so one file added to two environments gets
        // two different numbers. The duplicate test above therefore compares file ids.
        int32_t number = state_->add_dic_number();
        env->dics.push_back({r.ints[0], number});
        reply.u32(number);
        log_request(r, "file " + std::to_string(r.ints[0]) + " -> dic " +
                           std::to_string(number));
        return;
    }
    case 0x13:
        kanzen_sho(r, out);
        return;
    default:
        return;
    }
}

void Session::connect_environment(const Request &r, std::string *out) {
    Reply reply(out);
    const std::string &name = r.strs[0];
    if (name.empty()) {
        reply.error(kErrEnvName);
        log_request(r, "empty name");
        return;
    }
    const int32_t known = state_->environment_id(name);
    Environment *env = nullptr;
    // Reconnecting to an environment this client already uses costs nothing, even at the limit.
    // Otherwise the client's limit is tested before the lookup that may create one, so a refused
    // 33rd name leaves no environment behind.
    if (known != 0 && envs_.count(known) != 0) {
        env = state_->environment(known);
    } else if (envs_.size() < kMaxEnvironmentsPerClient) {
        env = state_->environment(name);
    }
    if (env == nullptr) {
        reply.error(kErrTooManyEnvs);
        // Null can come from either limit; the client's own count tells which one to log.
        const std::string why =
            envs_.size() >= kMaxEnvironmentsPerClient
                ? std::to_string(envs_.size()) + " for this client"
                : std::to_string(ServerState::kMaxEnvironments) + " in all";
        log_request(r, printable(name) + " refused: " + why);
        return;
    }
    envs_.insert(env->id);
    reply.u32(env->id);
    log_request(r, printable(name) + " -> " + std::to_string(env->id));
}

void Session::kanzen_sho(const Request &r, std::string *out) {
    Reply reply(out);
    const Environment *env = state_->environment(r.env);
    const WString &reading = r.wstrs[0];
    if (reading.empty()) {
        reply.error(kErrReading);
        log_request(r, "empty reading");
        return;
    }
    std::string key = to_euc(reading);
    struct Hit {
        int32_t dic;
        int32_t serial;
        const DicEntry *entry;
    };
    // Hits are gathered first because the counts go out before the records. The entry pointers
    // hold since no file is loaded during this call.
    std::vector<Hit> hits;
    for (size_t d = 0; d < env->dics.size(); ++d) {
        // Not null: request 0x21 adds only ids that passed file_error, and loaded files are not
        // removed.
        const LoadedFile *f = state_->file(env->dics[d].file);
        auto it = f->entries.find(key);
        if (it == f->entries.end()) {
            continue;
        }
        for (size_t i = 0; i < it->second.size(); ++i) {
            // The first number is the dictionary's position in the environment, not the number
            // answered when it was added.
            hits.push_back({static_cast<int32_t>(d), static_cast<int32_t>(i),
                            &it->second[i]});
        }
    }
    // Counts the units of the string part, terminators included. A two-unit reading with a
    // one-unit text gives 1 + 1 + 2 + 1 + 1 = 6.
    int64_t units = 0;
    for (const Hit &h : hits) {
        // text, reading, attached words (none)
        units += static_cast<int64_t>(h.entry->units.size()) + 1 +
                 static_cast<int64_t>(reading.size()) + 1 + 1;
    }
    // Two counts take 8 bytes, each record 12 words of 4 bytes, each unit 2 bytes: the single hit
    // above makes 8 + 48 + 12 = 68. With no hits the reply is just two zero counts.
    out->reserve(out->size() + 8 + 48 * hits.size() +
                 2 * static_cast<size_t>(units));
    reply.u32(static_cast<int32_t>(hits.size()));
    reply.u32(static_cast<int32_t>(units));
    for (const Hit &h : hits) {
        const int32_t fields[12] = {
            h.dic,
            h.serial,
            0,
            static_cast<int32_t>(reading.size()),
            static_cast<int32_t>(h.entry->units.size()),
            0,
            0,
            h.entry->hinsi,
            0,
            0,
            -1,
            -1,
        };
        for (int32_t v : fields) {
            reply.u32(v);
        }
    }
    // Strings follow all the records in the same hit order. Records carry lengths but no offsets,
    // so both loops must walk hits alike, and the strings written here must add up to units.
    for (const Hit &h : hits) {
        reply.wstr(h.entry->units);
        reply.wstr(reading);
        reply.wstr({});
    }
    log_request(r, printable(key) + " -> " + std::to_string(hits.size()));
}

void Session::log_request(const Request &r, const std::string &outcome) const {
    if (!log_) {
        return;
    }
    fprintf(stderr, "kotod-standin: %s %s", peer_.c_str(),
            command_name(r.code));
    // These are the commands that handle runs against an environment; for others the env field is
    // left out of the log.
    if (r.code == 0x61 || r.code == 0x29 || r.code == 0x21 || r.code == 0x13) {
        fprintf(stderr, " env %d", r.env);
    }
    fprintf(stderr, ": %s\n", outcome.c_str());
}

} // namespace kuv::standin::kotod
