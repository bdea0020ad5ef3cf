// Extrusion: the cap copied to the front and back planes, and a band of
// side quads along every loop.
#include "glyphs/extrusion.h"

#include <array>
#include <cmath>
#include <vector>

#include "glyphs/vec2.h"

namespace glyphs {

namespace {

// Side normals blend across a smooth point only while the two edges turn by
// less than 60 degrees, so a coarse tight curve still keeps sane shading.
constexpr double kBlendLimitCos = 0.5;

// The one conversion from the grid to em: exact, as the grid is a power of two.
float emFromGrid(double steps) {
    return static_cast<float>(steps / kGridPerEm);
}

} // namespace

void extrude(const CapMesh& caps, Back back, GlyphMesh& mesh, HiddenSides hidden) {
    const auto capCount = static_cast<std::uint32_t>(caps.points.size());
    const bool capped = back == Back::capped;
    const float backZ = -kExtrusion;
    std::vector<std::array<float, 2>> em(capCount);
    for (std::uint32_t i = 0; i < capCount; ++i)
        em[i] = {emFromGrid(caps.points[i].x), emFromGrid(caps.points[i].y)};

    // Caps: one front (and, capped, one back) vertex per cap point.
    mesh.vertices.reserve((capped ? 2 : 1) * capCount + 4 * capCount);
    for (const auto& [x, y] : em)
        mesh.vertices.push_back({{0, 0, 1}, {x, y, 0}});
    if (capped)
        for (const auto& [x, y] : em)
            mesh.vertices.push_back({{0, 0, -1}, {x, y, backZ}});
    mesh.indices.reserve((capped ? 6 : 3) * caps.triangles.size() + 6 * capCount);
    for (const CapTriangle& t : caps.triangles) {
        mesh.indices.insert(mesh.indices.end(), {t[0], t[1], t[2]}); // front: CCW from +z
        if (capped)
            mesh.indices.insert(mesh.indices.end(),
                                {t[0] + capCount, t[2] + capCount, t[1] + capCount}); // back
    }

    // Sides, loop by loop. Interior lies left of each loop edge, so the
    // outward normal of edge d is (d.y, -d.x).
    mesh.sideStart = mesh.indices.size();
    std::vector<Vec2> edgeNormals;
    // Per loop point: the side vertex pair that starts edge i, and the one
    // that ends edge i-1 (the same pair where the normals blend).
    std::vector<std::uint32_t> startOf, endOf;
    for (const auto& loop : caps.loops) {
        const std::size_t n = loop.size();
        edgeNormals.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const CapPoint& a = caps.points[loop[i]];
            const CapPoint& b = caps.points[loop[(i + 1) % n]];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = length({dx, dy});
            edgeNormals[i] = {dy / len, -dx / len};
        }
        startOf.resize(n);
        endOf.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 nIn = edgeNormals[(i + n - 1) % n];
            const Vec2 nOut = edgeNormals[i];
            const float x = em[loop[i]][0], y = em[loop[i]][1];
            auto push = [&](Vec2 normal) {
                const auto index = static_cast<std::uint32_t>(mesh.vertices.size());
                const float nx = static_cast<float>(normal.x), ny = static_cast<float>(normal.y);
                mesh.vertices.push_back({{nx, ny, 0}, {x, y, 0}});
                mesh.vertices.push_back({{nx, ny, 0}, {x, y, backZ}});
                return index;
            };
            if (caps.points[loop[i]].smooth && nIn.x * nOut.x + nIn.y * nOut.y > kBlendLimitCos) {
                const Vec2 sum{nIn.x + nOut.x, nIn.y + nOut.y};
                const double len = length(sum);
                startOf[i] = endOf[i] = push({sum.x / len, sum.y / len});
            } else {
                endOf[i] = push(nIn);
                startOf[i] = push(nOut);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (hidden.holds(std::atan2(edgeNormals[i].y, edgeNormals[i].x)))
                continue; // never seen
            const std::uint32_t a = startOf[i], b = endOf[(i + 1) % n];
            // a, b front; a + 1, b + 1 back. CCW seen from outside the side.
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
        }
    }
}

} // namespace glyphs
