// The wall in a web page: what the desktop window does at start-up, on a
// resize, on each tick and on each paint, driven by the page's frame
// callback on its one thread (wall_page.h). The clock is the desktop's: a
// tick a millisecond, counted from the frame callback's time, each tick
// nextAngle and a new featured glyph at every wrap.
#include "app/web/wall_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/text_file.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_code_format.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/web/glyph_buffers.h"
#include "scene/animation_clock.h"
#include "scene/fineness.h"
#include "scene/poses.h"
#include "scene/web/frame_webgl.h"
#include "text/gb_encoder.h"
#include "text/text_codes.h"

// webgl_context.js: the context on the module's canvas, and making it current.
extern "C" int vastreme_create_context();
extern "C" void vastreme_make_context_current(int handle);

namespace {

// Building solids, per frame: a third of a 60 Hz frame, so that the wall
// grows while the page stays smooth, and one glyph more never makes a step
// of 50 ms.
constexpr auto kBuildBudget = std::chrono::milliseconds(6);

// The most characters a text may have here: what the page lets through
// (64 MiB of UTF-8) at one byte a character, in codes of 2 bytes each.
constexpr std::size_t kMaxTextCharacters = std::size_t{64} << 20;

// The characters the face lacks named at most this many times; the rest counted.
constexpr std::size_t kMaxNamedMissing = 20;

// The page's one owner of state: what the desktop window keeps in its form.
struct Page {
    int context = 0; // webgl_context.js's handle; 0: none
    bool lost = false;
    std::unique_ptr<scene::WebGlFrame> frame;
    std::unique_ptr<glyphs::GlyphBuffers> solids;
    glyphs::Typeface face;
    // The sides each wall cell never shows: the same for every text, so
    // worked out once (some milliseconds), in a start step of their own.
    std::vector<glyphs::HiddenSides> hiddenSides;
    std::unique_ptr<text::GbEncoder> encoder; // made on the first text
    scene::RandomPick random;
    float angle = 0;
    double clockMs = -1; // the last tick's time; below 0: the clock has not started
    bool frozen = false;
    std::int32_t frozenPick = 0; // the featured glyph the tests hold it at
    std::int32_t selectedGlyph = 0;
    std::int32_t glyphCount = 0;
    int width = 0, height = 0;
    std::string message;
    std::string notes;
};

Page page;

// The page speaks the visitor's language, so what the program says goes to
// it as data, not sentences: a kind and its values, separated by tabs (the
// page's strings.js words each kind). A value never holds a tab or a line
// break.
std::string record(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty()) line += '\t';
        for (char c : field)
            line += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return line;
}

// A failure the page words: its record() is the message.
struct PageFailure : std::runtime_error {
    explicit PageFailure(std::initializer_list<std::string> fields)
        : std::runtime_error(record(fields)) {}
};

std::string codePoint(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// Every failure ends as a message for the page, never as an exception
// crossing into the script. The site's own files failing to read (the face,
// the sample) and faults of the program carry their English detail, which
// the page puts in the console.
template <class F> int reported(F&& f) {
    try {
        f();
        return 0;
    } catch (const PageFailure& failure) {
        page.message = failure.what();
    } catch (const glyphs::GlyphFileError& error) {
        page.message = record({"startFailed", error.report()});
    } catch (const std::bad_alloc&) {
        page.message = record({"noMemory"});
    } catch (const std::exception& error) {
        page.message = record({"internal", error.what()});
    }
    return 1;
}

// The wall's codes from now on: solids planned for the canvas's size, none
// built yet, and a featured glyph picked among them.
void showCodes(glyphs::GlyphCodeArray codes) {
    const auto count = static_cast<std::int32_t>(codes.size());
    const std::vector<double> tolerances =
        page.width > 0 ? scene::wallCellTolerancesEm(page.width, page.height)
                       : std::vector<double>(scene::kWallCells, glyphs::kWallToleranceEm);
    page.solids = std::make_unique<glyphs::GlyphBuffers>(page.face, std::move(codes), tolerances,
                                                         scene::kFrontToleranceEm, page.hiddenSides);
    page.glyphCount = count;
    // A frozen clock keeps its featured glyph, as far as the codes reach.
    page.selectedGlyph =
        page.frozen ? std::clamp(page.frozenPick, 0, std::max(count - 1, 0)) : page.random(count);
    page.solids->showInFront(static_cast<std::size_t>(page.selectedGlyph));
}

// The characters the face has no glyph for, each named once, as notes.
std::string missingFromFace(const std::vector<char32_t>& missing) {
    std::string lines;
    std::size_t named = 0;
    for (char32_t c : missing) {
        if (named++ == kMaxNamedMissing) {
            lines +=
                record({"moreNotInFace", std::to_string(missing.size() - kMaxNamedMissing)}) + "\n";
            break;
        }
        lines += record({"notInFace", codePoint(c), page.face.family}) + "\n";
    }
    return lines;
}

scene::FrameState frameState() {
    scene::FrameState f;
    f.angle = page.angle;
    const scene::Rgb front = scene::frontColorAt(page.angle), grid = scene::gridColorAt(page.angle);
    const float frontRgb[3] = {front.r, front.g, front.b}, gridRgb[3] = {grid.r, grid.g, grid.b};
    // Red, green and blue; alpha is never written, as on the desktop.
    std::copy(std::begin(frontRgb), std::end(frontRgb), f.frontColor);
    std::copy(std::begin(gridRgb), std::end(gridRgb), f.gridColor);
    f.selectedGlyph = page.selectedGlyph;
    f.glyphCount = page.glyphCount;
    return f;
}

void makeFrame() {
    page.frame = std::make_unique<scene::WebGlFrame>();
    if (page.width > 0) page.frame->setViewport(page.width, page.height);
}

} // namespace

