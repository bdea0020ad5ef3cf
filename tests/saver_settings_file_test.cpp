// The display mode's settings file against the program: XScreenSaver's
// settings dialog passes `--delay N` only when N differs from the slider's
// stated default, so that default must be the program's own, and the slider's
// range must be one the program accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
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

// The value of attribute `name` in the slider element on --delay.
std::optional<long> sliderAttribute(const std::string& xml, const std::string& name) {
    std::smatch element;
    if (!std::regex_search(xml, element, std::regex(R"(<number\b[^>]*arg="--delay %"[^>]*/>)")))
        return std::nullopt;
    std::smatch value;
    const std::string text = element.str();
    if (!std::regex_search(text, value, std::regex("\\b" + name + "=\"([0-9]+)\"")))
        return std::nullopt;
    return std::stol(value[1].str());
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
    std::smatch command;
    ASSERT_TRUE(std::regex_search(xml, command, std::regex(R"re(<command arg="([^"]*)"/>)re")));
    const app::ParsedOptions parsed = app::parseOptions({command[1].str()}, std::nullopt);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.target, app::Target::RootWindow);
}

} // namespace
