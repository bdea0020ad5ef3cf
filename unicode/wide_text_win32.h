// UTF-8 and Windows' UTF-16 into each other: the program's strings are
// UTF-8, Windows' wide calls take UTF-16. Windows only; header-only and
// below every layer, so the glyph builder (GDI's face names), vastreme-text,
// the program and the screensaver all use it and none links another for it.
#pragma once

#include <windows.h> // before the shell's header, which needs its types

#include <shellapi.h>

#include <string>
#include <vector>

namespace unicode {

inline std::wstring wideText(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

inline std::string utf8Text(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back(); // the terminating NUL
    return out;
}

// The command line after the program's name, as UTF-8: Windows hands a C
// program its arguments in the ANSI code page, which cannot hold every name.
inline std::vector<std::string> utf8CommandLine() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> line;
    for (int i = 1; arguments && i < count; ++i)
        line.push_back(utf8Text(arguments[i]));
    LocalFree(arguments);
    return line;
}

} // namespace unicode
