// Compiling the glyph lists. At start-up worker threads build the first
// codes' meshes and the calling (GL) thread compiles each into a solid as it
// arrives, then frees it, so memory follows the glyphs in flight. Later
// solids (a new front glyph, the wall at a new fineness) are built on the GL
// thread itself: one glyph takes about a millisecond.
#include "glyphs/glyph_lists.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_mesh.h"

namespace glyphs {

namespace {

// Meshes handed from the workers to the GL thread, in solid order. Workers
// stay at most `window` solids ahead of the compiler so finished meshes
// never pile up.
class MeshQueue {
public:
    MeshQueue(std::size_t count, std::size_t window)
        : slots_(count), ready_(count), window_(window) {}

    // Next solid for a worker, or false when there is no more work.
    bool claim(std::size_t& solid) {
        std::unique_lock lock(mutex_);
        workerWake_.wait(
            lock, [&] { return failed_ || next_ >= slots_.size() || next_ < consumed_ + window_; });
        if (failed_ || next_ >= slots_.size()) return false;
        solid = next_++;
        return true;
    }

    void deliver(std::size_t solid, GlyphMesh mesh) {
        {
            std::lock_guard lock(mutex_);
            slots_[solid] = std::move(mesh);
            ready_[solid] = true;
        }
        compilerWake_.notify_one();
    }

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = error;
            failed_ = true;
        }
        compilerWake_.notify_one();
        workerWake_.notify_all();
    }

    // The mesh of the solid, if it has arrived; rethrows a worker's failure.
    bool tryTake(std::size_t solid, GlyphMesh& mesh, bool wait) {
        std::unique_lock lock(mutex_);
        if (wait) compilerWake_.wait(lock, [&] { return failed_ || ready_[solid]; });
        if (error_) std::rethrow_exception(error_);
        if (!ready_[solid]) return false;
        mesh = std::move(slots_[solid]);
        slots_[solid] = GlyphMesh{};
        consumed_ = solid + 1;
        lock.unlock();
        workerWake_.notify_all();
        return true;
    }

    void stop() { fail(nullptr); }

private:
    std::mutex mutex_;
    std::condition_variable workerWake_;
    std::condition_variable compilerWake_;
    std::vector<GlyphMesh> slots_;
    std::vector<bool> ready_;
    std::size_t window_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool failed_ = false;
    std::exception_ptr error_;
};

void emit(const MeshVertex& v) {
    glNormal3fv(v.normal);
    glVertex3fv(v.position);
}

// Caps as triangles, sides as strips: Mesa's list compiler costs about
// the same per vertex sent, and a strip sends one vertex pair per edge where
// triangles send six vertices. The solid culls its back faces, inside its own
// enable-state bracket: closed, or open only where no eye reaches, the faces
// turned away are never the ones in front.
void compileSolid(GLuint name, const GlyphMesh& mesh) {
    glNewList(name, GL_COMPILE);
    if (!mesh.indices.empty()) {
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(GL_CULL_FACE); // counter-clockwise from outside: back faces never show
        glBegin(GL_TRIANGLES);
        for (std::size_t i = 0; i < mesh.sideStart; ++i)
            emit(mesh.vertices[mesh.indices[i]]);
        glEnd();
        // Side quad (a, a+1, b+1, a, b+1, b): front a, b and back a+1, b+1.
        // Quads that follow on (this a is the last b) extend the strip.
        bool open = false;
        std::uint32_t last = 0;
        for (std::size_t q = mesh.sideStart; q + 5 < mesh.indices.size(); q += 6) {
            const std::uint32_t a = mesh.indices[q], b = mesh.indices[q + 5];
            if (!open || a != last) {
                if (open) glEnd();
                glBegin(GL_TRIANGLE_STRIP);
                emit(mesh.vertices[a]);
                emit(mesh.vertices[a + 1]);
                open = true;
            }
            emit(mesh.vertices[b]);
            emit(mesh.vertices[b + 1]);
            last = b;
        }
        if (open) glEnd();
        glPopAttrib();
    }
    glEndList();
}

} // namespace

