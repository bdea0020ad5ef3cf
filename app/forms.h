// The small window framework the program is written against: an application
// object that creates the main form and runs the message loop, and a form
// base with the four events the main window handles.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/controls.h"
#include "app/platform.h"

// A top-level window with creation, destruction, paint and resize events.
// Width and Height are the outer size, frame included.
class TForm {
public:
    virtual ~TForm() = default;

    std::string Caption;
    int Width = 0;
    int Height = 0;
    std::uint32_t Color = 0; // background, 0x00BBGGRR
    TFont Font;

    // The native window, made on first use.
    platform::NativeWindow& Window() { return window_; }
    // Asks for a paint without erasing; safe from any thread.
    void Invalidate() { window_.invalidate(); }
    int OuterWidth() const { return window_.outerWidth(); }
    int OuterHeight() const { return window_.outerHeight(); }

    virtual void FormCreate() {}
    virtual void FormDestroy() {}
    virtual void FormPaint() {}
    virtual void FormResize() {}

private:
    platform::NativeWindow window_;
};

// The application object: its title, its main form and its message loop.
class TApplication {
public:
    TApplication() = default;
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Draw the main form into another program's X window (`xid`; 0 for the
    // screen's root window) instead of a window of its own: the form is not
    // sized, captioned or shown, and errors go to standard error only, since
    // nobody can click a box behind a screensaver. Before Initialize().
    void DrawInto(std::uint32_t xid);

    // Cover every monitor until the user's first input, as a Windows
    // screensaver does: the form is not sized, captioned or centred, and
    // errors go to standard error only. Before Initialize().
    void CoverScreen();

    // Wayland: fill one output of the compositor as a screensaver or a
    // wallpaper: the form is not sized, captioned or centred, and errors go
    // to standard error only. Before Initialize(). The output itself (the
    // compositor's global name for it) is named by OnOutput(), between
    // Initialize() and CreateForm(), so that it can be awaited with the
    // display already open.
    void CoverOutput(platform::OutputRole role);
    void OnOutput(std::uint32_t output);

    // Opens the display; throws platform::PlatformUnavailable without one.
    void Initialize();

    // Least time between the starts of two paints. Never faster than the
    // display shows them, which is the pace when none is set.
    std::optional<std::chrono::microseconds> PaintDelay;

    // Shown as the title of error boxes and given to the desktop as the
    // application's name.
    std::string Title;

    // Makes the main form. `ref` points at the new object before its
    // creation handler runs. An error raised in the creation handler is
    // reported in the error box and the form is still made; a missing
    // platform piece is not an error the form can live with and propagates.
    template <class Form> void CreateForm(Form*& ref) {
        CreateForm(ref, [](Form&) {});
    }
    // The same, with `prepare` run on the new object before its creation
    // handler, as a form's designer settings are.
    template <class Form, class Prepare> void CreateForm(Form*& ref, Prepare prepare) {
        auto form = std::make_unique<Form>();
        ref = form.get();
        prepare(*form);
        adopt(std::move(form));
    }

    // Shows the main form and dispatches events until it is closed, then
    // destroys the form (running its destruction handler).
    void Run();

    // The standard error box for an error nobody handled.
    void ShowException(const std::exception& error) const;

private:
    void adopt(std::unique_ptr<TForm> form);
    void destroyMainForm();

    std::unique_ptr<TForm> mainForm_;
    bool initialized_ = false;
    bool foreign_ = false;                           // drawing into another program's window
    bool covering_ = false;                          // a screensaver's window over every monitor
    std::optional<platform::OutputRole> outputRole_; // a Wayland output's surface
    std::uint32_t output_ = 0;                       // that output, by its global's name
    std::uint32_t foreignId_ = 0;                    // that window; 0 for the root window
    double scale_ = 1;                               // the desktop's, for forms laid out at 96 dpi
};
