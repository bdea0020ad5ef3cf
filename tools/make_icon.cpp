// Draws the program's icon: one extruded glyph, 字, built by the same
// GlyphMeshBuilder as the wall, seen obliquely from the upper left and
// written as SVG on standard output. tools/make-icon runs it and turns the
// SVG into the PNG sizes and the window icon; the results are committed, so
// neither the build nor the package needs this program.
//
// The solid is painted back to front: back face, the sides that face
// the viewer (from the mesh, lit by one light), then the front face. The
// faces are the flattened outline filled under the non-zero rule, which
// merges overlapping strokes exactly as the mesh's caps do.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"

namespace {

constexpr char32_t kCharacter = U'字';
// A face named outright, so the icon comes out the same on every machine; its
// licence (SIL OFL) leaves pictures made with it free.
constexpr const char* kFamily = "Noto Serif CJK SC";
constexpr double kCanvas = 256;    // SVG user units (pixels at 256x256)
constexpr double kMargin = 22;     // around the solid, user units
constexpr double kObliqueX = 0.75; // screen shift per em of depth, rightwards
constexpr double kObliqueY = 0.55; // and downwards (the back face peeks out there)
constexpr int kShadeLevels = 32;   // sides share colours, which keeps the file small

struct Point {
    double x;
    double y;
};

// Em coordinates (y up, z towards the viewer) to canvas coordinates (y down).
struct Projection {
    double scale = 1;
    double left = 0;
    double top = 0;
    Point operator()(double x, double y, double z) const {
        return {left + scale * (x - z * kObliqueX), top - scale * (y + z * kObliqueY)};
    }
};

struct Colour {
    double r, g, b;
    std::string hex(double brightness) const {
        char text[8];
        auto channel = [&](double c) {
            return std::clamp(int(std::lround(c * brightness)), 0, 255);
        };
        std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(r), channel(g), channel(b));
        return text;
    }
};

// The large glyph's gold, as the program paints it.
constexpr Colour kGold{236, 162, 52};

// Light from the upper right, in front: the front face is bright, sides
// turned away from it are dark.
double sideBrightness(double nx, double ny) {
    const double lx = 0.45, ly = 0.55, lz = 0.70;
    const double diffuse = std::max(0.0, nx * lx + ny * ly);
    const double lit = 0.30 + 0.75 * diffuse / std::sqrt(lx * lx + ly * ly + lz * lz);
    return std::round(lit * kShadeLevels) / kShadeLevels;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// The outline at depth z as SVG path data, one closed subpath per contour.
std::string outlinePath(const std::vector<glyphs::OutlineContour>& contours, double unitsPerEm,
                        const Projection& project, double z) {
    std::string d;
    for (const auto& contour : contours) {
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Point p = project(contour[i].x / unitsPerEm, contour[i].y / unitsPerEm, z);
            d += (i == 0 ? "M" : "L") + number(p.x) + " " + number(p.y);
        }
        d += "Z";
    }
    return d;
}

struct SideQuad {
    double order;      // painted in increasing order: farther sides first
    double brightness; // of the gold
    Point corners[4];
};

// The sides the viewer sees: the mesh's side quads, each found by its
// triangle with two front-face corners.
std::vector<SideQuad> visibleSides(const glyphs::GlyphMesh& mesh, const Projection& project) {
    std::vector<SideQuad> quads;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        const glyphs::MeshVertex* v[3];
        int front[3], frontCount = 0;
        bool side = true;
        for (int k = 0; k < 3; ++k) {
            v[k] = &mesh.vertices[mesh.indices[3 * t + k]];
            side = side && std::fabs(v[k]->normal[2]) < 0.5f;
            if (v[k]->position[2] == 0) front[frontCount++] = k;
        }
        if (!side || frontCount != 2) continue;
        const auto& a = *v[front[0]];
        const auto& b = *v[front[1]];
        const double nx = a.normal[0] + b.normal[0], ny = a.normal[1] + b.normal[1];
        const double length = std::hypot(nx, ny);
        if (length == 0) continue;
        // Seen when its normal leans the way the depth is drawn (right, down).
        if (nx * kObliqueX - ny * kObliqueY <= 0) continue;
        const double back = -glyphs::kExtrusion;
        SideQuad quad;
        quad.brightness = sideBrightness(nx / length, ny / length);
        quad.corners[0] = project(a.position[0], a.position[1], 0);
        quad.corners[1] = project(b.position[0], b.position[1], 0);
        quad.corners[2] = project(b.position[0], b.position[1], back);
        quad.corners[3] = project(a.position[0], a.position[1], back);
        // Where sides overlap on screen, the one lying further towards the
        // lower right is nearer the viewer.
        const double cx = (a.position[0] + b.position[0]) / 2,
                     cy = (a.position[1] + b.position[1]) / 2;
        quad.order = cx * kObliqueX - cy * kObliqueY;
        quads.push_back(quad);
    }
    std::sort(quads.begin(), quads.end(),
              [](const SideQuad& p, const SideQuad& q) { return p.order < q.order; });
    return quads;
}

