#pragma once

// Handwriting: the strokes drawn on the pad in, candidate characters out,
// best first. The pad knows only this interface; Zinnia with the Japanese
// model of tegaki-zinnia-japanese is the one recogniser behind it. No
// toolkit, so the recognition is tested on stroke fixtures without a display.

#include <stddef.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kuv::bushu {

struct StrokePoint {
    int x = 0, y = 0;
};
// Points in the order the pen went, on a square from (0, 0) to (size, size).
using Stroke = std::vector<StrokePoint>;

class Recogniser {
public:
    virtual ~Recogniser() = default;
    // At most max candidates for the strokes so far (drawing order), best
    // first: one character each, EUC-JP. Only characters that EUC-JP holds
    // (the answer to orbim is EUC-JP), never a glyph of the radical blocks.
    // No strokes, no candidates.
    virtual std::vector<std::string>
    recognise(const std::vector<Stroke> &strokes, int size,
              size_t max) const = 0;
};

// The model file; the build's default is tegaki-zinnia-japanese's.
extern const char *handwriting_model;
// The package that brings the model, for the pad's tooltip.
inline constexpr const char *kHandwritingPackage = "tegaki-zinnia-japanese";
// Zinnia's library, loaded with the first recogniser, and its package.
inline constexpr const char *kZinniaLibrary = "libzinnia.so.0";
inline constexpr const char *kZinniaPackage = "libzinnia0";

// Whether the model file is there to be read; a cheap check, for start-up.
bool handwriting_model_present();

// Zinnia over a model file, or null with *error saying why it did not open
// (the library or the model).
std::unique_ptr<Recogniser> open_zinnia_recogniser(const char *model,
                                                   std::string *error);

// A recogniser's answer as the pad may offer it: one character (UTF-8) as
// EUC-JP, or "" for a text of more or fewer characters, a control code, a
// character of the CJK radical blocks (U+2E80 to U+2FDF) or one EUC-JP
// cannot hold.
std::string offerable_candidate(std::string_view utf8);

} // namespace kuv::bushu
