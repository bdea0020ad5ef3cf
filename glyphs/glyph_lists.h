// Glyph solids compiled into GL display lists, one list per code, in file order.
//
// List firstList + k draws code k's solid (front face at z = 0, back face at
// z = -0.2, 1 unit = 1 em) and then translates by the glyph's advance along
// +x, so lists called one after another lay their glyphs side by side. The
// list only calls a shared solid and advances: codes of the same glyph share
// one solid.
//
// Lists and solids are made when something is first shown, never for the
// whole file: start-up makes the first codes' (the wall), a new front glyph
// makes its own. So start-up time and memory follow the screen, not the file.
//
// Two finenesses, both the scene's to choose: the wall's solids are flattened
// to tolerances that follow the window, one per wall cell (the first codes,
// one a cell), so far rows are built coarser than near ones
// (setWallTolerances); a glyph shown in several cells is built for the
// finest of them, any other glyph for the wall's finest; the front
// glyph, seen up to seven times larger, to a fixed finer one given when the
// lists are made. One fine solid exists at a time: the list of
// the code in front calls it, and goes back to the code's wall solid when
// another code takes its place. When the wall's tolerance changes, its solids
// are rebuilt a few at a time (refineWall) under the same names, so the lists
// that call them never change and the old solid is drawn until its
// replacement is compiled.
//
// Wall solids have no back cap: the wall never turns its back to the eye.
// The front solid, which spins, is closed. Every solid culls its own back
// faces (counter-clockwise from outside) and restores the enable state before
// it returns, so the GL state around the list calls is left as it was.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "glyphs/glyph_code_array.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"

namespace glyphs {

// Name of the display list of the glyph with index 0 in file order.
inline constexpr std::uint32_t GlyphListBase = 1000;

// The list names the window deletes itself at tear-down (FormDestroy): the
// block of this many names from GlyphListBase on, whatever the file's length,
// as the window always has. Lists past the block (a file of more codes) and
// every solid (named after the last code's list) are not deleted one by one:
// they go with the GL context, which tear-down deletes right after.
inline constexpr std::int32_t kTearDownListCount = 256;

class GlyphLists {
public:
    GlyphLists(); // no codes, no lists
    ~GlyphLists();
    GlyphLists(GlyphLists&&) noexcept;
    GlyphLists& operator=(GlyphLists&&) noexcept;

    // Number of codes: lists firstList .. firstList + size() - 1.
    std::size_t size() const { return codes_.size(); }
    // Whether list firstList + k exists and draws code k.
    bool isReady(std::size_t k) const { return k < ready_.size() && ready_[k]; }
    // Wall solids compiled so far (each distinct glyph once).
    std::size_t solidCount() const { return solidCount_; }
    // GL name of the wall solid that code k's list calls (existing or not).
    std::uint32_t solidName(std::size_t k);
    // GL name of the one fine solid, drawn by the list of the code in front.
    std::uint32_t frontSolidName() const { return solidBase_ + kGlyphNames; }
    // The code whose list calls the fine solid, or size() when none does.
    std::size_t front() const { return front_; }

    // Triangles a solid sends each time it is drawn, caps and sides apart.
    struct SolidTriangles {
        std::size_t caps = 0;
        std::size_t sides = 0;
    };
    // Those of the wall solid code k's list calls when not in front; none
    // when it has no list or k >= size().
    SolidTriangles wallSolidTriangles(std::size_t k) const;
    // Those of the fine solid.
    SolidTriangles frontSolidTriangles() const { return frontTriangles_; }

    // Makes list firstList + k draw code k, building its wall solid if no
    // code has needed it yet. Does nothing for k >= size(). The calling
    // thread must have the lists' GL context current and not be compiling.
    void ensureList(std::size_t k);

    // Makes list firstList + k draw code k with the fine solid; the list
    // that did so before goes back to its wall solid (or, if that was never
    // built, waits for ensureList). Does nothing when k is already in front
    // or k >= size(). Same thread rule as ensureList.
    void showInFront(std::size_t k);

