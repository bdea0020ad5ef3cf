// The command line as the screensaver daemon, its settings dialog and a user
// write it, and the order in which the glyph file is looked for.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace {

using app::Target;
using std::chrono::microseconds;

// One row holds a command line, the daemon's variable and the options expected from them. The
// variable is a field of its own, so a row can show where it counts (--root alone) and where it is
// ignored (no option, --saver, or a --window-id that wins).
struct OptionCase {
    const char* name;
    // The views point into string literals, which last for the whole run, so the table can hold
    // them without copies.
    std::vector<std::string_view> args;
    std::optional<std::string_view> screensaverWindow; // XSCREENSAVER_WINDOW
    Target target;
    // Zero in each row whose target is not GivenWindow.
    std::uint32_t windowId;
    // nullopt means no fixed delay, leaving the pace to the display. It differs from
    // microseconds(0), which DelayZero expects after an explicit 0.
    std::optional<microseconds> delay;
};

// GoogleTest finds this overload through the argument's type, so it must stay in the same
// namespace as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

// 30000 us is the screensaver settings file's default for the frame rate; its
// dialog leaves out an argument equal to it, so the program's own default in
// the screensaver modes must be that value.
const OptionCase kGoodCases[] = {
    {"NoneIsOurOwnWindowPacedByTheDisplay", {}, std::nullopt, Target::OwnWindow, 0, std::nullopt},
    {"NoneIgnoresTheDaemonsWindow", {}, "0x1200007", Target::OwnWindow, 0, std::nullopt},
    {"DelayWorksInOurOwnWindow",
     {"--delay", "16000"},
     std::nullopt,
     Target::OwnWindow,
     0,
     microseconds(16000)},
    {"RootWithoutTheVariableIsTheRootWindow",
     {"--root"},
     std::nullopt,
     Target::RootWindow,
     0,
     microseconds(30000)},
    {"RootSingleDash", {"-root"}, std::nullopt, Target::RootWindow, 0, microseconds(30000)},
    {"RootTakesTheDaemonsWindowInHex",
     {"--root"},
     "0x1200007",
     Target::GivenWindow,
     0x1200007,
     microseconds(30000)},
    {"RootTakesTheDaemonsWindowInUpperHex",
     {"-root"},
     "0X1A",
     Target::GivenWindow,
     0x1A,
     microseconds(30000)},
    {"RootTakesTheDaemonsWindowInDecimal",
     {"--root"},
     "18874375",
     Target::GivenWindow,
     18874375,
     microseconds(30000)},
    {"WindowIdHex",
     {"--window-id", "0x400001"},
     std::nullopt,
     Target::GivenWindow,
     0x400001,
     microseconds(30000)},
    {"WindowIdDecimalSingleDash",
     {"-window-id", "4194305"},
     std::nullopt,
     Target::GivenWindow,
     4194305,
     microseconds(30000)},
    // The preview pane: --root, a delay and its own small window.
    {"PreviewWindowIdWinsOverRoot",
     {"--root", "--delay", "20000", "--window-id", "0x400001"},
     "0x1200007",
     Target::GivenWindow,
     0x400001,
     microseconds(20000)},
    {"WindowIdWinsOverRootInEitherOrder",
     {"-window-id", "0x400001", "-root"},
     "0x1200007",
     Target::GivenWindow,
     0x400001,
     microseconds(30000)},
    {"WindowIdWinsOverABadVariable",
     {"--root", "--window-id", "0x400001"},
     "junk",
     Target::GivenWindow,
     0x400001,
     microseconds(30000)},
    {"DelayZero", {"-root", "-delay", "0"}, std::nullopt, Target::RootWindow, 0, microseconds(0)},
    {"DelayLongest",
     {"--root", "--delay", "10000000"},
     std::nullopt,
     Target::RootWindow,
     0,
     microseconds(10'000'000)},
    {"LastDelayWins",
     {"--delay", "5", "--delay", "7"},
     std::nullopt,
     Target::OwnWindow,
     0,
     microseconds(7)},
    // No daemon: the daemon's variable and its default pace do not make a
    // window of it.
    {"SaverEveryOutput", {"--saver"}, "0x1200007", Target::Saver, 0, microseconds(30000)},
    {"WallpaperSingleDash",
     {"-wallpaper"},
     std::nullopt,
     Target::Wallpaper,
     0,
     microseconds(30000)},
    {"SaverWithItsDelay",
     {"--saver", "--delay", "16000"},
     std::nullopt,
     Target::Saver,
     0,
     microseconds(16000)},
    {"SaverTwice", {"--saver", "-saver"}, std::nullopt, Target::Saver, 0, microseconds(30000)},
};

