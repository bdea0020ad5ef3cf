// vastreme.scr: 3D Vastreme as a Windows screensaver. The same main window
// as vastreme.exe, drawn over every monitor (/s) or inside the settings'
// little monitor (/p), and a settings dialog (/c).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "scr/saver_arguments.h"
#include "scr/saver_win32.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::commandLine(argc, argv);
    const scr::ParsedSaverArguments parsed =
        scr::parseSaverArguments(std::vector<std::string_view>(arguments.begin(), arguments.end()));
    if (!parsed.error.empty()) {
        scr::tell("vastreme.scr: " + parsed.error + " (try 'vastreme.scr --help')", true);
        return 2;
    }
    switch (parsed.arguments.mode) {
    case scr::Mode::Help:
        scr::tell(scr::saverUsage(), false);
        return 0;
    case scr::Mode::Version:
        scr::tell(std::string("vastreme.scr ") + VASTREME_VERSION, false);
        return 0;
    case scr::Mode::Settings:
        return scr::runSettings(parsed.arguments);
    case scr::Mode::FullScreen:
    case scr::Mode::Preview:
        break;
    }
    return scr::runSaver(parsed.arguments);
}
