// What the screensaver's settings mean, apart from where they are kept and
// the dialog that shows them: the frame rates offered, which glyph file the
// screensaver shows, and the converter's report in plain words.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/code_file.h"

namespace scr {

// One choice of the dialog's "Frame rate" list.
struct DelayChoice {
    std::chrono::microseconds delay; // least time between two frames; 0: the display's pace
    const char* label;
};

// The choices, fastest first; the default is the X screensaver mode's.
std::span<const DelayChoice> delayChoices();
inline constexpr std::size_t kDefaultDelayChoice = 1;

// The choice closest to a stored delay (any value --delay accepted).
std::size_t nearestDelayChoice(std::chrono::microseconds delay);

// The glyph file the screensaver shows: the user's own, made from a chosen
// text, when it exists; else the sample beside the screensaver. Never the
// current folder: Windows starts a screensaver in the system folder.
std::filesystem::path
saverGlyphFile(const std::optional<std::filesystem::path>& userFolder,
               const std::filesystem::path& programFolder,
               const std::function<bool(const std::filesystem::path&)>& exists);

// The characters left out of a conversion, as much as a report names: the
// first few one by one and how many in all, so that a text of nothing but
// emoji costs no more memory than one of a few.
class LeftOutSummary {
public:
    static constexpr std::size_t kNamed = 50;
    void add(const std::vector<text::LeftOut>& leftOut);
    const std::vector<text::LeftOut>& named() const { return named_; }
    std::size_t reports() const { return reports_; }       // runs of one character, each a report
    std::size_t characters() const { return characters_; } // characters, runs counted whole

private:
    std::vector<text::LeftOut> named_;
    std::size_t reports_ = 0;
    std::size_t characters_ = 0;
};

// The dialog's report of a conversion, in lines separated by "\n": how many
// characters are shown now, or why the text was not taken, and the
// characters left out, by line and column.
std::string conversionReport(const std::string& textName, const text::FileConversion& converted,
                             const LeftOutSummary& leftOut);

} // namespace scr
