// The command line and the glyph file's place: plain arithmetic on strings
// and paths, tested in a table.
#include "app/options.h"

#include <charconv>

#include "glyphs/glyph_code_format.h"

namespace app {

namespace {

// "--root" and "-root" are one option; the daemon uses both spellings.
std::optional<std::string_view> optionName(std::string_view arg) {
    // The length tests keep a bare "--" or "-" from counting as an option with an empty name: "--"
    // fails here on its size and below on its second character, so it ends as an unexpected
    // argument. "---root" yields "-root", which parseOptions refuses as unknown.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") return arg.substr(2);
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') return arg.substr(1);
    return std::nullopt;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// A whole number in the given base and nothing else; nullopt on overflow.
std::optional<std::uint64_t> wholeNumber(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // from_chars skips no blanks and takes no plus sign or 0x prefix, so callers strip the prefix
    // first. It stops at the first character that is not a digit, which is why the end is compared
    // too: "12ab" parses as 12 but leaves two characters over and is refused.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> parseWindowId(std::string_view text) {
    std::optional<std::uint64_t> value;
    // A lone "0x" is too short for this branch and is refused as decimal, since parsing stops at
    // the x. Hexadecimal digits without the prefix, such as "1a", are refused the same way.
    if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X"))
        value = wholeNumber(text.substr(2), 16);
    else
        value = wholeNumber(text, 10);
    // The range is checked on the 64-bit value, before narrowing: 0x100000000 would otherwise be
    // cut down to 0.
    if (!value || *value == 0 || *value > 0xFFFFFFFFu) return std::nullopt; // X ids are 32 bits
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::chrono::microseconds> parseDelay(std::string_view text) {
    const auto usec = wholeNumber(text, 10);
    // The bound is inclusive: 10000000 passes and 10000001 does not. It also keeps the value well
    // inside the signed count that microseconds holds.
    if (!usec || *usec > std::uint64_t(kLongestDelay.count())) return std::nullopt;
    return std::chrono::microseconds(*usec);
}

// Works in two passes: the loop checks each argument and records what was asked, then the code
// after it settles the target, so the order of --root, --window-id and the whole-screen options
// does not change the result. The first bad argument ends the reading.
ParsedOptions parseOptions(const std::vector<std::string_view>& args,
                           std::optional<std::string_view> screensaverWindow) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    // Returns a copy of the result with the options read so far still in it, so a caller has to
    // look at the error before using them.
    const auto bad = [&](std::string line) {
        parsed.error = "vastreme: " + std::move(line);
        return parsed;
    };
    bool root = false;
    std::optional<std::uint32_t> windowId;
    std::optional<std::string_view> wholeScreen; // --saver or --wallpaper, as written
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto name = optionName(arg);
        if (!name)
            return bad("unexpected argument " + quoted(arg) +
                       " (vastreme --help lists the options)");
        // Returns at once, so a mistake before --help is still reported while anything after it
        // goes unread.
        if (*name == "help") {
            o.help = true;
            return parsed;
        }
        if (*name == "version") {
            o.version = true;
            return parsed;
        }
        if (*name == "root") {
            root = true;
            continue;
        }
        if (*name == "saver" || *name == "wallpaper") {
            // Names are compared without their dashes, so "-saver --saver" is a harmless repeat,
            // while --saver with --wallpaper is refused.
            if (wholeScreen && optionName(*wholeScreen) != name)
                return bad(std::string(*wholeScreen) + " and " + std::string(arg) +
                           " cannot be used together");
            wholeScreen = arg;
            o.target = *name == "saver" ? Target::Saver : Target::Wallpaper;
            continue;
        }
        // Tested before a value is fetched, so an unknown option at the end of the line is called
        // unknown and not short of a value.
        if (*name != "window-id" && *name != "delay" && *name != "text")
            return bad("unknown option " + quoted(arg) + " (vastreme --help lists the options)");
        if (i + 1 >= args.size()) return bad(std::string(arg) + " needs a value");
        // The next argument is taken whatever it looks like: "--text --root" reads a file named
        // "--root" and does not set root.
        const std::string_view value = args[++i];
        if (*name == "text") {
            o.textFile = value; // the last one counts; empty is no text
        } else if (*name == "window-id") {
            windowId = parseWindowId(value);
            if (!windowId)
                return bad(std::string(arg) + ": " + quoted(value) + " is not a window id");
        } else {
            o.delay = parseDelay(value);
            if (!o.delay)
                return bad(std::string(arg) + ": " + quoted(value) +
                           " is not a whole number of microseconds from 0 to " +
                           std::to_string(kLongestDelay.count()));
        }
    }
    // Has to wait for the end of the loop, as the conflicting option may come on either side. With
    // both --root and --window-id present, the message names --window-id.
    if (wholeScreen && (root || windowId))
        return bad(std::string(*wholeScreen) + " draws on every output itself: it takes no " +
                   (windowId ? "--window-id" : "--root"));
    if (wholeScreen) {
        // The daemon's variable is for --root alone.
    } else if (windowId) {
        // The preview pane passes both; the window named outright wins.
        o.target = Target::GivenWindow;
        o.windowId = *windowId;
    } else if (root && screensaverWindow) {
        // The variable is parsed only when --root needs it, so a malformed value does not disturb
        // other modes. Set but empty, it is an error here and does not mean the root window.
        const auto id = parseWindowId(*screensaverWindow);
        if (!id)
            return bad("XSCREENSAVER_WINDOW: " + quoted(*screensaverWindow) +
                       " is not a window id");
        o.target = Target::GivenWindow;
        o.windowId = *id;
    } else if (root) {
        // windowId stays 0, the value NativeWindow::drawInto takes as the root window.
        o.target = Target::RootWindow;
    }
    // An explicit "--delay 0" is a value and is kept; only an absent delay gets the default.
    if (o.target != Target::OwnWindow && !o.delay) o.delay = kScreensaverDelay;
    return parsed;
}

std::vector<std::filesystem::path> glyphFileCandidates(Target target, const LookupPlaces& places) {
    if (target == Target::OwnWindow) return {glyphs::kGlyphCodeFileName};
    std::vector<std::filesystem::path> found;
    // As the XDG base directory rules say: a relative or empty value is
    // ignored, and the default is under the home folder.
    std::filesystem::path dataHome;
    // An empty path is not absolute, so one test covers both cases. When neither variable is
    // usable, dataHome stays empty and the sample is the sole candidate.
    if (places.xdgDataHome && std::filesystem::path(*places.xdgDataHome).is_absolute())
        dataHome = *places.xdgDataHome;
    else if (places.home && std::filesystem::path(*places.home).is_absolute())
        dataHome = std::filesystem::path(*places.home) / ".local" / "share";
    if (!dataHome.empty()) found.push_back(dataHome / "vastreme" / glyphs::kGlyphCodeFileName);
    // Pushed last because chooseGlyphFile falls back to the last entry. Normalising folds ".." in
    // the text alone: /opt/v/bin with ../share becomes /opt/v/share. That matches the disk only if
    // the program's folder has its links resolved already.
    found.push_back((places.programFolder / places.sampleFromProgram / glyphs::kGlyphCodeFileName)
                        .lexically_normal());
    return found;
}

std::filesystem::path
chooseGlyphFile(const std::vector<std::filesystem::path>& candidates,
                const std::function<bool(const std::filesystem::path&)>& exists) {
    for (const auto& candidate : candidates)
        if (exists(candidate)) return candidate;
    // back() on an empty vector is undefined, hence the test; glyphFileCandidates itself returns
    // at least one path.
    return candidates.empty() ? std::filesystem::path(glyphs::kGlyphCodeFileName)
                              : candidates.back();
}

std::string usageText() {
    // The delay limits are written out here as text, so a change to kLongestDelay or
    // kScreensaverDelay must be repeated below, unlike the error message in parseOptions, which is
    // built from the constant.
    return "usage: vastreme [--text FILE] [--saver | --wallpaper | --root | --window-id ID]\n"
           "                [--delay USEC]\n"
           "Shows an animated wall of 3D Chinese characters.\n"
           "\n"
           "With no option it opens its own window and reads UnicodeGB.txt of the\n"
           "current folder.\n"
           "  --text FILE      show the characters of the UTF-8 text FILE instead, in\n"
           "                   any mode, as vastreme-text converts them (nothing is\n"
           "                   written); an empty FILE is no option\n"
           "As a screensaver or a live wallpaper, with no screensaver daemon:\n"
           "  --saver          cover every output, over every window, until a key, a\n"
           "                   button, a touch or a move of the pointer; for an idle\n"
           "                   daemon (swayidle, hypridle, xss-lock, xautolock)\n"
           "  --wallpaper      draw behind every window on every output, taking no\n"
           "                   input, until ended (on Wayland, a compositor with the\n"
           "                   layer shell; on X11, the root window)\n"
           "As a display mode of the X screensaver:\n"
           "  --root           draw on the window named by XSCREENSAVER_WINDOW, or on\n"
           "                   the screen's root window when that is unset\n"
           "  --window-id ID   draw into the X window ID (0x... or decimal)\n"
           "  --delay USEC     at least USEC microseconds between two frames (0 to\n"
           "                   10000000; default 30000 in every mode above, and in\n"
           "                   the window as fast as the display shows them)\n"
           "  --help           print this and exit\n"
           "  --version        print the version and exit\n"
           "Each option may also be written with one dash. In every mode above without\n"
           "--text the characters come from $XDG_DATA_HOME/vastreme/UnicodeGB.txt (made\n"
           "by vastreme-text) when it exists, and from the installed sample otherwise.\n";
}

} // namespace app
