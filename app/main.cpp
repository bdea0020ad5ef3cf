// Entry: the command line, the application object, its title, the main
// window and the loop. With no option the program is its own window; the
// options make it a display mode of the X screensaver (app/options.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/forms.h"
#include "app/frmMain.h"
#include "app/options.h"

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Where the screensaver modes look for the glyph file, from this process.
std::filesystem::path screensaverGlyphFile() {
    // Links resolved: the screensaver reaches the program through a link in
    // its own folder, and the sample lies beside the real one.
    const std::filesystem::path program = platform::programFile();
    const app::LookupPlaces places{environment("XDG_DATA_HOME"), environment("HOME"),
                                   program.parent_path(), VASTREME_SAMPLE_FROM_PROGRAM};
    return app::chooseGlyphFile(app::glyphFileCandidates(app::Target::RootWindow, places),
                                [](const std::filesystem::path& path) {
                                    std::error_code error;
                                    return std::filesystem::exists(path, error);
                                });
}

// The program on one surface: its own window, another program's, the whole
// screen, or (awaitOutput given) one Wayland output.
int runProgram(const app::Options& options, const platform::AwaitOutput* awaitOutput) {
    try {
        TApplication Application;
        if (awaitOutput)
            Application.CoverOutput(options.target == app::Target::Saver
                                        ? platform::OutputRole::saver
                                        : platform::OutputRole::wallpaper);
        else if (options.target == app::Target::Saver)
            Application.CoverScreen();
        else if (options.target != app::Target::OwnWindow)
            Application.DrawInto(options.target == app::Target::GivenWindow ? options.windowId : 0);
        Application.PaintDelay = options.delay;
        Application.Initialize();
        if (awaitOutput) {
            const std::optional<std::uint32_t> output = (*awaitOutput)();
            if (!output) return 0;
            Application.OnOutput(*output);
        }
        Application.Title = "3D Zindelor";
        // A text given takes the glyph file's place, in every mode.
        // The option's text is UTF-8 on every system.
        const std::filesystem::path text(std::u8string(
            reinterpret_cast<const char8_t*>(options.textFile.data()), options.textFile.size()));
        if (options.target == app::Target::OwnWindow || !text.empty()) {
            Application.CreateForm(Form1, [&](TForm1& form) { form.TextFile = text; });
        } else {
            const std::filesystem::path file = screensaverGlyphFile();
            Application.CreateForm(Form1, [&](TForm1& form) { form.GlyphFile = file; });
        }
        Application.Run();
    } catch (const platform::PlatformUnavailable& missing) {
        std::fprintf(stderr, "%s.\n", missing.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::commandLine(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    const char* screensaverWindow = std::getenv("XSCREENSAVER_WINDOW");
    const app::ParsedOptions parsed = app::parseOptions(
        args,
        screensaverWindow ? std::optional<std::string_view>(screensaverWindow) : std::nullopt);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 2;
    }
    const app::Options& options = parsed.options;
    if (options.help) {
        std::fputs(app::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vastreme %s\n", VASTREME_VERSION);
        return 0;
    }
    // The one place the display system is chosen. The whole-screen modes on
    // a Wayland desktop draw on each of its outputs through the compositor
    // (X11 there would cover only Xwayland's windows); elsewhere SDL's X11
    // (or Wayland) window, or Win32's, serves every mode.
    const bool wholeScreen =
        options.target == app::Target::Saver || options.target == app::Target::Wallpaper;
    if (wholeScreen && platform::waylandSession())
        return platform::onEveryOutput(
            options.target == app::Target::Saver ? platform::OutputRole::saver
                                                 : platform::OutputRole::wallpaper,
            [&](const platform::AwaitOutput& output) { return runProgram(options, &output); });
    return runProgram(options, nullptr);
}