// What the GL thread keeps for solids made after start-up: its own builder,
// and what it has learnt about each code and glyph.
struct GlyphLists::Builder {
    explicit Builder(const Typeface& typeface) : mesh(typeface) {}
    GlyphMeshBuilder mesh;
    GbkDecoder decoder;
    std::vector<std::int32_t> glyphOfCode = std::vector<std::int32_t>(1 << 16, -1);
    std::vector<float> advanceOfGlyph = std::vector<float>(kGlyphNames, 0.0f);
    std::vector<SolidTriangles> trianglesOfGlyph = std::vector<SolidTriangles>(kGlyphNames);
};

namespace {

GlyphLists::SolidTriangles trianglesOf(const GlyphMesh& mesh) {
    return {mesh.sideStart / 3, (mesh.indices.size() - mesh.sideStart) / 3};
}

} // namespace

GlyphLists::SolidTriangles GlyphLists::wallSolidTriangles(std::size_t k) const {
    if (k >= size() || !ready_[k]) return {};
    const std::int32_t glyph = builder_->glyphOfCode[codes_[k]];
    return glyph < 0 ? SolidTriangles{} : builder_->trianglesOfGlyph[unsigned(glyph)];
}

GlyphLists::GlyphLists() = default;
GlyphLists::~GlyphLists() = default;
GlyphLists::GlyphLists(GlyphLists&&) noexcept = default;
GlyphLists& GlyphLists::operator=(GlyphLists&&) noexcept = default;

unsigned GlyphLists::glyphOf(std::size_t k) {
    std::int32_t& glyph = builder_->glyphOfCode[codes_[k]];
    if (glyph < 0) {
        const unsigned index = builder_->mesh.glyphIndex(builder_->decoder.decode(codes_[k]));
        glyph = index < kGlyphNames ? static_cast<std::int32_t>(index) : 0;
    }
    return static_cast<unsigned>(glyph);
}

std::uint32_t GlyphLists::solidName(std::size_t k) {
    return solidBase_ + glyphOf(k);
}

void GlyphLists::compileList(std::size_t k, std::uint32_t solid, unsigned glyph) {
    glNewList(static_cast<GLuint>(firstList_ + k), GL_COMPILE);
    glCallList(static_cast<GLuint>(solid));
    glTranslatef(builder_->advanceOfGlyph[glyph], 0, 0);
    glEndList();
}

void GlyphLists::compileWallSolid(unsigned glyph, const GlyphMesh& mesh, double toleranceEm) {
    compileSolid(static_cast<GLuint>(solidBase_ + glyph), mesh);
    builder_->advanceOfGlyph[glyph] = mesh.advance;
    builder_->trianglesOfGlyph[glyph] = trianglesOf(mesh);
    if (wallSolidTolerance_[glyph] == 0) ++solidCount_;
    wallSolidTolerance_[glyph] = static_cast<float>(toleranceEm);
}

double GlyphLists::wallToleranceOf(unsigned glyph) const {
    const float target = glyph < glyphTarget_.size() ? glyphTarget_[glyph] : 0.0f;
    return target > 0 ? double(target) : wallTolerance_;
}

void GlyphLists::planTolerances(std::span<const double> cellToleranceEm) {
    const std::size_t cells = std::min(wallCodes_, size());
    const std::size_t given = std::min(cells, cellToleranceEm.size());
    cellTolerance_.assign(cellToleranceEm.begin(), cellToleranceEm.begin() + std::ptrdiff_t(given));
    if (given > 0) wallTolerance_ = *std::min_element(cellTolerance_.begin(), cellTolerance_.end());
    cellTolerance_.resize(cells, wallTolerance_);
    if (!builder_) return; // no codes: no glyphs
    glyphTarget_.assign(kGlyphNames, 0.0f);
    for (std::size_t k = 0; k < cells; ++k) { // a glyph in two cells: the finer
        float& target = glyphTarget_[glyphOf(k)];
        const auto cell = static_cast<float>(cellTolerance_[k]);
        target = target == 0 ? cell : std::min(target, cell);
    }
}

void GlyphLists::buildWallSolid(unsigned glyph) {
    const double tolerance = wallToleranceOf(glyph);
    compileWallSolid(glyph,
                     buildSolidOrEmptyCell(builder_->mesh, glyph, tolerance, Back::open, capShape_,
                                           outline_, hiddenOf(glyph)),
                     tolerance);
}

