// The application object's message loop and the main form's life.
#include "app/forms.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/display_scale.h"
#include "glyphs/glyph_code_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The shortest time between two paints: the display's refresh period, a
// little less so that a swap that waits for the display never misses the
// next refresh because of our own wait.
Clock::duration minimumPaintInterval(const platform::NativeWindow& window) {
    return window.refreshPeriod() * 95 / 100;
}

} // namespace

TApplication::~TApplication() {
    destroyMainForm();
    if (initialized_) platform::shutdown();
}

void TApplication::DrawInto(std::uint32_t xid) {
    foreign_ = true;
    foreignId_ = xid;
}

void TApplication::CoverScreen() {
    covering_ = true;
}

void TApplication::CoverOutput(platform::OutputRole role) {
    outputRole_ = role;
}

void TApplication::OnOutput(std::uint32_t output) {
    output_ = output;
}

void TApplication::Initialize() {
    platform::initialize(foreign_      ? platform::DisplayUse::foreignWindow
                         : covering_   ? platform::DisplayUse::wholeScreen
                         : outputRole_ ? platform::DisplayUse::waylandOutput
                                       : platform::DisplayUse::ownWindow);
    initialized_ = true;
    scale_ = platform::desktopScale();
}

void TApplication::adopt(std::unique_ptr<TForm> form) {
    mainForm_ = std::move(form);
    TForm& f = *mainForm_;
    platform::NativeWindow& window = f.Window();
    if (foreign_) {
        window.drawInto(foreignId_); // its size, title and class are its owner's
    } else if (covering_) {
        window.coverScreen();         // the screen's size
        window.setCaption(f.Caption); // unseen, but names it in the task list
    } else if (outputRole_) {
        window.coverOutput(output_, *outputRole_); // the output's size
    } else {
        window.setCaption(f.Caption);
        window.setClassName(Title);
        // Laid out for 96 dpi: a denser desktop gets the same look, larger.
        window.setOuterSize(platform::scaledLength(f.Width, scale_),
                            platform::scaledLength(f.Height, scale_));
    }
    try {
        f.FormCreate();
    } catch (const platform::PlatformUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TApplication::ShowException(const std::exception& error) const {
    // The box keeps to its one short text; standard error also says which
    // file, and what is known of why, for whoever started it from a terminal.
    const auto* fileError = dynamic_cast<const glyphs::GlyphFileError*>(&error);
    const std::string line = fileError ? fileError->report() : std::string(error.what()) + ".";
    std::fprintf(stderr, "%s: %s\n", mainForm_ ? mainForm_->Caption.c_str() : Title.c_str(),
                 line.c_str());
    if (foreign_ || covering_ || outputRole_)
        return; // nobody could close a box behind a screensaver
    platform::showErrorBox(Title, std::string(error.what()) + ".");
}

void TApplication::Run() {
    if (!mainForm_) return;
    TForm& form = *mainForm_;
    platform::NativeWindow& window = form.Window();
    // Closed before it was shown (while the error box was up): end unseen.
    if (window.waitEvent(Clock::now()) == platform::WindowEvent::closed) return destroyMainForm();
    const bool ownWindow = !foreign_ && !covering_ && !outputRole_;
    if (ownWindow) window.showCentred();
    // No size is reported on first show; the projection needs one resize
    // after the context is current.
    form.FormResize();

    auto interval = minimumPaintInterval(window);
    if (PaintDelay)
        interval = std::max(interval, std::chrono::duration_cast<Clock::duration>(*PaintDelay));
    bool paintWanted = true;
    Clock::time_point nextPaint = Clock::now();
    for (;;) {
        // A foreign window's paint requests come as a flag, not as an event
        // (see NativeWindow::invalidate): look at it before every wait.
        if (foreign_ && window.paintRequested()) paintWanted = true;
        // With no request yet, a foreign window looks again when the next
        // paint is due, or a paint period on when it is due already (a
        // stopped clock: the window stays as it is, and nothing spins). Our
        // own window waits for its next event.
        std::optional<Clock::time_point> until;
        if (paintWanted || foreign_) {
            const auto now = Clock::now();
            until = paintWanted || nextPaint > now ? nextPaint : now + interval;
        }
        switch (window.waitEvent(until)) {
        case platform::WindowEvent::closed:
            return destroyMainForm();
        case platform::WindowEvent::resized:
            if (ownWindow) window.refreshFrameExtents();
            form.FormResize();
            paintWanted = true;
            break;
        case platform::WindowEvent::exposed:
        case platform::WindowEvent::repaint:
            paintWanted = true;
            break;
        case platform::WindowEvent::none:
            break;
        }
        if (paintWanted && Clock::now() >= nextPaint) {
            paintWanted = false;
            // A minimised window keeps its request pending, so the clock
            // sends nothing more until the window is restored and exposed.
            if (window.minimized()) continue;
            window.takePaintRequest(); // later requests ask for the next paint
            nextPaint = Clock::now() + interval;
            form.FormPaint();
        }
    }
}

void TApplication::destroyMainForm() {
    if (!mainForm_) return;
    mainForm_->FormDestroy();
    mainForm_.reset(); // the native window goes after the destruction handler
}
