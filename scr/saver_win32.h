// What vastreme.scr does on Windows beyond its command line: its settings
// (kept per user in the registry), its dialog, and how it speaks to a user
// who may have no console.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "scr/saver_arguments.h"

namespace scr {

// HKEY_CURRENT_USER\Software\vastreme, value "Delay" (microseconds).
inline constexpr wchar_t kSettingsKey[] = L"Software\\vastreme";
// The stored least time between two frames of /s; the default when none is
// stored or it is out of range.
std::chrono::microseconds storedDelay();
bool storeDelay(std::chrono::microseconds delay);

// The user's folder of the screensaver's file, %APPDATA%\vastreme.
std::optional<std::filesystem::path> userFolder();

// /s or /p: the main window over every monitor, or inside the given
// window, until the user's input or the host's end. Returns the exit status.
int runSaver(const SaverArguments& arguments);

// /c: the dialog, or, with --text or --delay, its work without it. Returns
// the exit status.
int runSettings(const SaverArguments& arguments);

// A message for the user: to standard output (or error) when the program
// was started with one, as from a console; otherwise in a box.
void tell(const std::string& text, bool isError);

} // namespace scr
