// The command line and where the glyph file is read from, as plain functions
// of their inputs (arguments, environment, the program's folder): no SDL, no
// X, no file system, so every case can be checked in a table.
//
// With no option the program is the desktop window it always was. The rest
// follows the X screensaver's conventions for its display modes: `--root`,
// `--window-id ID`, `--delay USEC`, each also with a single dash. `--saver`
// and `--wallpaper` are the same wall with no daemon, on X11 or Wayland.
// `--text FILE` shows the characters of a UTF-8 text instead of the glyph
// file, in every mode.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Where the picture goes.
enum class Target {
    OwnWindow,   // our own top-level window: no option given
    RootWindow,  // the screen's root window: --root with no XSCREENSAVER_WINDOW
    GivenWindow, // another program's window: --window-id, or --root with XSCREENSAVER_WINDOW
    Saver,       // every output, over every window, until the user's input: --saver
    Wallpaper,   // every output, behind every window, taking no input: --wallpaper
};

// The screensaver's settings file lists this as the "Frame rate" default, and
// its dialog leaves out an argument equal to it, so it must be ours too.
inline constexpr std::chrono::microseconds kScreensaverDelay{30000};
// The longest --delay taken: ten seconds between frames is already a still.
inline constexpr std::chrono::microseconds kLongestDelay{10'000'000};

struct Options {
    Target target = Target::OwnWindow;
    std::uint32_t windowId = 0; // GivenWindow only: the X window's id
    // Least time between the starts of two paints; none: paced by the display.
    std::optional<std::chrono::microseconds> delay;
    // The UTF-8 text to show instead of the glyph file, as given; empty: the
    // glyph file. A settings dialog passes an empty value for a cleared field.
    std::string textFile;
    bool help = false;
    bool version = false;
};

// The outcome of reading the command line: options, or one line for
// standard error that names the bad argument (exit status 2).
struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line is good
};

// Reads the arguments after the program's name. `screensaverWindow` is the
// value of XSCREENSAVER_WINDOW, when set: the daemon's window for --root,
// in hexadecimal (0x...) or decimal.
ParsedOptions parseOptions(const std::vector<std::string_view>& args,
                           std::optional<std::string_view> screensaverWindow);

// An X window id written as the daemon writes it, 0x... or decimal; nullopt
// for anything else, 0 included (no window has it).
std::optional<std::uint32_t> parseWindowId(std::string_view text);

// A --delay value: whole microseconds from 0 to kLongestDelay; nullopt for
// anything else.
std::optional<std::chrono::microseconds> parseDelay(std::string_view text);

// What the glyph file lookup needs to know of the process.
struct LookupPlaces {
    std::optional<std::string> xdgDataHome;  // XDG_DATA_HOME, when set
    std::optional<std::string> home;         // HOME, when set
    std::filesystem::path programFolder;     // the executable's folder, links resolved
    std::filesystem::path sampleFromProgram; // the installed sample's folder, relative to it
};

// The glyph files to try, first match wins. Our own window reads
// "UnicodeGB.txt" of the current folder and nothing else. A screensaver mode
// runs in the daemon's folder, which is nobody's: it reads the user's own
// file from $XDG_DATA_HOME/vastreme (default ~/.local/share/vastreme, as
// vastreme-text writes it), else the installed sample.
std::vector<std::filesystem::path> glyphFileCandidates(Target target, const LookupPlaces& places);

// The first candidate that exists, else the last one, so that the error
// names the file the program fell back to.
std::filesystem::path
chooseGlyphFile(const std::vector<std::filesystem::path>& candidates,
                const std::function<bool(const std::filesystem::path&)>& exists);

// What --help prints.
std::string usageText();

} // namespace app
