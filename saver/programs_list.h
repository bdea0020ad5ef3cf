// The `programs:` list of a user's ~/.xscreensaver, read as the XScreenSaver
// daemon reads it, and the byte-exact edits that add 3D Vastreme's display
// mode to it or take it out. Pure functions of the file's text, so every
// layout the daemon accepts can be tested without a file or a daemon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace saver {

// The mode's entry, one continued line of the `programs:` value: `GL:` makes
// the daemon pick a GL visual, the quoted label names it in the settings
// dialog, and `vastreme` is found on the daemon's PATH, which begins with
// its modes' folder (libexec/xscreensaver). The trailing `\n\` ends the entry
// and continues the value onto the next line, as the daemon writes entries.
inline constexpr std::string_view kModeLine = "  GL:   \"3D Vastreme\"   vastreme --root   \\n\\\n";

// What identifies the mode in a list: the program an entry runs (its base
// name, after any NAME=value assignments), whatever its label or options.
inline constexpr std::string_view kModeProgram = "vastreme";

// The file made when the user has none: the daemon merges the system's list
// of modes into it, and reads every other setting from its defaults.
std::string minimalFile();

enum class Listed {
    no,       // no entry runs the program
    enabled,  // at least one entry runs it and none is disabled
    disabled, // an entry runs it, marked with a leading `-`
};

struct Edit {
    Listed before = Listed::no;
    std::optional<std::string> text; // the whole new file; absent when nothing changes
};

// A file the daemon would read otherwise than it looks: lines ending in CR LF,
// where a `\` before the CR does not continue the line for the daemon, so a
// `programs:` value written across lines is lost on it. Editing such a file
// would add a mode the daemon cannot see; the caller refuses it.
bool hasCrLf(std::string_view file);

// Adds kModeLine at the end of the last `programs:` value (the one the daemon
// uses), or appends a `programs:` resource when there is none, keeping every
// other byte. An existing entry for the program, enabled or disabled, is left
// as the user has it. `file` absent: there is no file yet.
Edit addMode(const std::optional<std::string_view>& file);

// Takes every entry running the program out of the last `programs:` value,
// keeping every other byte.
Edit removeMode(const std::optional<std::string_view>& file);

} // namespace saver
