// The settings' meaning: frame-rate choices, the glyph file chosen, the report.
#include "scr/saver_settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "app/options.h"
#include "glyphs/glyph_code_format.h"

namespace scr {

namespace {

// Holds the frame-rate list and the rules that need no Windows call: matching a delay to a choice,
// picking the glyph file and wording a conversion's result. A conversion feeds its left-out
// characters to LeftOutSummary batch by batch, and conversionReport then turns the totals into
// text. The order of this table matters, because a choice is known elsewhere by its index.
constexpr std::array kChoices{
    DelayChoice{std::chrono::microseconds{0}, "As smooth as the display allows"},
    DelayChoice{app::kScreensaverDelay, "About 33 frames a second"},
    DelayChoice{std::chrono::microseconds{50'000}, "20 frames a second"},
    DelayChoice{std::chrono::microseconds{100'000}, "10 frames a second"},
    DelayChoice{std::chrono::microseconds{200'000}, "5 frames a second, least power"},
};
// Ties the index in the header to this table: inserting or moving a row ahead of the default stops
// the build instead of quietly changing the default rate.
static_assert(kChoices[kDefaultDelayChoice].delay == app::kScreensaverDelay);

// Pads to at least four hex digits and lets longer values grow: 0xE9 gives "U+00E9", 0x1F600 gives
// "U+1F600". Even eight digits fit the buffer.
std::string codePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

} // namespace

std::span<const DelayChoice> delayChoices() {
    return kChoices;
}

// The strict comparison keeps the earlier, faster choice on a tie: 150,000 lies 50,000 from both
// 100,000 and 200,000 and gets 100,000. Delays beyond the last choice get the last.
std::size_t nearestDelayChoice(std::chrono::microseconds delay) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kChoices.size(); ++i)
        if (std::llabs((kChoices[i].delay - delay).count()) <
            std::llabs((kChoices[best].delay - delay).count()))
            best = i;
    return best;
}

std::filesystem::path
saverGlyphFile(const std::optional<std::filesystem::path>& userFolder,
               const std::filesystem::path& programFolder,
               const std::function<bool(const std::filesystem::path&)>& exists) {
    if (userFolder) {
        std::filesystem::path own = *userFolder / glyphs::kGlyphCodeFileName;
        if (exists(own)) return own;
    }
    // The sample's path is returned without asking `exists`, so a caller can receive a path with
    // no file behind it.
    return programFolder / glyphs::kGlyphCodeFileName;
}

void LeftOutSummary::add(const std::vector<text::LeftOut>& leftOut) {
    for (const text::LeftOut& c : leftOut) {
        // Past kNamed entries the list stops growing while both totals go on, so 60 runs leave 50
        // named and 10 for the report's last line.
        if (named_.size() < kNamed) named_.push_back(c);
        ++reports_;
        characters_ += c.count;
    }
}

std::string conversionReport(const std::string& textName, const text::FileConversion& converted,
                             const LeftOutSummary& leftOut) {
    std::string report;
    if (converted.written) {
        report = "Showing " + std::to_string(converted.characters) + " character" +
                 (converted.characters == 1 ? "" : "s") + " of " + textName + ".";
    } else {
        report = "Not taken: " + converted.failure + ". The characters shown stay as they were.";
    }
    // Left-out characters are listed whether or not the text was taken.
    if (leftOut.reports() == 0) return report;
    report += "\n" + std::to_string(leftOut.characters()) + " character" +
              (leftOut.characters() == 1 ? "" : "s") + " left out, having no GB2312 or GBK code:";
    for (const text::LeftOut& c : leftOut.named()) {
        report += "\nline " + std::to_string(c.line) + ", column " + std::to_string(c.column) +
                  ": " + codePoint(c.character);
        // The count includes the character just named, so a run of 3 reads "and 2 more after it".
        if (c.count > 1) report += ", and " + std::to_string(c.count - 1) + " more after it";
    }
    // Each named entry also raised the report count, so this subtraction cannot go below zero.
    if (leftOut.reports() > leftOut.named().size())
        report += "\n... and " + std::to_string(leftOut.reports() - leftOut.named().size()) +
                  " more places.";
    return report;
}

} // namespace scr
