// The display mode's settings file against the program: XScreenSaver's
// settings dialog passes `--delay N` only when N differs from the slider's
// stated default, so that default must be the program's own, and the slider's
// range must be one the program accepts.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/options.h"

namespace {

std::string settingsFile() {
    std::ifstream in(VASTREME_SOURCE_DIR "/saver/vastreme.xml");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The element that holds `needle`, from its '<' to its '>'; empty without one.
// (Plain search: GCC 12's <regex> trips its own uninitialised-use warning in
// the sanitizer builds.)
std::string elementWith(const std::string& xml, const std::string& needle) {
    const std::size_t at = xml.find(needle);
    if (at == std::string::npos) return {};
    const std::size_t open = xml.rfind('<', at);
    const std::size_t close = xml.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return {};
    return xml.substr(open, close - open + 1);
}

// The value of attribute `name` of `element`, when it is there and quoted.
std::optional<std::string> attribute(const std::string& element, const std::string& name) {
    const std::string key = name + "=\"";
    std::size_t at = element.find(key);
    // Only a whole attribute name: white space before it, not "_low-" of "_low-label".
    while (at != std::string::npos &&
           (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))))
        at = element.find(key, at + 1);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + key.size();
    const std::size_t to = element.find('"', from);
    if (to == std::string::npos) return std::nullopt;
    return element.substr(from, to - from);
}

// The value of attribute `name` in the slider element on --delay.
std::optional<long> sliderAttribute(const std::string& xml, const std::string& name) {
    const std::string slider = elementWith(xml, "arg=\"--delay %\"");
    if (slider.rfind("<number", 0) != 0) return std::nullopt;
    const std::optional<std::string> value = attribute(slider, name);
    if (!value || value->empty() || value->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(*value);
}

TEST(SaverSettingsFile, FrameRateDefaultIsTheProgramsDelay) {
    const std::string xml = settingsFile();
    ASSERT_FALSE(xml.empty()) << "cannot read saver/vastreme.xml";
    EXPECT_EQ(sliderAttribute(xml, "default"), app::kScreensaverDelay.count());
    const std::optional<long> low = sliderAttribute(xml, "low");
    const std::optional<long> high = sliderAttribute(xml, "high");
    ASSERT_TRUE(low && high);
    // Each end of the slider is a --delay the program takes.
    for (const long delay : {*low, *high}) {
        const app::ParsedOptions parsed =
            app::parseOptions({"--root", "--delay", std::to_string(delay)}, std::nullopt);
        EXPECT_EQ(parsed.error, "") << "--delay " << delay;
        EXPECT_EQ(parsed.options.delay, std::chrono::microseconds(delay));
    }
}

// The command the settings file gives is what the program takes as a mode.
TEST(SaverSettingsFile, CommandIsTheRootMode) {
    const std::string xml = settingsFile();
    const std::optional<std::string> command = attribute(elementWith(xml, "<command "), "arg");
    ASSERT_TRUE(command) << "no <command arg=...> in saver/vastreme.xml";
    const app::ParsedOptions parsed = app::parseOptions({*command}, std::nullopt);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.target, app::Target::RootWindow);
}

// The dialog's file field passes its path as --text takes it, and passes
// nothing for a cleared field (its default, none, is left out).
TEST(SaverSettingsFile, TextFileFieldIsTheTextOption) {
    const std::string xml = settingsFile();
    const std::string field = elementWith(xml, "id=\"text\"");
    ASSERT_EQ(field.rfind("<file", 0), 0u) << "no <file id=\"text\"> in saver/vastreme.xml";
    EXPECT_EQ(attribute(field, "arg"), "--text %");
    EXPECT_FALSE(attribute(field, "default")) << "a default would be passed as a file";
    const app::ParsedOptions parsed =
        app::parseOptions({"--root", "--text", "/home/me/my poems/night.txt"}, std::nullopt);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.textFile, "/home/me/my poems/night.txt");
}

} // namespace
