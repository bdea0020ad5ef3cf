// Reading vastreme.scr's command line: Windows' spellings first, then the
// options that do the settings dialog's work without it.
#include "scr/saver_arguments.h"

#include "app/options.h"
#include "commands/command.h"

namespace scr {

using commands::quoted;

// Turns the argument list into a mode, a window number and the settings' options, or into one
// error line. The first argument picks the mode; `next` then marks the first argument not yet
// used, and each branch moves it past what it takes. Whatever is left at the end is an error. A
// failed parse still returns the fields filled in so far, so a caller must look at `error` before
// `arguments`. The usage text below states the same grammar by hand and has to change along with
// the parser.
ParsedSaverArguments parseSaverArguments(const std::vector<std::string_view>& args) {
    ParsedSaverArguments parsed;
    SaverArguments& a = parsed.arguments;
    // Captures `parsed` by reference and returns a copy of it, so one `return fail(...)` both
    // records the message and ends the parse from inside the switch or the loop.
    const auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    if (args.empty()) return parsed; // the settings, owned by nobody

    const std::string_view first = args[0];
    // The two long options are matched before the slash-or-dash test, which would refuse them:
    // their third character is a letter, not a colon. Arguments after them are not looked at.
    if (first == "--help") {
        a.mode = Mode::Help;
        return parsed;
    }
    if (first == "--version") {
        a.mode = Mode::Version;
        return parsed;
    }
    // "/s", "-S", "/p:1234", "/c": a slash or a dash, one letter, then
    // nothing or ":WINDOW".
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-') ||
        (first.size() > 2 && first[2] != ':'))
        return fail("unknown argument " + quoted(first) +
                    "; the screensaver takes /s, /p WINDOW or /c");
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'S' is 0x53 and becomes 0x73,
    // 's'.
    const char letter = static_cast<char>(first[1] | 0x20); // either case
    std::optional<std::string_view> attached;
    // Skips the slash, the letter and the colon. "/p:1234" leaves "1234"; "/s:" leaves an empty
    // view that still counts as attached, so /s refuses it.
    if (first.size() > 2) attached = first.substr(3);
    std::size_t next = 1;

    switch (letter) {
    case 's':
        a.mode = Mode::FullScreen;
        if (attached) return fail("/s takes no window, but was given " + quoted(*attached));
        break;
    case 'p': {
        a.mode = Mode::Preview;
        std::string_view number;
        if (attached) {
            number = *attached;
        } else if (next < args.size()) {
            number = args[next++];
        } else {
            return fail("/p needs the number of the window to draw the preview in");
        }
        const auto window = app::parseWindowId(number);
        if (!window)
            return fail("/p needs the number of the window to draw the preview in, not " +
                        quoted(number));
        a.window = *window;
        break;
    }
    case 'c': {
        a.mode = Mode::Settings;
        if (attached) {
            const auto window = app::parseWindowId(*attached);
            if (!window)
                return fail("/c: takes the number of the settings' owner window, not " +
                            quoted(*attached));
            a.window = *window;
        } else if (next < args.size()) {
            // "/c 1234", as some programs write it.
            if (const auto window = app::parseWindowId(args[next])) {
                a.window = *window;
                ++next;
            }
        }
        // The dialog's choices, given here instead of in the dialog.
        while (next < args.size()) {
            const std::string_view option = args[next++];
            if (option != "--text" && option != "--delay")
                return fail("unknown argument " + quoted(option) + " after /c");
            if (next >= args.size())
                return fail(option == "--text" ? "--text needs a file"
                                               : "--delay needs a number of microseconds");
            // The value is taken as it stands, even if it looks like an option: "--text --delay 5"
            // names a file called "--delay" and then fails on "5". A repeated option replaces the
            // earlier value.
            const std::string_view value = args[next++];
            if (option == "--text") {
                if (value.empty()) return fail("--text needs a file");
                // Copied into a string of its own, because the views in `args` last no longer than
                // the caller's strings.
                a.text = std::string(value);
            } else {
                a.delay = app::parseDelay(value);
                // Tests whether a value is present, not whether it is nonzero, so a delay of 0 is
                // accepted.
                if (!a.delay)
                    return fail("--delay takes microseconds from 0 to " +
                                std::to_string(app::kLongestDelay.count()) + ", not " +
                                quoted(value));
            }
        }
        break;
    }
    default:
        return fail("unknown argument " + quoted(first) +
                    "; the screensaver takes /s, /p WINDOW or /c");
    }
    // Reached with arguments left over after /s or /p alone, since the /c loop runs to the end of
    // the list. "/p 1234 x" stops here with `next` at 2 and names "x".
    if (next < args.size()) return fail("extra argument " + quoted(args[next]));
    return parsed;
}

std::string saverUsage() {
    return "Usage: vastreme.scr [/s | /p WINDOW | /c[:WINDOW] [--text FILE] [--delay USEC]]\n"
           "The 3D Vastreme screensaver for Windows.\n"
           "\n"
           "  /s          run the screensaver on every monitor until a key, a mouse\n"
           "              button or a move of the mouse\n"
           "  /p WINDOW   draw the preview inside the window numbered WINDOW\n"
           "  /c[:WINDOW] open the settings (the default), owned by WINDOW\n"
           "    --text FILE   show the characters of the UTF-8 text FILE from now on,\n"
           "                  without the dialog: converted into\n"
           "                  %APPDATA%\\vastreme\\UnicodeGB.txt\n"
           "    --delay USEC  least time between two frames of /s, in microseconds\n"
           "                  (0: as often as the display shows them)\n"
           "  --help      show this help and exit\n"
           "  --version   show the version and exit\n"
           "\n"
           "/s and /p show %APPDATA%\\vastreme\\UnicodeGB.txt when it exists, else the\n"
           "sample UnicodeGB.txt beside the screensaver.\n";
}

} // namespace scr
