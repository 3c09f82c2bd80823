#pragma once

// Time per call, measured call by call inside a benchmark's loop, and its
// median against one frame of a 60 Hz display: what a user sees is whether
// the answer comes before the next frame.

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace frame_bench {

inline constexpr double kFrameMs = 1000.0 / 60.0;

class CallTimes {
public:
    template <typename F>
    void time(F &&f) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        ms_.push_back(
            std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    double median() {
        if (ms_.empty()) {
            return 0;
        }
        auto mid = ms_.begin() + static_cast<long>(ms_.size() / 2);
        std::nth_element(ms_.begin(), mid, ms_.end());
        return *mid;
    }
    double worst() const {
        return ms_.empty() ? 0 : *std::max_element(ms_.begin(), ms_.end());
    }
    size_t count() const { return ms_.size(); }

    // One line: the median, the worst call and the frame, and whether the
    // median is within it.
    void report(const std::string &what) {
        double m = median();
        printf("%-44s median %7.3f ms  worst %7.3f ms  (%zu calls)  frame "
               "%.1f ms: %s\n",
               what.c_str(), m, worst(), count(), kFrameMs,
               m <= kFrameMs ? "within" : "OVER");
    }

private:
    std::vector<double> ms_;
};

} // namespace frame_bench
