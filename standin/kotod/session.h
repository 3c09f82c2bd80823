#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "standin/kotod/request.h"

namespace kuv::standin::kotod {

// Error numbers sent after a -1 reply; their texts are in libkuv.msg.
enum ServerError : int32_t {
    kErrNoFile = 1,
    kErrFileFormat = 7,
    kErrFileAccess = 8,
    kErrNotDictionary = 11,
    kErrNoDictionary = 12,
    kErrNoFuzokugo = 23,
    kErrFuzokugoFormat = 24,
    kErrHinsiName = 25,
    kErrReading = 28,
    kErrNoEnv = 41,
    kErrTooManyEnvs = 44,
    kErrEnvName = 45,
    kErrUnknownCommand = 49,
    kErrNotRegistered = 57,
};

struct DicEntry {
    int32_t hinsi;
    std::string text; // EUC-JP
    WString units;    // the same in the internal code, as it is sent
};

// A file the server has read: a dictionary or an attached-word file.
struct LoadedFile {
    enum class Kind { Dictionary, Fuzokugo } kind;
    std::string path;
    std::map<std::string, std::vector<DicEntry>> entries; // by EUC-JP reading
};

struct Environment {
    struct Dic {
        int32_t file;   // id of the read file
        int32_t number; // the dictionary number the add answered
    };
    int32_t id;
    std::string name;
    int32_t fuzokugo = -1;
    std::vector<Dic> dics; // in the order they were added
};

// What all connections share: environments, read files, the part-of-speech
// table. Environments are found by name, the way clients share them.
class ServerState {
public:
    // Environments there may be in all; each lives as long as the server.
    static constexpr size_t kMaxEnvironments = 1024;

    explicit ServerState(std::string data_dir);

    // Part-of-speech number of an EUC-JP name, or -1.
    int32_t hinsi_number(const std::string &euc_name) const;

    // The environment of that name, made when there is none yet; null when
    // it would be one more than kMaxEnvironments.
    Environment *environment(const std::string &name);
    Environment *environment(int32_t id);
    // The id of the environment of that name, or 0.
    int32_t environment_id(const std::string &name) const;

    // Reads a file under the data directory once: later reads of the same
    // file, however its name is spelt, give the same id. Returns the id, or
    // -1 with *error set.
    int32_t read_file(const std::string &name, int32_t *error);
    const LoadedFile *file(int32_t id) const;
    int32_t add_dic_number() { return ++dic_numbers_; }

private:
    std::string data_dir_;
    std::map<std::string, int32_t> hinsi_;
    std::vector<Environment> envs_; // id - 1 is the index
    std::unordered_map<std::string, int32_t> env_ids_;
    std::vector<std::unique_ptr<LoadedFile>> files_;
    int32_t dic_numbers_ = 0;
};

// One client connection's protocol state. Bytes in, reply bytes out.
class Session {
public:
    // Environments one connection may use; a client that asks for more is
    // refused rather than let the table grow for it.
    static constexpr size_t kMaxEnvironmentsPerClient = 32;

    Session(ServerState *state, std::string peer, bool log);

    // Takes bytes from the client and answers the complete requests among
    // them, in order, until the replies reach `budget` bytes; the requests
    // after that wait for the next call, which may bring no bytes. After a
    // close request or a broken request, closing() is true and the
    // connection should end once the replies are out.
    std::string feed(std::string_view bytes, size_t budget = SIZE_MAX);
    // Bytes are waiting that the last feed did not get to answer.
    bool backlogged() const { return backlogged_; }
    bool closing() const { return closing_; }

private:
    void handle(const Request &r, std::string *out);
    void connect_environment(const Request &r, std::string *out);
    void kanzen_sho(const Request &r, std::string *out);
    void log_request(const Request &r, const std::string &outcome) const;

    ServerState *state_;
    std::string peer_;
    bool log_;
    bool greeted_ = false;
    bool closing_ = false;
    bool backlogged_ = false;
    std::string pending_;
    std::unordered_set<int32_t> envs_; // ids this client has connected to
};

// EUC-JP text of an internal-code string, and back.
std::string to_euc(const WString &units);
WString to_units(const std::string &euc);

} // namespace kuv::standin::kotod