// Adds nothing to its base but the parameter type. A parameterised suite has one such type, so
// each table of a different row type needs its own fixture.
class GoodOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(GoodOptions, GiveTheirTargetAndPace) {
    const OptionCase& c = GetParam();
    // The variable is handed in as an argument, so the outcome doesn't depend on the environment
    // the tests run in.
    const app::ParsedOptions parsed = app::parseOptions(c.args, c.screensaverWindow);
    // Fatal, because after a parse error the comparisons below would only bury the message that
    // explains it.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.target, c.target);
    EXPECT_EQ(parsed.options.windowId, c.windowId);
    // Compares optionals: a missing delay equals only a missing delay, so a default pace slipping
    // into the plain window mode fails here.
    EXPECT_EQ(parsed.options.delay, c.delay);
    EXPECT_FALSE(parsed.options.help);
    EXPECT_FALSE(parsed.options.version);
}

// The row's name becomes the end of the test's name, as in
// Table/GoodOptions.GiveTheirTargetAndPace/DelayZero. GoogleTest wants these names unique within
// the table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, GoodOptions, testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Like OptionCase, but for --text. Target and window id are here to show that naming a text leaves
// the choice of window alone.
struct TextCase {
    const char* name;
    std::vector<std::string_view> args;
    // Set in a single row, WithRootUnderTheDaemon, where -root must still pick up the daemon's
    // window although -text follows it.
    std::optional<std::string_view> screensaverWindow;
    std::string_view textFile; // empty: the glyph file
    Target target;
    std::uint32_t windowId;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// The settings dialog quotes a path with spaces for the shell, which hands
// it over as one argument, spaces and all.
const TextCase kTextCases[] = {
    {"Absent", {}, std::nullopt, "", Target::OwnWindow, 0},
    {"Present", {"--text", "poem.txt"}, std::nullopt, "poem.txt", Target::OwnWindow, 0},
    {"SingleDash",
     {"-text", "/home/me/poem.txt"},
     std::nullopt,
     "/home/me/poem.txt",
     Target::OwnWindow,
     0},
    {"PathWithSpaces",
     {"--text", "/home/me/my poems/night.txt"},
     std::nullopt,
     "/home/me/my poems/night.txt",
     Target::OwnWindow,
     0},
    {"EmptyIsNoText", {"--text", ""}, std::nullopt, "", Target::OwnWindow, 0},
    {"LastOneCounts",
     {"--text", "a.txt", "--text", "b.txt"},
     std::nullopt,
     "b.txt",
     Target::OwnWindow,
     0},
    {"AnEmptyLastOneClearsIt",
     {"--text", "a.txt", "--text", ""},
     std::nullopt,
     "",
     Target::OwnWindow,
     0},
    {"WithRoot",
     {"--root", "--text", "/p/poem.txt"},
     std::nullopt,
     "/p/poem.txt",
     Target::RootWindow,
     0},
    {"WithRootUnderTheDaemon",
     {"-root", "-text", "/p/poem.txt"},
     "0x1200007",
     "/p/poem.txt",
     Target::GivenWindow,
     0x1200007},
    {"WithWindowId",
     {"--text", "/p/poem.txt", "--window-id", "0x400001"},
     std::nullopt,
     "/p/poem.txt",
     Target::GivenWindow,
     0x400001},
    // A file named like an option is still a file: --text takes the next argument.
    {"ValueThatLooksLikeAnOption",
     {"--text", "--root"},
     std::nullopt,
     "--root",
     Target::OwnWindow,
     0},
};

class TextOption : public testing::TestWithParam<TextCase> {};

// Checks the target along with the text, which matters most for ValueThatLooksLikeAnOption: a
// parser that stored "--root" as the file and then also obeyed it would pass the text check but
// end with RootWindow instead of OwnWindow.
TEST_P(TextOption, NamesTheTextAndKeepsTheTarget) {
    const TextCase& c = GetParam();
    const app::ParsedOptions parsed = app::parseOptions(c.args, c.screensaverWindow);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.textFile, c.textFile);
    EXPECT_EQ(parsed.options.target, c.target);
    EXPECT_EQ(parsed.options.windowId, c.windowId);
}

