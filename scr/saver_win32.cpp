// The screensaver's settings on Windows: the registry value, the dialog and
// the conversion of a chosen text into the user's glyph file.
#include "scr/saver_win32.h"

#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "app/forms.h"
#include "app/frmMain.h"
#include "app/options.h"
#include "app/platform.h"
#include "glyphs/glyph_code_format.h"
#include "scr/saver_settings.h"
#include "scr/settings_ids.h"
#include "text/code_file.h"
#include "text/system.h"
#include "unicode/wide_text_win32.h"

namespace scr {

namespace {

// Connects the screensaver to Windows: it stores the delay in the registry, converts a chosen text
// into the user's glyph file, and runs either the saver window or the settings. The dialog and the
// command-line options share applyText and storeDelay, so both leave the same state behind. A
// later runSaver picks that state up through storedDelay and saverGlyphFile; nothing is handed
// over in memory. Paths and messages are UTF-8 inside the program and become wide text at the
// Windows calls.
constexpr wchar_t kDelayValue[] = L"Delay";
constexpr char kTitle[] = "3D Zindelor";

// Goes through wide text because a path built from a narrow string on Windows is read in the
// system's code page, which would garble non-ASCII names.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(unicode::wideText(utf8));
}

std::string utf8Of(const std::filesystem::path& path) {
    return unicode::utf8Text(path.wstring().c_str());
}

// Edit controls break lines at CR LF only.
std::wstring windowsLines(const std::string& text) {
    std::wstring lines;
    for (wchar_t c : unicode::wideText(text)) {
        // Expects bare LF, as conversionReport writes between its lines: "a\nb" becomes "a\r\nb",
        // while text that already had CR LF would get a second CR.
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}

// The outcome in the form both callers need: the dialog shows the report, and the command line
// also turns `taken` into its exit status.
struct Applied {
    bool taken = false;
    std::string report;
};

// The chosen text converted into the user's glyph file, and the report.
Applied applyText(const std::string& textPath) {
    const std::optional<std::string> folder = text::defaultFolder();
    const std::string name = utf8Of(pathOf(textPath).filename());
    LeftOutSummary leftOut;
    text::FileConversion converted;
    if (!folder) {
        // No conversion is tried without a folder; the reason goes into the same field a failed
        // conversion uses, so conversionReport words both alike.
        converted.failure = std::string(text::kNoDefaultFolder) + ", so there is nowhere to keep it";
    } else {
        // The left-out characters arrive through the callback while the conversion runs, so the
        // summary is complete only after this call returns and the report has to be built after
        // it.
        converted = text::convertTextFile(
            textPath, name, *folder + text::kPathSeparator + glyphs::kGlyphCodeFileName, folder,
            [&](const std::vector<text::LeftOut>& some) { leftOut.add(some); });
    }
    return {converted.written, conversionReport(name, converted, leftOut)};
}

bool fileExists(const std::filesystem::path& path) {
    // With an error code the query does not throw; a path that cannot be examined counts as
    // absent, and the choice falls back to the sample.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Makes the same choice as runSaver, so the dialog names the file the saver would open. It is
// asked again after a conversion, which may have just created the user's own file.
std::wstring currentFileText() {
    return saverGlyphFile(userFolder(), platform::programFile().parent_path(), fileExists)
        .wstring();
}

// The two settings take effect at different moments: a chosen text is converted at once, and
// Cancel does not undo it, while the frame rate is stored on OK. TRUE tells Windows the message
// was handled.
INT_PTR CALLBACK settingsProcedure(HWND dialog, UINT message, WPARAM w, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemTextW(dialog, SETTINGS_FILE, currentFileText().c_str());
        const std::optional<std::filesystem::path> own = userFolder();
        SetDlgItemTextW(dialog, SETTINGS_REPORT,
                        own && fileExists(*own / glyphs::kGlyphCodeFileName)
                            ? L"Showing your own characters. Choose a text to show others."
                            : L"Showing the sample. Choose a UTF-8 text to show your own "
                              L"characters.");
        const HWND rate = GetDlgItem(dialog, SETTINGS_RATE);
        // Added in table order, so a row's position in the list is its index in delayChoices().
        // The OK branch relies on this, and a sorted list box would break it.
        for (const DelayChoice& choice : delayChoices())
            SendMessageW(rate, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(unicode::wideText(choice.label).c_str()));
        // A delay set with --delay may match no row. The nearest one is shown, and OK then stores
        // that row's delay.
        SendMessageW(rate, CB_SETCURSEL, nearestDelayChoice(storedDelay()), 0);
        SetFocus(GetDlgItem(dialog, SETTINGS_CHOOSE));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case SETTINGS_CHOOSE: {
            wchar_t chosen[MAX_PATH * 4] = L"";
            OPENFILENAMEW open{};
            open.lStructSize = sizeof open;
            open.hwndOwner = dialog;
            // The filter is pairs of label and pattern, ended by two NULs; the literal's own
            // terminator supplies the second.
            open.lpstrFilter = L"Text (UTF-8)\0*.txt\0Every file\0*.*\0";
            open.lpstrFile = chosen;
            open.nMaxFile = MAX_PATH * 4;
            open.lpstrTitle = L"Characters to show";
            open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
            // Returns zero when the user cancels, which leaves the report and the file name as
            // they were.
            if (GetOpenFileNameW(&open)) {
                // The conversion runs on the dialog's own thread, which handles no input until it
                // ends.
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
                const Applied applied = applyText(unicode::utf8Text(chosen));
                SetDlgItemTextW(dialog, SETTINGS_REPORT, windowsLines(applied.report).c_str());
                SetDlgItemTextW(dialog, SETTINGS_FILE, currentFileText().c_str());
            }
            return TRUE;
        }
        case IDOK: {
            const LRESULT picked = SendDlgItemMessageW(dialog, SETTINGS_RATE, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when no row is selected; nothing is stored then and the dialog
            // simply closes.
            if (picked >= 0 && static_cast<std::size_t>(picked) < delayChoices().size() &&
                !storeDelay(delayChoices()[static_cast<std::size_t>(picked)].delay)) {
                MessageBoxW(dialog, L"The frame rate could not be saved.",
                            unicode::wideText(kTitle).c_str(), MB_OK | MB_ICONERROR);
                // Leaves the dialog open after a failed save, so the user can try again or cancel.
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

bool hasStandardHandle(DWORD which) {
    // A program started without a console can get a null handle here, and a failed call gives
    // INVALID_HANDLE_VALUE; neither can be written to.
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

std::chrono::microseconds storedDelay() {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type flag makes a value of any other registry type fail the call, so it ends in the
    // default just as a missing value does.
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kDelayValue, RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS ||
        value > static_cast<DWORD>(app::kLongestDelay.count()))
        return delayChoices()[kDefaultDelayChoice].delay;
    return std::chrono::microseconds(value);
}

bool storeDelay(std::chrono::microseconds delay) {
    // Does no range check of its own: callers pass a delay that parseDelay accepted or one from
    // the table. storedDelay would ignore a larger one.
    const DWORD value = static_cast<DWORD>(delay.count());
    return RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kDelayValue, REG_DWORD, &value,
                           sizeof value) == ERROR_SUCCESS;
}

std::optional<std::filesystem::path> userFolder() {
    const std::optional<std::string> folder = text::defaultFolder();
    if (!folder) return std::nullopt;
    return pathOf(*folder);
}

int runSaver(const SaverArguments& arguments) {
    try {
        TApplication Application;
        if (arguments.mode == Mode::Preview) {
            // The stored delay is applied to the full screen alone; the preview keeps the
            // application's own PaintDelay. Either way the target is chosen before Initialize.
            Application.DrawInto(arguments.window);
        } else {
            Application.CoverScreen();
            Application.PaintDelay = storedDelay();
        }
        Application.Initialize();
        Application.Title = kTitle;
        // Windows starts a screensaver in its system folder: the file is the
        // user's own, or the sample beside the program.
        const std::filesystem::path file =
            saverGlyphFile(userFolder(), platform::programFile().parent_path(), fileExists);
        Application.CreateForm(Form1, [&](TForm1& form) { form.GlyphFile = file; });
        Application.Run();
    } catch (const platform::PlatformUnavailable& missing) {
        std::fprintf(stderr, "vastreme.scr: %s.\n", missing.what());
        return 1;
    }
    return 0;
}

int runSettings(const SaverArguments& arguments) {
    if (arguments.text || arguments.delay) {
        // The delay is saved before the text is touched, so a failed save ends with status 1 and
        // no conversion. A delay given alone succeeds without a message.
        if (arguments.delay && !storeDelay(*arguments.delay)) {
            tell("vastreme.scr: the frame rate could not be saved", true);
            return 1;
        }
        if (!arguments.text) return 0;
        const Applied applied = applyText(*arguments.text);
        tell(applied.report, !applied.taken);
        return applied.taken ? 0 : 1;
    }
    // Window handles carry 32 significant bits and are sign-extended to pointer size, hence the
    // cast through a signed type: 0xFFFF0001 becomes 0xFFFFFFFFFFFF0001 in a 64-bit program.
    HWND owner = reinterpret_cast<HWND>(
        static_cast<std::intptr_t>(static_cast<std::int32_t>(arguments.window)));
    // With no window named the dialog is modal to the one in front, as
    // Windows' rule for /c has it; a window gone already leaves it its own.
    if (!owner) owner = GetForegroundWindow();
    if (owner && !IsWindow(owner)) owner = nullptr;
    // Returns once the dialog has closed. Its result is not used, so OK and Cancel both end with
    // status 0.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SETTINGS_DIALOG), owner,
                    settingsProcedure, 0);
    return 0;
}

void tell(const std::string& text, bool isError) {
    if (hasStandardHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
        std::fputs(text.c_str(), isError ? stderr : stdout);
        // The usage text already ends with a newline and a conversion report does not; either way
        // the output ends with one.
        if (!text.ends_with('\n')) std::fputc('\n', isError ? stderr : stdout);
        std::fflush(isError ? stderr : stdout);
        return;
    }
    MessageBoxW(nullptr, unicode::wideText(text).c_str(), unicode::wideText(kTitle).c_str(),
                MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace scr
