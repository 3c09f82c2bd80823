#pragma once

// What the benchmarks against the stand-in conversion server share: the
// server in a thread of the benchmark's own, the bytes of the requests the
// radical tool sends, the sizes of the replies, and plain socket I/O for the
// floors they are measured against.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>

#include "common/base/euc_utf8.h"
#include "common/base/kuv_root.h"
#include "common/base/kuv_str.h"
#include "standin/kotod/server.h"

namespace kotod_bench {

using WStr = std::basic_string<kuv_wchar>;

inline WStr wide(const std::string &utf8) {
    std::string euc = kuv::utf8_to_euc_lossy(utf8);
    WStr w(euc.size() + 1, 0);
    w.resize(static_cast<size_t>(kuv::kuv_Sstrcpy(w.data(), euc.c_str())));
    return w;
}

inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
            static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string conversion_request(int env, const WStr &reading) {
    std::string b = be32(0x13) + be32(static_cast<uint32_t>(env));
    for (kuv_wchar u : reading) {
        b += static_cast<char>(u >> 8);
        b += static_cast<char>(u & 0xFF);
    }
    b += std::string(2, '\0') + be32(-1) + std::string(2, '\0') + be32(1) +
         be32(-1);
    return b;
}

inline const std::string kHello =
    be32(1) + be32(0x4F01) + std::string("unix\0b\0", 7);

// The handshake, the environment "Bushu" and the radical dictionary added
// to it, as one stream.
inline const std::string kSetup =
    kHello + be32(5) + std::string("Bushu\0", 6) + be32(0x61) + be32(1) +
    std::string("bushu/bushu.dic\0", 16) + be32(0x21) + be32(1) + be32(0) +
    be32(-1) + be32(1) + be32(1) + be32(1) + std::string(2, '\0') + be32(0);

// The stand-in's reply to each conversion request, from a session of its own
// with the radical dictionary added once.
inline std::vector<std::string>
replies(const std::vector<std::string> &requests) {
    kuv::standin::kotod::ServerState state(KOTOD_STANDIN_DATA);
    kuv::standin::kotod::Session s(&state, "sizes", false);
    s.feed(kSetup);
    std::vector<std::string> out;
    for (const std::string &r : requests) {
        out.push_back(s.feed(r));
    }
    return out;
}

inline std::vector<size_t>
reply_sizes(const std::vector<std::string> &requests) {
    std::vector<size_t> sizes;
    for (const std::string &r : replies(requests)) {
        sizes.push_back(r.size());
    }
    return sizes;
}

// The stand-in server in a thread of this process, on a socket in a private
// root, so nothing outside is touched.
class StandinThread {
public:
    StandinThread() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kuvbench-XXXXXX")
                .string();
        root_ = mkdtemp(tmpl.data());
        setenv("KUV7_ROOT", root_.c_str(), 1);
        kuv::standin::kotod::Options o;
        o.use_tcp = false;
        o.data_dir = KOTOD_STANDIN_DATA;
        server_ = std::make_unique<kuv::standin::kotod::Server>(o);
        std::string error;
        if (!server_->listen(&error) || pipe(stop_) != 0) {
            fprintf(stderr, "kotod stand-in: %s\n", error.c_str());
            exit(1);
        }
        thread_ = std::thread([this] { server_->run(stop_[0]); });
    }
    ~StandinThread() {
        [[maybe_unused]] ssize_t n = write(stop_[1], "x", 1);
        thread_.join();
        server_.reset();
        std::filesystem::remove_all(root_);
    }
    const std::string &root() const { return root_; }

private:
    std::string root_;
    std::unique_ptr<kuv::standin::kotod::Server> server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

inline int connect_unix(const std::string &path = kuv::kuv_socket_path()) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        perror("connect");
        exit(1);
    }
    return fd;
}

inline void write_all(int fd, const std::string &b) {
    size_t off = 0;
    while (off < b.size()) {
        ssize_t w = write(fd, b.data() + off, b.size() - off);
        if (w <= 0) {
            exit(1);
        }
        off += static_cast<size_t>(w);
    }
}

// Reads exactly n bytes; false when the peer ends first.
inline bool read_or_end(int fd, char *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, std::min<size_t>(1024, n - got));
        if (r <= 0) {
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

inline void read_exact(int fd, char *buf, size_t n) {
    if (!read_or_end(fd, buf, n)) {
        exit(1);
    }
}

// The console table, then the ratio of each measured benchmark's median to
// its floor's, against its target. A ratio may first take a third median off
// the measured one (work of the stand-in that a real server does its own way).
// With no floor named, the measured benchmark ran both in turns and its
// counter "ratio" is the median of the pairs' ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Ratio {
        Ratio(std::string l, std::string m, std::string f, double t = 2,
              std::string less = {})
            : label(std::move(l)), measured(std::move(m)), floor(std::move(f)),
              target(t), minus(std::move(less)) {}
        std::string label, measured, floor;
        double target;
        std::string minus; // subtracted from the measured median when set
    };

    explicit RatioReporter(std::vector<Ratio> ratios)
        : ratios_(std::move(ratios)) {}
    RatioReporter(const char *measured, const char *floor, const char *label)
        : ratios_{{label, measured, floor}} {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.aggregate_name == "median") {
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
            auto c = r.counters.find("ratio");
            if (r.aggregate_name.empty() && c != r.counters.end()) {
                paired_[r.run_name.function_name] = c->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Ratio &q : ratios_) {
            if (q.floor.empty()) {
                auto p = paired_.find(q.measured);
                if (p != paired_.end()) {
                    printf("%s, in turns with its floor: ratio %.2f (target "
                           "<= %g)%s\n",
                           q.label.c_str(), p->second, q.target,
                           p->second <= q.target ? "" : " MISSED");
                }
                continue;
            }
            auto a = medians_.find(q.measured);
            auto b = medians_.find(q.floor);
            if (a == medians_.end() || b == medians_.end() || b->second <= 0) {
                continue;
            }
            double measured = a->second;
            std::string less;
            if (!q.minus.empty()) {
                auto m = medians_.find(q.minus);
                if (m == medians_.end()) {
                    continue;
                }
                measured -= m->second;
                char buf[64];
                snprintf(buf, sizeof buf, " (less %.1f us of the stand-in)",
                         m->second);
                less = buf;
            }
            double ratio = measured / b->second;
            printf("%s %.1f us%s, floor %.1f us, ratio %.2f (target <= %g)%s\n",
                   q.label.c_str(), measured, less.c_str(), b->second, ratio,
                   q.target, ratio <= q.target ? "" : " MISSED");
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> medians_;
    std::map<std::string, double> paired_;
};

} // namespace kotod_bench