int run() {
    const glyphs::Typeface typeface = glyphs::findTypeface({kFamily, GB2312_CHARSET, 0});
    if (typeface.family != kFamily) {
        std::fprintf(stderr,
                     "the icon is drawn from %s (Debian package fonts-noto-cjk); found only %s\n",
                     kFamily, typeface.family.c_str());
        return 1;
    }
    glyphs::GlyphMeshBuilder builder(typeface);
    const unsigned glyph = builder.glyphIndex(kCharacter);
    if (glyph == 0) {
        std::fprintf(stderr, "%s has no glyph for the icon's character\n", typeface.family.c_str());
        return 1;
    }
    // Every flattened point, as the committed icon was drawn: remade, it stays the same.
    const glyphs::GlyphMesh mesh =
        builder.build(glyph, scene::kFrontToleranceEm, glyphs::Back::capped,
                      glyphs::CapShape::reshaped, glyphs::OutlinePoints::asFlattened);
    const double unitsPerEm = builder.unitsPerEm();
    const std::vector<glyphs::OutlineContour> contours =
        builder.flatten(glyph, scene::kFrontToleranceEm);

    // Fit the solid, front face and the back face's shift, into the canvas.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& contour : contours)
        for (const auto& p : contour) {
            minX = std::min(minX, p.x / unitsPerEm);
            maxX = std::max(maxX, p.x / unitsPerEm);
            minY = std::min(minY, p.y / unitsPerEm);
            maxY = std::max(maxY, p.y / unitsPerEm);
        }
    const double depthX = glyphs::kExtrusion * kObliqueX, depthY = glyphs::kExtrusion * kObliqueY;
    const double width = maxX - minX + depthX, height = maxY - minY + depthY;
    Projection project;
    project.scale = (kCanvas - 2 * kMargin) / std::max(width, height);
    project.left = (kCanvas - project.scale * width) / 2 - project.scale * minX;
    project.top = (kCanvas - project.scale * height) / 2 + project.scale * maxY;

    std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!-- 3D Vastreme's icon: the glyph 字 of %s, extruded. "
                "Made by tools/make-icon. -->\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                "viewBox=\"0 0 256 256\">\n"
                "<defs>\n"
                "<linearGradient id=\"night\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                "<stop offset=\"0\" stop-color=\"#1d3140\"/>"
                "<stop offset=\"1\" stop-color=\"#05080c\"/></linearGradient>\n"
                "<linearGradient id=\"lit\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
                "<stop offset=\"0\" stop-color=\"%s\"/>"
                "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n"
                "</defs>\n"
                "<rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\" "
                "fill=\"url(#night)\"/>\n",
                typeface.family.c_str(), kGold.hex(1.12).c_str(), kGold.hex(0.92).c_str());
    std::printf("<path fill=\"%s\" d=\"%s\"/>\n", kGold.hex(0.22).c_str(),
                outlinePath(contours, unitsPerEm, project, -glyphs::kExtrusion).c_str());
    // Each side also strokes its own edges, so no background shows through
    // the hairline where two sides meet.
    for (const SideQuad& quad : visibleSides(mesh, project)) {
        const std::string colour = kGold.hex(quad.brightness);
        std::printf(
            "<path fill=\"%s\" stroke=\"%s\" stroke-width=\"0.5\" stroke-linejoin=\"round\" "
            "d=\"M%s %sL%s %sL%s %sL%s %sZ\"/>\n",
            colour.c_str(), colour.c_str(), number(quad.corners[0].x).c_str(),
            number(quad.corners[0].y).c_str(), number(quad.corners[1].x).c_str(),
            number(quad.corners[1].y).c_str(), number(quad.corners[2].x).c_str(),
            number(quad.corners[2].y).c_str(), number(quad.corners[3].x).c_str(),
            number(quad.corners[3].y).c_str());
    }
    std::printf("<path fill=\"url(#lit)\" d=\"%s\"/>\n</svg>\n",
                outlinePath(contours, unitsPerEm, project, 0).c_str());
    return 0;
}

} // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vastreme_make_icon: %s\n", e.what());
        return 1;
    }
}
