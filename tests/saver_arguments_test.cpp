// The Windows screensaver's command line in every spelling Windows uses, the
// settings' frame rates, which glyph file it shows, and the converter's
// report as the settings dialog words it. Built into both test binaries.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scr/saver_arguments.h"
#include "scr/saver_settings.h"

namespace {

using scr::Mode;
using std::chrono::microseconds;

// One accepted command line with everything the parser must make of it. An absent text or delay
// means the option was not given, which differs from a delay of 0, a value the parser must report
// as such.
struct SaverCase {
    std::vector<std::string_view> args;
    Mode mode;
    // 0 stands for no window named. It cannot be confused with a real preview window, since `/p 0`
    // is among the refused lines below. The largest number accepted, 4294967295, fills all 32
    // bits.
    std::uint32_t window;
    std::optional<std::string> text;
    std::optional<microseconds> delay;
};

TEST(SaverArguments, TakesEverySpellingWindowsUses) {
    const SaverCase cases[] = {
        {{}, Mode::Settings, 0, {}, {}},
        {{"/s"}, Mode::FullScreen, 0, {}, {}},
        {{"-s"}, Mode::FullScreen, 0, {}, {}},
        {{"/S"}, Mode::FullScreen, 0, {}, {}},
        {{"-S"}, Mode::FullScreen, 0, {}, {}},
        {{"/p", "1234"}, Mode::Preview, 1234, {}, {}},
        {{"/p:1234"}, Mode::Preview, 1234, {}, {}},
        {{"/P", "4294967295"}, Mode::Preview, 4294967295u, {}, {}},
        {{"-p", "66086"}, Mode::Preview, 66086, {}, {}},
        {{"/c"}, Mode::Settings, 0, {}, {}},
        {{"/C"}, Mode::Settings, 0, {}, {}},
        {{"/c:1234"}, Mode::Settings, 1234, {}, {}},
        {{"/c", "1234"}, Mode::Settings, 1234, {}, {}},
        {{"/c", "--text", "C:\\Users\\me\\诗.txt"}, Mode::Settings, 0, "C:\\Users\\me\\诗.txt", {}},
        {{"/c:99", "--delay", "0", "--text", "a b.txt"}, Mode::Settings, 99, "a b.txt",
         microseconds{0}},
        {{"/c", "--delay", "10000000"}, Mode::Settings, 0, {}, microseconds{10'000'000}},
        {{"--help"}, Mode::Help, 0, {}, {}},
        {{"--version"}, Mode::Version, 0, {}, {}},
    };
    for (const SaverCase& c : cases) {
        std::string line;
        for (std::string_view a : c.args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const scr::ParsedSaverArguments parsed = scr::parseSaverArguments(c.args);
        // Stops at the first refused line, as the fields compared below mean nothing once there is
        // an error.
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.arguments.mode, c.mode);
        EXPECT_EQ(parsed.arguments.window, c.window);
        EXPECT_EQ(parsed.arguments.text, c.text);
        EXPECT_EQ(parsed.arguments.delay, c.delay);
    }
}

// Each message must quote the offending word or say what is missing. Some cases sit just past what
// the test above accepts: a delay of 10000001 is refused where 10000000 is taken.
TEST(SaverArguments, RefusesBadOnesNamingThem) {
    const struct {
        std::vector<std::string_view> args;
        const char* named; // what the message must quote or say
    } cases[] = {
        {{"/p"}, "needs the number of the window"},
        {{"/p", "0"}, "'0'"},
        {{"/p:"}, "''"},
        {{"/p", "12ab"}, "'12ab'"},
        {{"/p", "-5"}, "'-5'"},
        {{"/p", "99999999999"}, "'99999999999'"},
        {{"/x"}, "'/x'"},
        {{"/"}, "'/'"},
        {{"s"}, "'s'"},
        {{"/sx"}, "'/sx'"},
        {{"/s:12"}, "'12'"},
        {{"/s", "now"}, "'now'"},
        {{"/p", "12", "13"}, "'13'"},
        {{"/c:abc"}, "'abc'"},
        {{"/c", "--text"}, "--text needs a file"},
        {{"/c", "--text", ""}, "--text needs a file"},
        {{"/c", "--delay", "-1"}, "'-1'"},
        {{"/c", "--delay", "10000001"}, "'10000001'"},
        {{"/c", "--frames", "3"}, "'--frames'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const scr::ParsedSaverArguments parsed = scr::parseSaverArguments(c.args);
        // Searches for a part of the message, so the wording around it may change. A line wrongly
        // accepted fails too, because an empty error contains none of these words.
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
    }
}

TEST(SaverSettings, StoredDelaysShowAsTheNearestChoice) {
    const auto choices = scr::delayChoices();
    EXPECT_EQ(choices[scr::kDefaultDelayChoice].delay, microseconds{30000});
    std::set<microseconds::rep> distinct;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // A choice that was stored must come back as itself when the settings are opened again, so
        // no two choices may share a delay.
        EXPECT_EQ(scr::nearestDelayChoice(choices[i].delay), i);
        if (i > 0) {
            EXPECT_GT(choices[i].delay, choices[i - 1].delay) << "fastest first";
        }
        distinct.insert(choices[i].delay.count());
    }
    EXPECT_EQ(distinct.size(), choices.size());
    // Delays between or outside the choices still get one: 5000 goes to the shortest, 35000 is
    // only 5000 away from the default 30000, and the longest delay the command line takes goes to
    // the last.
    EXPECT_EQ(scr::nearestDelayChoice(microseconds{5000}), 0u);
    EXPECT_EQ(scr::nearestDelayChoice(microseconds{35000}), scr::kDefaultDelayChoice);
    EXPECT_EQ(scr::nearestDelayChoice(microseconds{10'000'000}), choices.size() - 1);
}

TEST(SaverSettings, ShowsTheUsersFileElseTheSampleNeverTheCurrentFolder) {
    const std::filesystem::path user = "/users/me/vastreme";
    const std::filesystem::path program = "/programs/vastreme";
    // Stands in for the disk: only the listed paths exist. The inner lambda keeps its own copy of
    // the set, because the parameter is gone by the time the lambda is called.
    const auto existing = [](std::set<std::filesystem::path> files) {
        return [files](const std::filesystem::path& p) { return files.count(p) > 0; };
    };
    EXPECT_EQ(scr::saverGlyphFile(user, program, existing({user / "UnicodeGB.txt"})),
              user / "UnicodeGB.txt");
    // The program's file is the answer even though nothing exists here, so the fallback is given
    // without being found first.
    EXPECT_EQ(scr::saverGlyphFile(user, program, existing({})), program / "UnicodeGB.txt");
    // With no user folder, a bare file name that exists must not be picked up, as it would depend
    // on the current folder.
    EXPECT_EQ(scr::saverGlyphFile(std::nullopt, program, existing({"UnicodeGB.txt"})),
              program / "UnicodeGB.txt");
}

TEST(SaverSettings, ReportSaysWhatIsShownAndWhereCharactersWereLeftOut) {
    text::FileConversion written;
    written.written = true;
    written.characters = 12;
    scr::LeftOutSummary leftOut;
    // Each entry gives line, column, character and how many in a row: 1 and 3 make the 4 of the
    // report, and the run of 3 tabs is worded as the first and 2 more.
    leftOut.add({{3, 5, U'\U0001F600', 1}, {4, 1, U'\t', 3}});
    const std::string report = scr::conversionReport("poem.txt", written, leftOut);
    EXPECT_EQ(report, "Showing 12 characters of poem.txt.\n"
                      "4 characters left out, having no GB2312 or GBK code:\n"
                      "line 3, column 5: U+1F600\n"
                      "line 4, column 1: U+0009, and 2 more after it");

    text::FileConversion refused;
    refused.failure = "poem.txt:2:7: invalid UTF-8 at byte offset 19; nothing written";
    EXPECT_EQ(scr::conversionReport("poem.txt", refused, {}),
              "Not taken: poem.txt:2:7: invalid UTF-8 at byte offset 19; nothing written. "
              "The characters shown stay as they were.");
}

TEST(SaverSettings, ReportOfManyLeftOutNamesTheFirstFewAndCountsTheRest) {
    scr::LeftOutSummary leftOut;
    std::vector<text::LeftOut> many;
    for (std::size_t column = 1; column <= 100'000; ++column)
        many.push_back({1, column * 2, U'\U0001F600', 1});
    // Added twice to show that the summary accumulates over calls: 2 x 100000 places of one
    // character each make 200000.
    leftOut.add(many);
    leftOut.add(many);
    EXPECT_EQ(leftOut.named().size(), scr::LeftOutSummary::kNamed);
    EXPECT_EQ(leftOut.characters(), 200'000u);
    text::FileConversion written;
    written.written = true;
    written.characters = 1;
    const std::string report = scr::conversionReport("emoji.txt", written, leftOut);
    EXPECT_NE(report.find("Showing 1 character of emoji.txt."), std::string::npos);
    EXPECT_NE(report.find("200000 characters left out"), std::string::npos);
    // Of 200000 places 50 are named, which leaves 199950.
    EXPECT_NE(report.find("... and 199950 more places."), std::string::npos);
    // The length must depend on the places named, not on how many were left out.
    EXPECT_LT(report.size(), 4000u);
}

} // namespace
