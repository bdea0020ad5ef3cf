// The command line of vastreme.scr, the Windows screensaver, as a plain
// function of its arguments. Windows starts a screensaver with /s (run),
// /p HWND (the preview inside the settings' little monitor) or /c[:HWND]
// (its settings, modal to that window), in several spellings: a slash or a
// dash, either case, and the window (in decimal, as Windows writes it; 0x...
// is taken too) after a space or a colon. No argument means the settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scr {

enum class Mode {
    Settings,   // /c: the settings dialog
    FullScreen, // /s: cover every monitor until the user's input
    Preview,    // /p HWND: draw inside the given window
    Help,       // --help
    Version,    // --version
};

struct SaverArguments {
    Mode mode = Mode::Settings;
    // Preview: the window to draw in. Settings: the dialog's owner; 0 for none.
    std::uint32_t window = 0;
    // Settings only: what the dialog would store, given on the command line
    // instead, so that the dialog's work can be done without a dialog.
    std::optional<std::string> text; // --text FILE: the text to show (UTF-8 path)
    std::optional<std::chrono::microseconds> delay; // --delay USEC: least time between frames
};

// Arguments, or one line naming the bad one.
struct ParsedSaverArguments {
    SaverArguments arguments;
    std::string error; // empty when the command line is good
};

ParsedSaverArguments parseSaverArguments(const std::vector<std::string_view>& args);

// What --help prints.
std::string saverUsage();

} // namespace scr