void GlyphLists::setWallTolerance(double toleranceEm) {
    const double before = wallTolerance_;
    wallTolerance_ = toleranceEm; // for glyphs off the wall when it has no cells
    const std::vector<double> cells(std::min(wallCodes_, size()), toleranceEm);
    if (cells.empty() && before != toleranceEm) {
        planTolerances(cells);
        listStale();
    } else {
        setWallTolerances(cells);
    }
}

void GlyphLists::setWallTolerances(std::span<const double> cellToleranceEm) {
    const std::vector<double> before = cellTolerance_;
    planTolerances(cellToleranceEm);
    if (cellTolerance_ != before) listStale();
}

void GlyphLists::listStale() {
    if (!builder_) return; // no codes: no solids
    // The wall's own glyphs first, in reading order, then any other built
    // solid (glyphs once in front); worked through from the back.
    stale_.clear();
    std::vector<bool> listed(kGlyphNames, false);
    const auto list = [&](unsigned glyph) {
        const float built = wallSolidTolerance_[glyph];
        if (built == 0 || built == static_cast<float>(wallToleranceOf(glyph)) || listed[glyph])
            return;
        listed[glyph] = true;
        stale_.push_back(glyph);
    };
    for (std::size_t k = 0; k < std::min(wallCodes_, size()); ++k)
        list(glyphOf(k));
    for (unsigned g = 0; g < kGlyphNames; ++g)
        list(g);
    std::reverse(stale_.begin(), stale_.end());
}

std::size_t GlyphLists::refineWall(std::chrono::steady_clock::time_point until) {
    bool builtOne = false;
    while (!stale_.empty()) {
        const unsigned glyph = stale_.back();
        // Built since at the new fineness: done.
        if (wallSolidTolerance_[glyph] != static_cast<float>(wallToleranceOf(glyph))) {
            if (builtOne && std::chrono::steady_clock::now() >= until) break;
            buildWallSolid(glyph);
            builtOne = true;
        }
        stale_.pop_back();
    }
    return stale_.size();
}

void GlyphLists::ensureList(std::size_t k) {
    if (k >= size() || ready_[k]) return;
    const unsigned glyph = glyphOf(k);
    if (wallSolidTolerance_[glyph] == 0) buildWallSolid(glyph);
    compileList(k, solidBase_ + glyph, glyph);
    ready_[k] = true;
}

void GlyphLists::showInFront(std::size_t k) {
    if (k >= size() || k == front_) return;
    const unsigned glyph = glyphOf(k);
    const GlyphMesh mesh = buildSolidOrEmptyCell(builder_->mesh, glyph, frontTolerance_,
                                                 Back::capped, capShape_, outline_);
    compileSolid(static_cast<GLuint>(frontSolidName()), mesh);
    frontTriangles_ = trianglesOf(mesh);
    builder_->advanceOfGlyph[glyph] = mesh.advance;
    compileList(k, frontSolidName(), glyph);
    ready_[k] = true;

    const std::size_t previous = std::exchange(front_, k);
    if (previous >= size()) return;
    const unsigned previousGlyph = glyphOf(previous);
    if (wallSolidTolerance_[previousGlyph] != 0) {
        compileList(previous, solidBase_ + previousGlyph, previousGlyph);
    } else {
        // Never on the wall: its list waits until something shows it again.
        glDeleteLists(static_cast<GLuint>(firstList_ + previous), 1);
        ready_[previous] = false;
    }
}

GlyphLists compileGlyphLists(const Typeface& typeface, GlyphCodeArray codes,
                             std::uint32_t firstList, std::size_t first, double wallToleranceEm,
                             double frontToleranceEm, CapShape capShape, OutlinePoints outline) {
    const std::vector<double> cells(std::min(first, codes.size()), wallToleranceEm);
    GlyphLists lists = compileGlyphLists(typeface, std::move(codes), firstList, cells,
                                         frontToleranceEm, capShape, outline);
    if (cells.empty()) lists.setWallTolerance(wallToleranceEm); // for glyphs shown later
    return lists;
}

