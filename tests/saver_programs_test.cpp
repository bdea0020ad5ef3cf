// The `programs:` list of ~/.xscreensaver: which bytes adding and removing
// 3D Vastreme's entry give for each state the file can be in, read as the
// daemon reads it (continued lines, comments, the last resource winning).
// The layouts are those xscreensaver-settings writes (tab-aligned, one entry
// a line, an empty line ending the value) and those of the system list.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "saver/programs_list.h"

namespace {

using saver::Listed;

const std::string kLine(saver::kModeLine);
const std::string kKey = "programs:\t\t\t\t\t\t\t\t      \\\n";

// As xscreensaver-settings writes it: other settings, then the list.
const std::string kSettingsHead = "# XScreenSaver Preferences File\n"
                                  "mode:\t\tone\n"
                                  "selected:\t1\n"
                                  "\n";
const std::string kSettingsList = kKey + "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                                         "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
                                         "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\\\n";
const std::string kSettingsTail = "\npointerHysteresis:\t10\n";

// As the system list is laid out: the last entry ends in `\n` and no backslash.
const std::string kSystemStyle = "programs:\t\\\n"
                                 "\t\tmaze --root\t\\n\\\n"
                                 "  GL: \tsuperquadrics --root\t\\n\n"
                                 "lock: False\n";

// A case's words as a test name: letters and digits, the rest underscores.
std::string testName(std::string_view words) {
    std::string name;
    for (char c : words)
        name +=
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return name;
}

struct AddCase {
    const char* name;
    std::optional<std::string> before; // absent: no file
    Listed listed;
    std::optional<std::string> after; // absent: unchanged
};

const AddCase kAddCases[] = {
    {"no file: a minimal one", std::nullopt, Listed::no,
     "# XScreenSaver preferences, begun by vastreme-screensaver. The daemon adds\n"
     "# the system's display modes to this list; xscreensaver-settings edits it.\n\n" +
         kKey + kLine + "\n"},
    {"empty file", "", Listed::no, kKey + kLine + "\n"},
    {"settings without a list: appended", "mode: one\nselected: 0\n", Listed::no,
     "mode: one\nselected: 0\n" + kKey + kLine + "\n"},
    {"no newline at the end", "lock: False", Listed::no, "lock: False\n" + kKey + kLine + "\n"},
    {"other modes listed: after the last, before the empty line",
     kSettingsHead + kSettingsList + kSettingsTail, Listed::no,
     kSettingsHead + kSettingsList + kLine + kSettingsTail},
    {"system layout: the last line is continued onto the entry", kSystemStyle, Listed::no,
     "programs:\t\\\n"
     "\t\tmaze --root\t\\n\\\n"
     "  GL: \tsuperquadrics --root\t\\n\\\n" +
         kLine + "\nlock: False\n"},
    {"value on the key's line, no newline escape", "programs: maze -root\nlock: False\n",
     Listed::no, "programs: maze -root\\n\\\n" + kLine + "\nlock: False\n"},
    {"empty value", "programs:\n", Listed::no, "programs:\\\n" + kLine + "\n"},
    {"value continued past the end of the file", "programs:\t\\\n\t\tmaze --root\t\\n\\\n",
     Listed::no, "programs:\t\\\n\t\tmaze --root\t\\n\\\n" + kLine + "\n"},
    {"last line without a newline", "programs: \\\n  maze --root", Listed::no,
     "programs: \\\n  maze --root\\n\\\n" + kLine + "\n"},
    {"already listed", kSettingsHead + kKey + kLine + "\n", Listed::enabled, std::nullopt},
    {"listed by path, with other options",
     "programs: \\\n  \"Wall\" /usr/libexec/xscreensaver/vastreme --root --delay 50000 \\n\\\n\n",
     Listed::enabled, std::nullopt},
    {"listed after an environment assignment",
     "programs: \\\n  SDL_VIDEODRIVER=x11 vastreme --root \\n\\\n\n", Listed::enabled,
     std::nullopt},
    {"listed but disabled: left as the user set it",
     kKey + "-  GL:   \"3D Vastreme\"   vastreme --root   \\n\\\n\n", Listed::disabled,
     std::nullopt},
    {"names that only contain the program's are other programs",
     "programs: \\\n  vastreme-text \\n\\\n  xterm -e vastreme \\n\\\n  \"vastreme\" myvastreme "
     "\\n\\\n\n",
     Listed::no,
     "programs: \\\n  vastreme-text \\n\\\n  xterm -e vastreme \\n\\\n  \"vastreme\" myvastreme "
     "\\n\\\n" +
         kLine + "\n"},
    // Its continued last line would swallow the new key: an empty line ends it.
    {"a commented-out list is no list", "# programs: \\\n#  GL: vastreme --root \\n\\\n",
     Listed::no, "# programs: \\\n#  GL: vastreme --root \\n\\\n\n" + kKey + kLine + "\n"},
    // The daemon takes the key `programs` only, not the resource syntax of the
    // system file; such a line is ignored there and here.
    {"the system file's `*programs:` is not the user's list",
     "*programs: \\\n  GL: vastreme --root \\n\n", Listed::no,
     "*programs: \\\n  GL: vastreme --root \\n\n" + kKey + kLine + "\n"},
    {"the last of two lists is the one used",
     "programs: \\\n  vastreme --root \\n\\\n\nprograms: \\\n  maze --root \\n\\\n\n", Listed::no,
     "programs: \\\n  vastreme --root \\n\\\n\nprograms: \\\n  maze --root \\n\\\n" + kLine + "\n"},
};

class AddMode : public testing::TestWithParam<AddCase> {};

TEST_P(AddMode, GivesTheseBytes) {
    const AddCase& c = GetParam();
    const saver::Edit edit =
        saver::addMode(c.before ? std::optional<std::string_view>(*c.before) : std::nullopt);
    EXPECT_EQ(edit.before, c.listed);
    EXPECT_EQ(edit.text, c.after);
    if (!edit.text) return;
    // What was added is found again, and adding twice changes nothing.
    const saver::Edit again = saver::addMode(*edit.text);
    EXPECT_EQ(again.before, Listed::enabled);
    EXPECT_FALSE(again.text);
    // Removing it leaves no entry behind.
    const saver::Edit removed = saver::removeMode(*edit.text);
    EXPECT_EQ(removed.before, Listed::enabled);
    ASSERT_TRUE(removed.text);
    EXPECT_EQ(saver::addMode(*removed.text).before, Listed::no);
}

// In the layout the settings dialog writes, a whole line is added, so taking
// it out gives back the file the user had, byte for byte.
TEST(ProgramsList, RemovingWhatWasAddedRestoresTheSettingsFile) {
    const std::string file = kSettingsHead + kSettingsList + kSettingsTail;
    const saver::Edit added = saver::addMode(file);
    ASSERT_TRUE(added.text);
    EXPECT_EQ(saver::removeMode(*added.text).text, file);
}

INSTANTIATE_TEST_SUITE_P(States, AddMode, testing::ValuesIn(kAddCases),
                         [](const testing::TestParamInfo<AddCase>& info) {
                             return testName(info.param.name);
                         });

struct RemoveCase {
    const char* name;
    std::optional<std::string> before;
    Listed listed;
    std::optional<std::string> after;
};

const RemoveCase kRemoveCases[] = {
    {"no file", std::nullopt, Listed::no, std::nullopt},
    {"not listed", kSettingsHead + kSettingsList + kSettingsTail, Listed::no, std::nullopt},
    {"between other modes: its line goes",
     kSettingsHead + kKey + "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" + kLine +
         "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\\\n" + kSettingsTail,
     Listed::enabled,
     kSettingsHead + kKey + "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" +
         "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\\\n" + kSettingsTail},
    {"disabled, and listed twice: both go",
     kKey + "-  GL:   \"3D Vastreme\"   vastreme --root   \\n\\\n" +
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" + kLine + "\n",
     Listed::disabled, kKey + "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" + "\n"},
    {"last, without a newline escape",
     "programs: \\\n  maze --root \\n\\\n  vastreme --root\nlock: False\n", Listed::enabled,
     "programs: \\\n  maze --root \\n\\\n\nlock: False\n"},
    {"on the key's line: the key stays", "programs: vastreme --root \\n\\\n  maze --root \\n\\\n\n",
     Listed::enabled, "programs:   maze --root \\n\\\n\n"},
};

class RemoveMode : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveMode, GivesTheseBytes) {
    const RemoveCase& c = GetParam();
    const saver::Edit edit =
        saver::removeMode(c.before ? std::optional<std::string_view>(*c.before) : std::nullopt);
    EXPECT_EQ(edit.before, c.listed);
    EXPECT_EQ(edit.text, c.after);
    if (edit.text) {
        EXPECT_EQ(saver::addMode(*edit.text).before, Listed::no);
    }
}

INSTANTIATE_TEST_SUITE_P(States, RemoveMode, testing::ValuesIn(kRemoveCases),
                         [](const testing::TestParamInfo<RemoveCase>& info) {
                             return testName(info.param.name);
                         });

// A `\` before CR LF continues no line for the daemon: such a file is refused.
TEST(ProgramsList, CrLfLineEndsAreFound) {
    EXPECT_TRUE(saver::hasCrLf("programs: \\\r\n  maze --root \\n\\\r\n\r\n"));
    EXPECT_FALSE(saver::hasCrLf(kSettingsHead + kSettingsList + kSettingsTail));
    EXPECT_FALSE(saver::hasCrLf("a\rb\n"));
}

} // namespace
