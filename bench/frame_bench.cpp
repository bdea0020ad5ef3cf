// Whole-program figures: the real window, start-up sequence, clock and paint
// loop, run in a fresh folder on a glyph file, with the paint measured from
// inside. Prints time from process start to the first frame shown, paint
// times, the slowest paint after each new pick, frames per second, the CPU
// time of the clock thread and of the process, and peak resident memory.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/forms.h"
#include "app/frmMain.h"
#include "bench/benchmarks.h"
#include "bench/gl_counters.h"
#include "scene/animation_clock.h"
#include "scene/frame.h"
#include "scene/poses.h"
#include "tests/fixtures/fixtures.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the process started, from the kernel's record of its start.
double secondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // Fields after the command name (which may hold spaces) start after ')'.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        rest >> field; // field 22: start time in ticks
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return boot.tv_sec + boot.tv_nsec * 1e-9 - std::stod(field) / sysconf(_SC_CLK_TCK);
}

// CPU seconds (user + system) of one thread of this process, by its name.
double threadCpuSeconds(const char* name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15; ++i) {
            rest >> field;
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        return (utime + stime) / sysconf(_SC_CLK_TCK);
    }
    return -1;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

// Resident memory now and at its peak, MiB.
double residentMiB() {
    return fixtures::residentMemory().nowKiB / 1024.0;
}

double peakResidentMiB() {
    return fixtures::residentMemory().peakKiB / 1024.0;
}

// A resize during a run, as a user dragging or maximising would make it.
struct Resize {
    double at; // seconds after the first frame
    int width, height;
};

// Where a run draws: our own window (the default), or the screen's root
// window as the screensaver's --root mode does, with its --delay.
struct Placement {
    bool root = false;
    std::optional<std::chrono::microseconds> delay;
};

// Triangles a frame sends, part by part, from what the glyph lists built.
struct PartTriangles {
    std::size_t wallCaps = 0, wallSides = 0;
    std::size_t frontPair = 0;  // the front glyph and its half-turned twin
    std::size_t pickInWall = 0; // the pick's own wall cell, which draws the fine solid
};

// What a run measures, filled in by the measured window.
struct Run {
    std::chrono::duration<double> runFor{0};
    int width = 0, height = 0; // outer size to run at; 0 keeps the window's own
    bool resized = false;
    std::vector<Resize> resizes; // later resizes, in time order
    std::size_t nextResize = 0;
    std::vector<double> paintAt; // seconds after the first frame, one per paintMs
    std::int32_t lastPick = -1;
    Clock::time_point pickAt;
    std::vector<double> pickWorstMs; // slowest paint within 0.5 s of each new pick
    double firstFrameSinceStart = -1;
    Clock::time_point created; // the window object made, start-up about to run
    double startUpMs = 0;      // FormCreate, the start-up sequence
    double firstPaintMs = 0;
    Clock::time_point firstFrame;
    std::vector<double> paintMs;
    double clockCpuAtFirst = 0, processCpuAtFirst = 0;
    double clockCpu = 0, processCpu = 0, seconds = 0;
    double residentAtEnd = 0; // MiB, at the last measured paint
    bool countWork = false;   // count Mesa's work once the timed frames are done
    std::optional<FrameCounts> counts;
    PartTriangles parts; // of the counted frames
    bool done = false;
};
Run* current = nullptr;

