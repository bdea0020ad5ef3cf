// Building glyph solids a slice at a time on the page's one thread and
// uploading each into WebGL 2 buffers.
#include "glyphs/web/glyph_buffers.h"

#include <algorithm>
#include <stdexcept>

namespace glyphs {

namespace {
// Glyph indices are 16-bit in every face format stb_truetype reads.
constexpr std::size_t kGlyphNames = std::size_t{1} << 16;
} // namespace

struct GlyphBuffers::Glyph {
    Solid solid;
    double builtAt = 0; // em, the tolerance the solid was built at; 0: none built
    double target = 0;  // em, the finest its wall cells need
    HiddenSides hidden; // the sides none of its cells shows
    float advance = -1; // em; below 0: not asked yet
};

GlyphBuffers::GlyphBuffers(const Typeface& typeface, GlyphCodeArray codes,
                           std::span<const double> cellToleranceEm, double frontToleranceEm,
                           std::span<const HiddenSides> cellHiddenSides)
    : codes_(std::move(codes)), builder_(std::make_unique<GlyphMeshBuilder>(typeface)),
      glyphOfCode_(std::size_t{1} << 16, -1),
      cellHidden_(cellHiddenSides.begin(), cellHiddenSides.end()),
      frontTolerance_(frontToleranceEm), glyphs_(kGlyphNames), front_(codes_.size()) {
    setWallTolerances(cellToleranceEm);
}

GlyphBuffers::~GlyphBuffers() {
    release(frontSolid_);
    for (auto& glyph : glyphs_)
        if (glyph) release(glyph->solid);
}

unsigned GlyphBuffers::glyphOf(std::size_t k) {
    std::int32_t& glyph = glyphOfCode_[codes_[k]];
    if (glyph < 0) {
        const unsigned index = builder_->glyphIndex(decoder_.decode(codes_[k]));
        glyph = index < kGlyphNames ? static_cast<std::int32_t>(index) : 0;
    }
    return static_cast<unsigned>(glyph);
}

std::vector<char32_t> GlyphBuffers::charactersLacking() {
    // Each distinct code once: a text repeats its characters, and a long
    // one holds millions of codes but at most 65536 distinct ones.
    std::vector<bool> seen(std::size_t{1} << 16, false);
    std::vector<char32_t> lacking;
    for (std::size_t k = 0; k < size(); ++k) {
        if (seen[codes_[k]]) continue;
        seen[codes_[k]] = true;
        const char32_t c = decoder_.decode(codes_[k]);
        if (c != 0 && glyphOf(k) == 0) lacking.push_back(c);
    }
    std::sort(lacking.begin(), lacking.end());
    return lacking;
}

GlyphBuffers::Glyph& GlyphBuffers::wallGlyph(unsigned glyph) {
    std::unique_ptr<Glyph>& g = glyphs_[glyph];
    if (!g) g = std::make_unique<Glyph>();
    return *g;
}

void GlyphBuffers::showInFront(std::size_t k) {
    if (k >= size() || k == front_) return;
    front_ = k;
    const unsigned glyph = glyphOf(k);
    if (frontBuilt_ && glyph == frontGlyph_) return; // the same glyph: its fine solid stays
    frontGlyph_ = glyph;
    frontBuilt_ = false;
}

void GlyphBuffers::setWallTolerances(std::span<const double> cellToleranceEm) {
    cellTolerance_.assign(cellToleranceEm.begin(), cellToleranceEm.end());
    planWall();
}

// Each wall glyph's finest tolerance and the sides hidden in all its cells,
// as the display lists plan theirs.
void GlyphBuffers::planWall() {
    const std::size_t cells = std::min(cellTolerance_.size(), size());
    for (unsigned glyph : wallGlyphs_)
        glyphs_[glyph]->target = 0;
    wallGlyphs_.clear();
    std::vector<bool> seen(kGlyphNames, false);
    for (std::size_t k = 0; k < cells; ++k) {
        const unsigned glyph = glyphOf(k);
        Glyph& g = wallGlyph(glyph);
        const HiddenSides hidden = k < cellHidden_.size() ? cellHidden_[k] : HiddenSides{};
        if (!seen[glyph]) {
            wallGlyphs_.push_back(glyph);
            g.target = cellTolerance_[k];
            g.hidden = hidden;
        } else {
            g.target = std::min(g.target, cellTolerance_[k]);
            g.hidden = commonHiddenSides(g.hidden, hidden);
        }
        seen[glyph] = true;
    }
}

std::size_t GlyphBuffers::needed() const {
    return (front_ < size() ? 1 : 0) + wallGlyphs_.size();
}

std::size_t GlyphBuffers::built() const {
    std::size_t n = front_ < size() && frontBuilt_ ? 1 : 0;
    for (unsigned glyph : wallGlyphs_)
        if (glyphs_[glyph]->builtAt == glyphs_[glyph]->target) ++n;
    return n;
}

std::size_t GlyphBuffers::build(std::chrono::steady_clock::time_point until) {
    bool first = true;
    auto next = wallGlyphs_.begin();
    for (;;) {
        if (!first && std::chrono::steady_clock::now() >= until) break;
        if (front_ < size() && !frontBuilt_) {
            upload(frontSolid_,
                   buildSolidOrEmptyCell(*builder_, frontGlyph_, frontTolerance_, Back::capped,
                                         CapShape::reshaped, OutlinePoints::simplified));
            frontBuilt_ = true;
        } else {
            next = std::find_if(next, wallGlyphs_.end(), [&](unsigned glyph) {
                return glyphs_[glyph]->builtAt != glyphs_[glyph]->target;
            });
            if (next == wallGlyphs_.end()) break;
            Glyph& g = *glyphs_[*next];
            upload(g.solid,
                   buildSolidOrEmptyCell(*builder_, *next, g.target, Back::open, CapShape::reshaped,
                                         OutlinePoints::simplified, g.hidden));
            g.builtAt = g.target;
        }
        first = false;
    }
    return needed() - built();
}

const GlyphBuffers::Solid* GlyphBuffers::solidOf(std::size_t k) {
    if (k == front_ && frontBuilt_) return &frontSolid_;
    const std::unique_ptr<Glyph>& g = glyphs_[glyphOf(k)];
    return g && g->builtAt > 0 ? &g->solid : nullptr;
}

float GlyphBuffers::advanceOf(std::size_t k) {
    Glyph& g = wallGlyph(glyphOf(k));
    if (g.advance < 0) {
        try {
            g.advance = builder_->advance(glyphOf(k));
        } catch (const std::runtime_error&) {
            g.advance = 1; // one em, as an empty cell the face cannot give
        }
    }
    return g.advance;
}

void GlyphBuffers::forgetBuffers() {
    // Deleting on a lost context does nothing in GL, but frees the names'
    // slots in the module's tables, which would otherwise keep every lost
    // buffer for as long as the page runs.
    release(frontSolid_);
    frontBuilt_ = false;
    for (auto& glyph : glyphs_)
        if (glyph) {
            release(glyph->solid);
            glyph->builtAt = 0;
        }
}

void GlyphBuffers::upload(Solid& solid, const GlyphMesh& mesh) {
    if (!solid.vertexArray) {
        glGenVertexArrays(1, &solid.vertexArray);
        glGenBuffers(1, &solid.vertices);
        glGenBuffers(1, &solid.indices);
        glBindVertexArray(solid.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, solid.vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, solid.indices); // kept by the vertex array
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    } else {
        glBindVertexArray(solid.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, solid.vertices);
    }
    // The sides as the lists' strips cut them, (a, a+1, b) and (b, a+1, b+1)
    // rather than the quad's own diagonal, so that their colours blend
    // across the same edge as on the desktop.
    std::vector<std::uint32_t> indices(mesh.indices.begin(),
                                       mesh.indices.begin() + std::ptrdiff_t(mesh.sideStart));
    for (std::size_t q = mesh.sideStart; q + 5 < mesh.indices.size(); q += 6) {
        const std::uint32_t a = mesh.indices[q], b = mesh.indices[q + 5];
        indices.insert(indices.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    solid.indexCount = static_cast<GLsizei>(indices.size());
}

void GlyphBuffers::release(Solid& solid) {
    if (!solid.vertexArray) return;
    glDeleteVertexArrays(1, &solid.vertexArray);
    glDeleteBuffers(1, &solid.vertices);
    glDeleteBuffers(1, &solid.indices);
    solid = {};
}

} // namespace glyphs