GlyphLists compileGlyphLists(const Typeface& typeface, GlyphCodeArray codes,
                             std::uint32_t firstList, std::span<const double> cellToleranceEm,
                             double frontToleranceEm, CapShape capShape, OutlinePoints outline,
                             std::span<const HiddenSides> cellHiddenSides) {
    std::size_t first = cellToleranceEm.size();
    // Solids go right after the per-code range, so they never collide with it.
    const std::uint64_t solidBase = std::uint64_t{firstList} + codes.size();
    if (firstList == 0 ||
        solidBase + GlyphLists::kGlyphNames + 1 > std::numeric_limits<GLuint>::max())
        throw std::length_error("too many glyph codes for GL list names");
    GlyphLists lists;
    lists.firstList_ = firstList;
    lists.solidBase_ = static_cast<std::uint32_t>(solidBase);
    lists.codes_ = std::move(codes);
    lists.ready_.assign(lists.codes_.size(), false);
    lists.wallSolidTolerance_.assign(GlyphLists::kGlyphNames, 0.0f);
    lists.front_ = lists.codes_.size();
    lists.frontTolerance_ = frontToleranceEm;
    lists.capShape_ = capShape;
    lists.outline_ = outline;
    first = std::min(first, lists.size());
    lists.wallCodes_ = first;
    if (lists.codes_.empty()) return lists;
    lists.builder_ = std::make_unique<GlyphLists::Builder>(typeface);
    lists.planTolerances(cellToleranceEm);
    if (!cellHiddenSides.empty()) {
        lists.glyphHidden_.assign(GlyphLists::kGlyphNames, HiddenSides{});
        std::vector<bool> seen(GlyphLists::kGlyphNames, false);
        for (std::size_t k = 0; k < std::min(first, cellHiddenSides.size()); ++k) {
            const unsigned glyph = lists.glyphOf(k);
            HiddenSides& h = lists.glyphHidden_[glyph];
            h = seen[glyph] ? commonHiddenSides(h, cellHiddenSides[k]) : cellHiddenSides[k];
            seen[glyph] = true;
        }
    }

    // The distinct glyphs the first codes need, in first-use order.
    std::vector<unsigned> glyphs;
    {
        std::vector<bool> planned(GlyphLists::kGlyphNames, false);
        for (std::size_t k = 0; k < first; ++k) {
            const unsigned glyph = lists.glyphOf(k);
            if (!planned[glyph]) glyphs.push_back(glyph);
            planned[glyph] = true;
        }
    }

    // Each glyph's tolerance, read before the workers start: they share nothing else of lists.
    std::vector<double> tolerances;
    std::vector<HiddenSides> hidden;
    for (unsigned glyph : glyphs) {
        tolerances.push_back(lists.wallToleranceOf(glyph));
        hidden.push_back(lists.hiddenOf(glyph));
    }

    // A worker per core: building a mesh costs several times what compiling
    // it does, so the calling thread mostly waits for the next one.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workerCount =
        std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(glyphs.size(), 1));
    MeshQueue queue(glyphs.size(), 16 * workerCount);
    std::vector<std::jthread> workers;
    struct StopOnExit {
        MeshQueue& queue;
        std::vector<std::jthread>& workers;
        ~StopOnExit() {
            queue.stop();
            workers.clear(); // joins
        }
    } stopOnExit{queue, workers};
    for (std::size_t w = 0; w < workerCount && !glyphs.empty(); ++w) {
        workers.emplace_back([&] {
            try {
                GlyphMeshBuilder builder(typeface);
                std::size_t solid = 0;
                while (queue.claim(solid))
                    queue.deliver(solid, buildSolidOrEmptyCell(builder, glyphs[solid],
                                                               tolerances[solid], Back::open,
                                                               capShape, outline, hidden[solid]));
            } catch (...) {
                queue.fail(std::current_exception());
            }
        });
    }
    GlyphMesh mesh;
    for (std::size_t solid = 0; solid < glyphs.size(); ++solid) {
        queue.tryTake(solid, mesh, true);
        lists.compileWallSolid(glyphs[solid], mesh, tolerances[solid]);
        mesh = GlyphMesh{};
    }
    for (std::size_t k = 0; k < first; ++k)
        lists.ensureList(k);
    return lists;
}

} // namespace glyphs