// The real main window; only its paint is timed, and after the run's time
// it closes itself as a user would.
class MeasuredForm : public TForm1 {
public:
    MeasuredForm() {
        Form1 = this;
        current->created = Clock::now();
    }
    void FormCreate() override {
        const auto start = Clock::now();
        TForm1::FormCreate();
        current->startUpMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    void resizeTo(int width, int height) {
        Window().setOuterSize(width, height);
        FormResize();
    }
    void FormPaint() override {
        Run& run = *current;
        // As a user maximising the window would: a resize, then paints.
        if (run.width && !run.resized) {
            run.resized = true;
            resizeTo(run.width, run.height);
        }
        if (run.nextResize < run.resizes.size() && !run.paintMs.empty() &&
            Clock::now() - run.firstFrame >=
                std::chrono::duration<double>(run.resizes[run.nextResize].at)) {
            const Resize& r = run.resizes[run.nextResize++];
            resizeTo(r.width, r.height);
        }
        const std::int32_t pick = SelectedGlyph.load();
        const auto start = Clock::now();
        TForm1::FormPaint();
        glFinish();
        const auto end = Clock::now();
        if (run.done) return;
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (!run.paintMs.empty() && pick != run.lastPick) {
            run.pickAt = start;
            run.pickWorstMs.push_back(ms);
        } else if (!run.pickWorstMs.empty() &&
                   start - run.pickAt < std::chrono::milliseconds(500)) {
            run.pickWorstMs.back() = std::max(run.pickWorstMs.back(), ms);
        }
        run.lastPick = pick;
        if (run.paintMs.empty()) {
            run.firstPaintMs = ms;
            run.firstFrameSinceStart = secondsSinceProcessStart();
            run.firstFrame = end;
            run.clockCpuAtFirst = threadCpuSeconds("vastreme-clock");
            run.processCpuAtFirst = processCpuSeconds();
        }
        run.paintMs.push_back(ms);
        run.paintAt.push_back(std::chrono::duration<double>(start - run.firstFrame).count());
        if (end - run.firstFrame >= run.runFor) {
            run.seconds = std::chrono::duration<double>(end - run.firstFrame).count();
            run.clockCpu = threadCpuSeconds("vastreme-clock") - run.clockCpuAtFirst;
            run.processCpu = processCpuSeconds() - run.processCpuAtFirst;
            run.done = true;
            run.residentAtEnd = residentMiB();
            if (run.countWork) run.counts = countWork();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

private:
    // The work of 24 frames of one whole cycle, at set phases, glyph 0 in
    // front: the same frames in every run, whatever the clock and the random
    // pick did.
    std::optional<FrameCounts> countWork() {
        if (GlyphCount.load() <= 0) return std::nullopt;
        SelectedGlyph.store(0);
        TForm1::FormPaint(); // glyph 0's fine solid, the wall at its fineness
        const glyphs::GlyphLists& lists = glyphLists();
        PartTriangles& parts = current->parts;
        const glyphs::GlyphLists::SolidTriangles front = lists.frontSolidTriangles();
        parts.frontPair = 2 * (front.caps + front.sides);
        const auto cells = std::min<std::size_t>(scene::kWallCells, std::size_t(GlyphCount.load()));
        for (std::size_t k = 0; k < cells; ++k) {
            if (k == 0) { // the pick
                parts.pickInWall = front.caps + front.sides;
                continue;
            }
            const glyphs::GlyphLists::SolidTriangles cell = lists.wallSolidTriangles(k);
            parts.wallCaps += cell.caps;
            parts.wallSides += cell.sides;
        }
        constexpr int kPhases = 24;
        return countFrames(kPhases, [&](int i) {
            scene::FrameState frame = frameState();
            frame.angle = static_cast<float>(i) * (scene::kCycleDegrees / kPhases);
            frame.selectedGlyph = 0; // colours do not change the work: left as they are
            scene::drawFrame(frame);
            glFinish();
        });
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// Per resize: the first paint at the new size, and the slowest of the others
// in the second after it, against the median paint from then until the next
// resize (or the end).
void printResizes(const Run& run) {
    for (std::size_t i = 0; i < run.resizes.size(); ++i) {
        const Resize& r = run.resizes[i];
        const double end = i + 1 < run.resizes.size() ? run.resizes[i + 1].at : run.seconds;
        std::vector<double> phase;
        double first = -1, slowest = 0;
        for (std::size_t k = 0; k < run.paintMs.size(); ++k) {
            if (run.paintAt[k] < r.at || run.paintAt[k] >= end) continue;
            phase.push_back(run.paintMs[k]);
            if (first < 0)
                first = run.paintMs[k];
            else if (run.paintAt[k] < r.at + 1.0)
                slowest = std::max(slowest, run.paintMs[k]);
        }
        const double median = percentile(phase, 0.5);
        // The first paint at a new size also pays for the driver's new
        // colour and depth buffers, so it is shown apart.
        std::printf("resize          to %d x %d at %.0f s: first paint %.2f ms, slowest other "
                    "paint within 1 s %.2f ms, median paint there %.2f ms (%.2fx, %.2fx)\n",
                    r.width, r.height, r.at, first, slowest, median,
                    median > 0 ? first / median : 0, median > 0 ? slowest / median : 0);
    }
}

// Runs the program in a fresh folder holding `file` as "UnicodeGB.txt".
int runProgram(const char* what, const std::vector<unsigned char>& file, double seconds,
               int width = 0, int height = 0, std::vector<Resize> resizes = {},
               Placement where = {}, bool countWork = false) {
    std::optional<fixtures::ProgramFolder> folder(std::in_place, &file);
    Run run;
    run.runFor = std::chrono::duration<double>(seconds);
    run.width = width;
    run.height = height;
    run.resizes = std::move(resizes);
    run.countWork = countWork;
    current = &run;
    {
        TApplication Application;
        if (where.root) Application.DrawInto(0);
        Application.PaintDelay = where.delay;
        Application.Initialize();
        Application.Title = "3D Zindelor";
        MeasuredForm* form = nullptr;
        Application.CreateForm(form);
        Application.Run();
    }
    folder.reset(); // back where it started, before printing

    std::printf("file            %s, %zu bytes, %d glyph lists\n", what, file.size(),
                GlyphCount.load());
    if (width) std::printf("window          %d x %d outer\n", width, height);
    if (where.root) std::printf("window          the screen's root window (--root)\n");
    if (where.delay)
        std::printf("delay           %lld us between the starts of two paints\n",
                    static_cast<long long>(where.delay->count()));
    std::printf("first frame     %.0f ms after process start, %.0f ms after the window object "
                "was made (start-up sequence %.0f ms, first paint %.0f ms)\n",
                run.firstFrameSinceStart * 1e3,
                std::chrono::duration<double, std::milli>(run.firstFrame - run.created).count(),
                run.startUpMs, run.firstPaintMs);
    std::printf("paint           median %.2f ms, 95th percentile %.2f ms, max %.2f ms "
                "(%zu frames; 16.7 ms allows 60 fps)\n",
                percentile(run.paintMs, 0.5), percentile(run.paintMs, 0.95),
                percentile(run.paintMs, 1.0), run.paintMs.size());
    for (double worst : run.pickWorstMs)
        std::printf("new pick        slowest paint within 0.5 s: %.2f ms\n", worst);
    printResizes(run);
    if (run.seconds > 0) {
        std::printf("frames shown    %.1f per second over %.1f s\n",
                    (run.paintMs.size() - 1) / run.seconds, run.seconds);
        std::printf("clock thread    %.2f%% of one core\n", 100 * run.clockCpu / run.seconds);
        std::printf("whole process   %.1f%% of one core\n", 100 * run.processCpu / run.seconds);
        if (run.paintMs.size() > 1)
            std::printf("CPU per frame   %.2f ms\n",
                        1e3 * run.processCpu / double(run.paintMs.size() - 1));
    }
    std::printf("peak resident   %.1f MiB (%.1f MiB at the end)\n", peakResidentMiB(),
                run.residentAtEnd);
    if (run.counts) {
        const FrameCounts& c = *run.counts;
        std::printf("gl work         per frame, 24 set phases of a cycle, glyph 0 in front: "
                    "%.0f triangles, %.0f vertex runs, %.0f fragment runs, %.0f samples passed, "
                    "%.0f fragments covered (hidden or not)\n",
                    c.triangles, c.vertexInvocations, c.fragmentInvocations, c.samplesPassed,
                    c.fragmentsCovered);
        const PartTriangles& p = run.parts;
        std::printf("triangles       per frame by part: wall caps %zu, wall sides %zu, front pair "
                    "%zu, the pick's wall cell %zu (its fine solid); %zu in all\n",
                    p.wallCaps, p.wallSides, p.frontPair, p.pickInWall,
                    p.wallCaps + p.wallSides + p.frontPair + p.pickInWall);
    } else if (run.countWork) {
        std::printf("gl work         not counted: no pipeline-statistics query here\n");
    }
    return run.paintMs.empty() ? 1 : 0;
}

std::vector<unsigned char> bundledSample() {
    std::ifstream in(fs::path(VASTREME_SOURCE_DIR) / "data" / "UnicodeGB.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

int benchFrames() {
    return runProgram("bundled sample", bundledSample(), 16, 0, 0, {}, {}, true); // two new picks
}

int benchFramesFullHd() {
    // Needs a screen of at least 1920 x 1080 (xvfb-run -s "-screen 0 1920x1080x24").
    return runProgram("bundled sample", bundledSample(), 10, 1920, 1080, {}, {}, true);
}

int benchFramesResize() {
    // Needs a screen of at least 1920 x 1080, as frames-1080 does.
    return runProgram("bundled sample", bundledSample(), 15, 0, 0,
                      {{5, 1920, 1080}, {10, 524, 462}});
}

int benchFramesRoot() {
    // The screensaver's --root mode on the root window of a 1920 x 1080
    // screen, paced as the window is (no delay), to set beside frames-1080.
    return runProgram("bundled sample", bundledSample(), 10, 0, 0, {},
                      {true, std::chrono::microseconds(0)});
}

int benchFramesRootDelay() {
    // The same with the screensaver's default --delay 30000.
    return runProgram("bundled sample", bundledSample(), 10, 0, 0, {},
                      {true, std::chrono::microseconds(30000)});
}

int benchStartupEmpty() {
    return runProgram("empty file", {}, 1);
}

int benchStartupBlock() {
    return runProgram("GB2312 hanzi block", fixtures::hanziBlockFile(), 2);
}

int benchStartupAllCodes() {
    std::vector<unsigned char> file;
    for (int code = 0; code < 65536; ++code) {
        file.push_back(static_cast<unsigned char>(code >> 8));
        file.push_back(static_cast<unsigned char>(code & 0xFF));
    }
    return runProgram("all 65,536 codes", file, 2);
}

int benchStartupRandom() {
    std::vector<unsigned char> file(1 << 20);
    std::mt19937 random(20261215);
    for (auto& byte : file)
        byte = static_cast<unsigned char>(random());
    return runProgram("1 MiB of random bytes", file, 2);
}

int benchStartupRandom16MiB() {
    std::vector<unsigned char> file(16 << 20);
    std::mt19937 random(20261216);
    for (auto& byte : file)
        byte = static_cast<unsigned char>(random());
    return runProgram("16 MiB of random bytes", file, 2);
}