extern "C" {

// The start in three steps, which the page calls in tasks of their own: on
// the page's thread each takes tens of milliseconds, together a long task.
EMSCRIPTEN_KEEPALIVE int vastreme_open_face(const char* facePath) {
    return reported([&] { page.face = glyphs::findTypeface({facePath, GB2312_CHARSET, -16}); });
}

EMSCRIPTEN_KEEPALIVE int vastreme_make_frame() {
    return reported([] {
        page.context = vastreme_create_context();
        if (page.context <= 0) throw PageFailure({"noWebgl"});
        makeFrame();
        page.hiddenSides = scene::wallHiddenSides();
    });
}

EMSCRIPTEN_KEEPALIVE int vastreme_start(const char* codesPath, double seed) {
    return reported([&] {
        page.random.seed(static_cast<std::uint64_t>(seed));
        glyphs::GlyphCodes file = glyphs::readGlyphCodeFile(codesPath);
        if (file.codes.empty()) throw glyphs::GlyphFileError(app::kTextWithoutCharacters);
        showCodes(std::move(file.codes));
    });
}

EMSCRIPTEN_KEEPALIVE int vastreme_show_text(const unsigned char* utf8, int bytes) {
    page.notes.clear();
    return reported([&] {
        if (!page.solids) throw std::logic_error("the wall has not started");
        if (!page.encoder) page.encoder = std::make_unique<text::GbEncoder>();
        const text::TextCodes made = text::textCodes(
            std::span<const std::uint8_t>(utf8, static_cast<std::size_t>(std::max(bytes, 0))),
            *page.encoder, kMaxTextCharacters);
        for (const text::LeftOut& c : made.leftOut)
            page.notes += record({"leftOut", std::to_string(c.line), std::to_string(c.column),
                                  codePoint(c.character), std::to_string(c.count)}) +
                          "\n";
        if (made.tooManyCharacters)
            throw PageFailure({"tooManyCharacters", std::to_string(kMaxTextCharacters)});
        if (made.invalid)
            throw PageFailure({"notUtf8", std::to_string(made.invalid->line),
                               std::to_string(made.invalid->column)});
        glyphs::GlyphCodeArray codes;
        const std::size_t count = made.bytes.size() / 2;
        if (count == 0) throw PageFailure({"noCharacters"});
        if (!codes.grow(count)) throw PageFailure({"textNoRoom"});
        codes.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            codes[k] = glyphs::decodeGlyphCode(made.bytes[2 * k], made.bytes[2 * k + 1]);
        showCodes(std::move(codes));
        page.notes += missingFromFace(page.solids->charactersLacking());
    });
}

EMSCRIPTEN_KEEPALIVE const char* vastreme_message() {
    return page.message.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vastreme_notes() {
    return page.notes.c_str();
}

EMSCRIPTEN_KEEPALIVE void vastreme_resize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == page.width && height == page.height)) return;
    page.width = width;
    page.height = height;
    if (page.frame && !page.lost) page.frame->setViewport(width, height);
    if (page.solids)
        page.solids->setWallTolerances(
            scene::wallCellTolerancesEm(width, height, page.solids->wallTolerances()));
}

EMSCRIPTEN_KEEPALIVE void vastreme_frame(double nowMs) {
    if (!page.solids || !page.frame || page.lost || page.width <= 0) return;
    // The clock: whole milliseconds since the last tick, each one tick.
    if (page.clockMs < 0 || nowMs < page.clockMs) page.clockMs = nowMs;
    const double ticks = std::floor(nowMs - page.clockMs);
    page.clockMs += ticks;
    if (!page.frozen) {
        const scene::Advance advanced =
            scene::advanceAngle(page.angle, static_cast<std::uint64_t>(ticks));
        page.angle = advanced.angle;
        if (advanced.wraps > 0) page.selectedGlyph = page.random(page.glyphCount);
    }
    // A new pick gets its fine solid before the frame that first shows it.
    page.solids->showInFront(static_cast<std::size_t>(page.selectedGlyph));
    reported([] { page.solids->build(std::chrono::steady_clock::now() + kBuildBudget); });
    page.frame->draw(frameState(), *page.solids);
}

EMSCRIPTEN_KEEPALIVE void vastreme_freeze(double angle, int selectedGlyph) {
    page.frozen = angle >= 0;
    if (!page.frozen) return;
    page.angle = static_cast<float>(std::fmod(angle, double{scene::kCycleDegrees}));
    page.frozenPick = selectedGlyph;
    if (page.glyphCount > 0) page.selectedGlyph = std::clamp(selectedGlyph, 0, page.glyphCount - 1);
}

EMSCRIPTEN_KEEPALIVE int vastreme_solids_needed() {
    return page.solids ? static_cast<int>(page.solids->needed()) : 0;
}

EMSCRIPTEN_KEEPALIVE int vastreme_solids_built() {
    return page.solids ? static_cast<int>(page.solids->built()) : 0;
}

EMSCRIPTEN_KEEPALIVE void vastreme_context_lost() {
    page.lost = true;
    page.frame.reset(); // its program went with the context
    if (page.solids) page.solids->forgetBuffers();
}

EMSCRIPTEN_KEEPALIVE void vastreme_context_restored() {
    if (!page.context) return;
    reported([] {
        vastreme_make_context_current(page.context);
        makeFrame();
        page.lost = false;
    });
}
}
