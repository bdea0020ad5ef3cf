// Compiling the glyph lists: distinct glyphs are built into meshes by worker
// threads, and the calling (GL) thread compiles each mesh into a shared solid
// as it arrives, then frees it, so memory follows the glyphs in flight and
// the distinct glyphs, not the number of codes.
#include "glyphs/glyph_lists.h"

#include <GL/gl.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_mesh.h"

namespace glyphs {

namespace {

// The distinct solids a run of codes needs. Codes that decode to the same
// glyph share it, and every code the face cannot draw shares glyph 0. Each
// distinct code is decoded once, however often it repeats.
struct SolidPlan {
    std::vector<unsigned> glyphs;       // glyph index of solid s, in first-use order
    std::vector<std::uint32_t> solidOf; // solid of code k
    std::vector<float> advances;        // advance of solid s, em
};

SolidPlan planSolids(GlyphMeshBuilder& builder, std::span<const std::uint16_t> codes) {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> solidOfCode(1 << 16, kNone);
    std::unordered_map<unsigned, std::uint32_t> solidOfGlyph;
    GbkDecoder decoder;
    SolidPlan plan;
    plan.solidOf.resize(codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) {
        std::uint32_t& solid = solidOfCode[codes[k]];
        if (solid == kNone) {
            const unsigned glyph = builder.glyphIndex(decoder.decode(codes[k]));
            auto [it, added] =
                solidOfGlyph.try_emplace(glyph, static_cast<std::uint32_t>(plan.glyphs.size()));
            if (added) {
                plan.glyphs.push_back(glyph);
                plan.advances.push_back(builder.advance(glyph));
            }
            solid = it->second;
        }
        plan.solidOf[k] = solid;
    }
    return plan;
}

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

void compileSolid(GLuint name, const GlyphMesh& mesh) {
    glNewList(name, GL_COMPILE);
    if (!mesh.indices.empty()) {
        // Client arrays are read at compile time; the list keeps its own copy.
        glInterleavedArrays(GL_N3F_V3F, 0, mesh.vertices.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                       mesh.indices.data());
    }
    glEndList();
}

} // namespace

void GlyphLists::compileList(std::size_t k) {
    const std::uint32_t solid = solidOf_[k];
    glNewList(static_cast<GLuint>(firstList_ + k), GL_COMPILE);
    glCallList(static_cast<GLuint>(solidBase_ + solid));
    glTranslatef(advances_[solid], 0, 0);
    glEndList();
}

void GlyphLists::ensureList(std::size_t k) {
    if (k < eager_ || k >= size()) return;
    if (compiledLate_[k - eager_]) return;
    compileList(k);
    compiledLate_[k - eager_] = true;
}

GlyphLists compileGlyphLists(const Typeface& typeface, std::span<const std::uint16_t> codes,
                             std::uint32_t firstList, std::size_t eagerLists) {
    GlyphLists lists;
    if (codes.empty()) return lists;
    GlyphMeshBuilder planner(typeface);
    SolidPlan plan = planSolids(planner, codes);

    // Shared solids go right after the per-code range, so they never collide with it.
    const std::uint64_t solidBase = std::uint64_t{firstList} + codes.size();
    if (firstList == 0 || solidBase + plan.glyphs.size() > std::numeric_limits<GLuint>::max())
        throw std::length_error("too many glyph codes for GL list names");
    lists.firstList_ = firstList;
    lists.solidBase_ = static_cast<std::uint32_t>(solidBase);
    lists.eager_ = std::min(eagerLists, codes.size());
    lists.solidOf_ = std::move(plan.solidOf);
    lists.advances_ = std::move(plan.advances);
    lists.compiledLate_.assign(codes.size() - lists.eager_, false);

    // The calling thread is busy compiling (Mesa's list compile costs about as
    // much as building the mesh), so it takes one core of its own.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workerCount = std::clamp<std::size_t>(cores - 1, 1, plan.glyphs.size());
    MeshQueue queue(plan.glyphs.size(), 16 * workerCount);
    std::vector<std::jthread> workers;
    struct StopOnExit {
        MeshQueue& queue;
        std::vector<std::jthread>& workers;
        ~StopOnExit() {
            queue.stop();
            workers.clear(); // joins
        }
    } stopOnExit{queue, workers};
    for (std::size_t w = 0; w < workerCount; ++w) {
        workers.emplace_back([&] {
            try {
                GlyphMeshBuilder builder(typeface);
                std::size_t solid = 0;
                while (queue.claim(solid))
                    queue.deliver(solid, builder.build(plan.glyphs[solid]));
            } catch (...) {
                queue.fail(std::current_exception());
            }
        });
    }

    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    std::size_t nextCode = 0;
    // Per-code lists only name their solid and its advance, so they are
    // compiled while the workers are busy: a chunk whenever the next mesh has
    // not arrived yet.
    auto compileCodeLists = [&](std::size_t upTo) {
        for (; nextCode < upTo; ++nextCode)
            lists.compileList(nextCode);
    };
    GlyphMesh mesh;
    try {
        for (std::size_t solid = 0; solid < plan.glyphs.size(); ++solid) {
            while (!queue.tryTake(solid, mesh, nextCode == lists.eager_))
                compileCodeLists(std::min(lists.eager_, nextCode + 4096));
            compileSolid(static_cast<GLuint>(solidBase + solid), mesh);
            mesh = GlyphMesh{};
        }
        compileCodeLists(lists.eager_);
    } catch (...) {
        glPopClientAttrib();
        throw;
    }
    glPopClientAttrib();
    return lists;
}

} // namespace glyphs
