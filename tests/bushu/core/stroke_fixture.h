#pragma once

// Stroke fixtures: a text file per kanji under tests/bushu/core/strokes/,
// drawn by hand on a pad of 300 x 300. Lines starting with '#' are
// comments; every other line is one stroke, its points "x y" separated by
// commas, in the order the pen went.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bushu/core/recogniser.h"

namespace bushutest {

inline constexpr int kFixturePad = 300;

// The strokes of a fixture file; empty when it cannot be read.
inline std::vector<kuv::bushu::Stroke> read_strokes(const std::string &path) {
    std::vector<kuv::bushu::Stroke> strokes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        kuv::bushu::Stroke s;
        std::istringstream points(line);
        kuv::bushu::StrokePoint p;
        char comma;
        while (points >> p.x >> p.y) {
            s.push_back(p);
            points >> comma;
        }
        strokes.push_back(std::move(s));
    }
    return strokes;
}

} // namespace bushutest