INSTANTIATE_TEST_SUITE_P(Table, TextOption, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line that must be refused, with the piece of it that the message has to quote.
struct BadCase {
    const char* name;
    std::vector<std::string_view> args;
    std::optional<std::string_view> screensaverWindow;
    // A rejected value stands here with its quotes, so '0' cannot be satisfied by a 0 inside a
    // longer value. Where the value is missing there is nothing to quote, and the option's name is
    // expected instead.
    std::string_view named; // what the one line must name
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Several rows sit just past a limit that kGoodCases accepts or the type sets: 10000001 is one
// above the longest delay of 10000000, and 0x100000000 is one above the largest 32-bit id,
// 0xFFFFFFFF. DelayOverflowing is too large even for 64 bits, so the conversion itself must notice
// it. The variable's rows all use the root option without --window-id, since only then does its
// value decide the window.
const BadCase kBadCases[] = {
    {"UnknownOption", {"--fullscreen"}, std::nullopt, "'--fullscreen'"},
    {"UnknownSingleDash", {"-x"}, std::nullopt, "'-x'"},
    {"BareWord", {"root"}, std::nullopt, "'root'"},
    {"LoneDash", {"-"}, std::nullopt, "'-'"},
    {"DoubleDashAlone", {"--"}, std::nullopt, "'--'"},
    {"DelayWithoutValue", {"--root", "--delay"}, std::nullopt, "--delay"},
    {"DelayNegative", {"--delay", "-1"}, std::nullopt, "'-1'"},
    {"DelayAboveTheLongest", {"--delay", "10000001"}, std::nullopt, "'10000001'"},
    {"DelayNotANumber", {"-delay", "fast"}, std::nullopt, "'fast'"},
    {"DelayWithUnit", {"--delay", "30000us"}, std::nullopt, "'30000us'"},
    {"DelayOverflowing",
     {"--delay", "99999999999999999999999"},
     std::nullopt,
     "'99999999999999999999999'"},
    {"WindowIdWithoutValue", {"--window-id"}, std::nullopt, "--window-id"},
    {"TextWithoutValue", {"--root", "--text"}, std::nullopt, "--text"},
    {"WindowIdZero", {"--window-id", "0"}, std::nullopt, "'0'"},
    {"WindowIdJunk", {"--window-id", "0xZZ"}, std::nullopt, "'0xZZ'"},
    {"WindowIdBareHexPrefix", {"--window-id", "0x"}, std::nullopt, "'0x'"},
    {"WindowIdBeyond32Bits", {"--window-id", "0x100000000"}, std::nullopt, "'0x100000000'"},
    {"WindowIdNegative", {"--window-id", "-5"}, std::nullopt, "'-5'"},
    {"VariableInvalid", {"--root"}, "window", "XSCREENSAVER_WINDOW: 'window'"},
    {"VariableEmpty", {"--root"}, "", "XSCREENSAVER_WINDOW: ''"},
    {"VariableHexWithJunk", {"-root"}, "0x12g", "XSCREENSAVER_WINDOW: '0x12g'"},
    {"SaverAndWallpaper", {"--saver", "--wallpaper"}, std::nullopt, "--saver and --wallpaper"},
    {"WallpaperAndRoot", {"--root", "--wallpaper"}, std::nullopt, "--wallpaper"},
    {"SaverAndWindowId", {"--saver", "--window-id", "0x400001"}, std::nullopt, "--window-id"},
};

class BadOptions : public testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, GiveOneLineNamingTheArgument) {
    const BadCase& c = GetParam();
    // Keeps its own copy of the message, because the parse result it comes from is a temporary
    // that ends with this statement.
    const std::string error = app::parseOptions(c.args, c.screensaverWindow).error;
    // The message must start with the program's name, not merely contain it.
    EXPECT_EQ(error.rfind("vastreme: ", 0), 0u) << error;
    // Looks for the named piece anywhere, which leaves the rest of the wording free to change.
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, BadOptions, testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What follows help or version would be an error by itself: --bogus is unknown, and a final
// --delay lacks its value. An empty error therefore shows that parsing stops at the first of these
// two options.
TEST(Options, HelpAndVersionWinOverWhatFollows) {
    for (std::string_view help : {"--help", "-help"}) {
        const auto parsed = app::parseOptions({"--root", help, "--bogus"}, std::nullopt);
        EXPECT_EQ(parsed.error, "");
        EXPECT_TRUE(parsed.options.help) << help;
    }
    for (std::string_view version : {"--version", "-version"}) {
        const auto parsed = app::parseOptions({version, "--delay"}, std::nullopt);
        EXPECT_EQ(parsed.error, "");
        EXPECT_TRUE(parsed.options.version) << version;
    }
}

// Holds the usage text to the parser by hand: a new option must be added to this list as well. The
// 30000 is the same default delay that kGoodCases expects, so changing it means changing both
// places and the help.
TEST(Options, HelpNamesEveryOption) {
    const std::string usage = app::usageText();
    for (const char* option : {"--text", "--saver", "--wallpaper", "--root", "--window-id",
                               "--delay", "--help", "--version", "XSCREENSAVER_WINDOW", "30000"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// One row gives the mode and the two environment values, and the full list of paths to try.
struct LookupCase {
    const char* name;
    Target target;
    // Unset (nullopt) and set but empty ("") are different inputs, and the table has a row for
    // each of them for xdgDataHome.
    std::optional<std::string> xdgDataHome, home;
    // Order is part of the expectation, as the first existing path is the one taken.
    std::vector<std::string> candidates;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// The user's folder comes from xdgDataHome if that is an absolute path, otherwise from home with
// .local/share added, otherwise it drops out. So "data" with "/home/me" gives
// /home/me/.local/share/vastreme, while an unset data home with home "." leaves the sample alone.
// The sample stays last in each mode but OwnWindow, whose bare file name is relative to the
// current folder.
const LookupCase kLookupCases[] = {
    {"OwnWindowReadsTheCurrentFolderOnly",
     Target::OwnWindow,
     "/data",
     "/home/me",
     {"UnicodeGB.txt"}},
    {"ScreensaverUserDataFirst",
     Target::RootWindow,
     "/data",
     "/home/me",
     {"/data/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"GivenWindowLooksInTheSamePlaces",
     Target::GivenWindow,
     "/data",
     "/home/me",
     {"/data/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"SaverLooksInTheSamePlaces",
     Target::Saver,
     "/data",
     "/home/me",
     {"/data/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"WallpaperLooksInTheSamePlaces",
     Target::Wallpaper,
     "/data",
     "/home/me",
     {"/data/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"UnsetDataHomeIsUnderHome",
     Target::RootWindow,
     std::nullopt,
     "/home/me",
     {"/home/me/.local/share/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"EmptyDataHomeIsUnderHome",
     Target::RootWindow,
     "",
     "/home/me",
     {"/home/me/.local/share/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"RelativeDataHomeIsIgnored",
     Target::RootWindow,
     "data",
     "/home/me",
     {"/home/me/.local/share/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}},
    {"NoHomeNoDataHomeOnlyTheSample",
     Target::RootWindow,
     std::nullopt,
     std::nullopt,
     {"/usr/share/vastreme/UnicodeGB.txt"}},
    {"RelativeHomeOnlyTheSample",
     Target::RootWindow,
     std::nullopt,
     ".",
     {"/usr/share/vastreme/UnicodeGB.txt"}},
};

class GlyphFileLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(GlyphFileLookup, TriesItsPlacesInOrder) {
    const LookupCase& c = GetParam();
    // As installed: the program in /usr/bin, the sample in /usr/share/vastreme.
    const app::LookupPlaces places{c.xdgDataHome, c.home, "/usr/bin", "../share/vastreme"};
    std::vector<std::string> got;
    // The sample's folder is given relative to the program's, so /usr/bin and ../share/vastreme
    // must come out as /usr/share/vastreme. The paths are compared as strings, and one still
    // holding the ".." would not match.
    for (const auto& path : app::glyphFileCandidates(c.target, places))
        got.push_back(path.string());
    EXPECT_EQ(got, c.candidates);
}

INSTANTIATE_TEST_SUITE_P(Table, GlyphFileLookup, testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shares its name with the fixture above without a clash, because the parameterised suite is
// registered as Table/GlyphFileLookup.
TEST(GlyphFileLookup, TakesTheFirstThatExistsElseNamesTheSample) {
    const std::vector<std::filesystem::path> candidates{"/data/vastreme/UnicodeGB.txt",
                                                        "/usr/share/vastreme/UnicodeGB.txt"};
    // Replaces the disk with a set of names: a path exists if its exact string is in the set, so
    // the test creates no files.
    const auto chooseAmong = [&](std::set<std::string> existing) {
        return app::chooseGlyphFile(
                   candidates,
                   [&](const std::filesystem::path& p) { return existing.count(p.string()) > 0; })
            .string();
    };
    // With both present the earlier candidate wins, so a user's own file hides the installed
    // sample.
    EXPECT_EQ(chooseAmong({"/data/vastreme/UnicodeGB.txt", "/usr/share/vastreme/UnicodeGB.txt"}),
              "/data/vastreme/UnicodeGB.txt");
    // With the first one missing the search must move on instead of reporting it.
    EXPECT_EQ(chooseAmong({"/usr/share/vastreme/UnicodeGB.txt"}),
              "/usr/share/vastreme/UnicodeGB.txt");
    // Neither: the error will name the sample, the file that should be there.
    EXPECT_EQ(chooseAmong({}), "/usr/share/vastreme/UnicodeGB.txt");
}

} // namespace
