// Glyph solids in WebGL 2 buffers: the browser's sibling of the display lists
// (glyph_lists.h), which WebGL does not have. The same solids: the wall's
// open-backed, each glyph flattened as finely as its finest cell needs and
// without the sides no cell of it ever shows; the front glyph's closed and
// finer, and drawn in its own wall cell too.
//
// The page has one thread and must never hold a frame for long, so nothing
// is built when the buffers are made: build() makes solids, the front glyph
// first, until its deadline, and a frame draws the cells built so far. Each
// solid is uploaded once and its mesh freed.
//
// Units as glyph_mesh.h: 1 unit = 1 em; a cell's solid, then its advance.
#pragma once

#include <GLES3/gl3.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_array.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"

namespace glyphs {

class GlyphBuffers {
public:
    // One uploaded solid: a vertex buffer (GL_N3F_V3F layout, MeshVertex)
    // and its triangles' indices, in a vertex array ready to draw.
    struct Solid {
        GLuint vertexArray = 0;
        GLuint vertices = 0;
        GLuint indices = 0;
        GLsizei indexCount = 0;
    };

    // The codes, the first cellToleranceEm.size() of them the wall's cells,
    // with each cell's tolerance and hidden sides (one per cell, or none).
    // Needs a current WebGL 2 context for build(), not here.
    GlyphBuffers(const Typeface& typeface, GlyphCodeArray codes,
                 std::span<const double> cellToleranceEm, double frontToleranceEm,
                 std::span<const HiddenSides> cellHiddenSides);
    ~GlyphBuffers();
    GlyphBuffers(const GlyphBuffers&) = delete;
    GlyphBuffers& operator=(const GlyphBuffers&) = delete;

    std::size_t size() const { return codes_.size(); }

    // The characters of the codes that the face has no glyph for, each
    // once, in order: their cells stay empty.
    std::vector<char32_t> charactersLacking();

    // The code whose cell and front pair show the fine solid.
    void showInFront(std::size_t k);
    // The wall at new tolerances (a new canvas size): solids built at another
    // are rebuilt by build(), the old one drawn until then.
    void setWallTolerances(std::span<const double> cellToleranceEm);
    const std::vector<double>& wallTolerances() const { return cellTolerance_; }

    // Builds and uploads solids until `until`, at least one while any is
    // missing, the front glyph's first. Returns how many are still to build.
    std::size_t build(std::chrono::steady_clock::time_point until);
    // Solids the picture needs, and those of them built at their tolerance.
    std::size_t needed() const;
    std::size_t built() const;

    // What code k's cell draws: its solid (null while none is built) and its
    // advance, em, known before the solid is. k < size().
    const Solid* solidOf(std::size_t k);
    float advanceOf(std::size_t k);

    // The context is gone, and its buffers with it: every solid is to be
    // built again.
    void forgetBuffers();

private:
    struct Glyph;
    unsigned glyphOf(std::size_t k);
    Glyph& wallGlyph(unsigned glyph);
    void upload(Solid& solid, const GlyphMesh& mesh);
    static void release(Solid& solid);
    void planWall();

    GlyphCodeArray codes_;
    std::unique_ptr<GlyphMeshBuilder> builder_;
    GbkDecoder decoder_;
    std::vector<std::int32_t> glyphOfCode_; // by code; -1: not looked up yet
    std::vector<double> cellTolerance_;     // em, one per wall cell
    std::vector<HiddenSides> cellHidden_;   // one per wall cell, or none
    double frontTolerance_;
    std::vector<std::unique_ptr<Glyph>> glyphs_; // by glyph index, made as needed
    std::vector<unsigned> wallGlyphs_;           // distinct, in first-use order
    std::size_t front_;                          // size(): none
    unsigned frontGlyph_ = 0;
    Solid frontSolid_;
    bool frontBuilt_ = false;
};

} // namespace glyphs