    // The wall's finest tolerance, em, of those last asked for.
    double wallTolerance() const { return wallTolerance_; }
    // The tolerance asked for each wall cell, em, cell k showing code k.
    const std::vector<double>& wallTolerances() const { return cellTolerance_; }
    // Asks for wall solids flattened to toleranceEm from now on, every cell
    // alike. Solids built at another fineness stay as they are until
    // refineWall rebuilds them.
    void setWallTolerance(double toleranceEm);
    // The same, cell k at cellToleranceEm[k]; cells past the wall's first
    // codes are ignored, and cells it has with no value take the finest given.
    void setWallTolerances(std::span<const double> cellToleranceEm);
    // The tolerance glyph g's wall solid is (or is to be) built at, em.
    double wallToleranceOf(unsigned glyph) const;
    // Rebuilds wall solids at the asked fineness, one after another, until
    // `until` has passed; at least one per call while any is left, so a slow
    // machine still gets there. Returns how many are left. Same thread rule
    // as ensureList.
    std::size_t refineWall(std::chrono::steady_clock::time_point until);

private:
    friend GlyphLists compileGlyphLists(const Typeface&, GlyphCodeArray, std::uint32_t,
                                        std::span<const double>, double, CapShape, OutlinePoints,
                                        std::span<const HiddenSides>);
    struct Builder;

    // Glyph indices are 16-bit in every face format FreeType reads, so the
    // wall solid of glyph g is named solidBase_ + g and the fine one after them.
    static constexpr std::uint32_t kGlyphNames = 1u << 16;

    unsigned glyphOf(std::size_t k);
    // Sets the cells' tolerances and each wall glyph's finest of them.
    void planTolerances(std::span<const double> cellToleranceEm);
    // Lists the built wall solids at another fineness than planned, for refineWall.
    void listStale();
    void buildWallSolid(unsigned glyph);
    void compileWallSolid(unsigned glyph, const GlyphMesh& mesh, double toleranceEm);
    void compileList(std::size_t k, std::uint32_t solid, unsigned glyph);

    GlyphCodeArray codes_; // the file's codes, 2 bytes each
    std::uint32_t firstList_ = 0;
    std::uint32_t solidBase_ = 0;
    std::vector<bool> ready_; // list firstList + k draws code k
    // The tolerance glyph g's wall solid was built at; 0: none built yet.
    std::vector<float> wallSolidTolerance_;
    std::size_t solidCount_ = 0;
    std::size_t front_ = 0;
    SolidTriangles frontTriangles_;
    std::size_t wallCodes_ = 0;               // codes 0 .. wallCodes_ - 1 were built at start-up
    double wallTolerance_ = kWallToleranceEm; // the finest of cellTolerance_
    std::vector<double> cellTolerance_;       // em, one per wall code
    // Glyph g's wall tolerance when it shows on the wall; 0: wallTolerance_.
    std::vector<float> glyphTarget_;
    // Glyph g's wall solid leaves out the sides hidden in every cell showing
    // it; empty: no glyph leaves any out.
    std::vector<HiddenSides> glyphHidden_;
    HiddenSides hiddenOf(unsigned glyph) const {
        return glyph < glyphHidden_.size() ? glyphHidden_[glyph] : HiddenSides{};
    }
    double frontTolerance_ = 0;              // em, the fine solid's; set when the lists are made
    CapShape capShape_ = CapShape::reshaped; // for every solid, wall and front
    OutlinePoints outline_ = OutlinePoints::simplified;
    // Glyphs whose wall solid is at another fineness, the next to rebuild last.
    std::vector<unsigned> stale_;
    std::unique_ptr<Builder> builder_; // for solids made after start-up
};

// Makes the lists of codes 0 .. min(first, codes.size()) - 1 and their wall
// solids, flattened to wallToleranceEm, building the meshes on worker threads
// while the calling thread, which must have a current GL context, compiles
// them. The other codes get their lists when first shown
// (GlyphLists::ensureList, showInFront); the fine solid of the code in front
// is flattened to frontToleranceEm. Solids take the names after
// firstList + codes.size() - 1, so no code's list collides with them. Throws
// std::length_error when those names would pass the largest GL name. Every
// solid, then and later, cuts its caps as capShape says.
GlyphLists compileGlyphLists(const Typeface& typeface, GlyphCodeArray codes,
                             std::uint32_t firstList, std::size_t first, double wallToleranceEm,
                             double frontToleranceEm, CapShape capShape = CapShape::reshaped,
                             OutlinePoints outline = OutlinePoints::simplified);

// The same with a tolerance per wall cell: the first cellToleranceEm.size()
// codes are the wall's, code k's solid built at least as finely as
// cellToleranceEm[k] (setWallTolerances). With cellHiddenSides (one per
// cell), a glyph's wall solid leaves out the sides hidden in all its cells.
GlyphLists compileGlyphLists(const Typeface& typeface, GlyphCodeArray codes,
                             std::uint32_t firstList, std::span<const double> cellToleranceEm,
                             double frontToleranceEm, CapShape capShape = CapShape::reshaped,
                             OutlinePoints outline = OutlinePoints::simplified,
                             std::span<const HiddenSides> cellHiddenSides = {});

} // namespace glyphs
