// Every GB2312 character of every Chinese face installed here, built at both
// of the program's flattening tolerances and checked as a solid: no zero-area
// or clockwise triangle, watertight, unit normals, and a volume of front area
// times the depth. Prints per face how many glyphs, how many triangles and
// how long a build takes, as figures only; fails listing the codes at fault.
// The caps, reshaped toward fat triangles, are checked against the
// tessellator's own cut of the same glyph: the same vertices, triangle count
// and front area, and a worst corner that is never sharper.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "glyphs/cap_shape.h"
#include "glyphs/gbk.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/iconv_converter.h"
#include "scene/fineness.h"
#include "tests/pinned_face.h"
#include "tests/vec3.h"

namespace {

using glyphs::GlyphMesh;
using testvec::cross;
using testvec::dot;
using testvec::sub;
using testvec::V3;

// The index counts into m.indices, not m.vertices, so the corners of triangle t / 3 are at(m, t),
// at(m, t + 1) and at(m, t + 2).
V3 at(const GlyphMesh& m, std::size_t index) {
    const float* p = m.vertices[m.indices[index]].position;
    return {p[0], p[1], p[2]};
}

// What is wrong with the solid, judged on the float positions it hands to
// GL, or "" when nothing is.
struct FrontCap {
    double area = 0;          // em²
    // A mesh with no front triangle gets 60 degrees here, what smallestCapAngle gives for an empty
    // list.
    double smallestAngle = 0; // radians
};

// Every vertex is copied, those of the back and sides too, so that the mesh's own indices serve
// unchanged as the corners of the front's CapTriangles.
FrontCap frontCap(const GlyphMesh& m) {
    std::vector<glyphs::CapPoint> points;
    points.reserve(m.vertices.size());
    for (const glyphs::MeshVertex& v : m.vertices)
        points.push_back({v.position[0], v.position[1], false});
    std::vector<glyphs::CapTriangle> front;
    FrontCap cap;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const V3 a = at(m, t), b = at(m, t + 1), c = at(m, t + 2);
        // The front lies at exactly z = 0 and the back at -kExtrusion, so a triangle with even one
        // corner off the front plane is left out.
        if (a[2] != 0 || b[2] != 0 || c[2] != 0) continue;
        front.push_back({m.indices[t], m.indices[t + 1], m.indices[t + 2]});
        // The z of the cross product is twice the signed area, positive when counter-clockwise, so
        // a clockwise triangle would lower the sum instead of adding to it.
        cap.area += cross(sub(b, a), sub(c, a))[2] / 2;
    }
    cap.smallestAngle = glyphs::smallestCapAngle(points, front);
    return cap;
}

// What the reshaped caps changed that they must not, against the
// tessellator's cut of the same glyph, or "" when nothing.
std::string reshapeDefect(const GlyphMesh& reshaped, const GlyphMesh& tessellated,
                          const FrontCap& shaped, const FrontCap& tess) {
    if (reshaped.vertices.size() != tessellated.vertices.size()) return "vertex count changed";
    if (reshaped.triangleCount() != tessellated.triangleCount()) return "triangle count changed";
    // The two caps add up different triangles, so their sums may differ by rounding. The margin is
    // relative: a front of 0.5 em² may be off by 5e-10.
    if (std::abs(shaped.area - tess.area) > 1e-9 * tess.area) return "front area changed";
    // Equal angles pass, as they must for a cap whose triangles the reshaping leaves alone.
    if (shaped.smallestAngle < tess.smallestAngle)
        return "worst cap corner sharper: " + std::to_string(shaped.smallestAngle) + " < " +
               std::to_string(tess.smallestAngle) + " radians";
    return "";
}

// Returns the first defect met. The triangle checks come first, then the edges, then the volume,
// because each later result means something only once the earlier ones hold.
std::string solidDefect(const GlyphMesh& m) {
    // Compared exactly with the stored z below, so the back vertices must hold this very value or
    // their triangles would be judged as sides.
    const double back = -double(glyphs::kExtrusion);
    double frontArea = 0, volume = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const V3 a = at(m, t), b = at(m, t + 1), c = at(m, t + 2);
        const V3 g = cross(sub(b, a), sub(c, a)); // twice the area, along the outside if CCW
        const bool front = a[2] == 0 && b[2] == 0 && c[2] == 0;
        const bool rear = a[2] == back && b[2] == back && c[2] == back;
        auto which = [&] {
            return (front  ? "front triangle "
                    : rear ? "back triangle "
                           : "side triangle ") +
                   std::to_string(t / 3);
        };
        // Zero when two corners coincide or all three lie on one line. It is tested first because
        // such a triangle has no direction for the sign tests below.
        if (dot(g, g) == 0) return "zero-area " + which();
        // Seen from outside, both caps run counter-clockwise, so the front's g points toward +z
        // and the back's toward -z.
        if ((front && g[2] < 0) || (rear && g[2] > 0)) return "clockwise " + which();
        for (int k = 0; k < 3; ++k) {
            const float* n = m.vertices[m.indices[t + k]].normal;
            const V3 normal{n[0], n[1], n[2]};
            if (std::abs(std::sqrt(dot(normal, normal)) - 1) > 1e-5)
                return "normal not of unit length in " + which();
            // A side normal need not equal the triangle's own direction, only lie less than 90
            // degrees from it, which leaves room for normals smoothed along a curve.
            if (!front && !rear && dot(normal, g) <= 0) return "inward " + which();
        }
        if (front) frontArea += g[2] / 2;
        // The signed volume of the tetrahedron from the origin to this triangle. Over a closed
        // surface facing outward these add up to the enclosed volume wherever the origin lies;
        // with an open edge the sum would mean nothing, hence the edge check before it is used.
        volume += dot(a, cross(b, c)) / 6;
    }
    // Watertight: every directed edge a -> b is met by b -> a as often, matched
    // by position, so the edges and the reversed edges are the same multiset.
    std::vector<std::uint32_t> byPosition(m.vertices.size()), place(m.vertices.size());
    // Vertices that share a position but not a normal, as where a cap meets a side, are separate
    // entries, so edges can't be matched by vertex number. Sorting the numbers by position brings
    // such vertices together.
    std::iota(byPosition.begin(), byPosition.end(), 0u);
    auto position = [&](std::uint32_t i) {
        const float* p = m.vertices[i].position;
        return std::array<float, 3>{p[0], p[1], p[2]};
    };
    std::sort(byPosition.begin(), byPosition.end(),
              [&](std::uint32_t a, std::uint32_t b) { return position(a) < position(b); });
    // Each run of equal positions gets one id. If vertices 0 and 2 lie at P, vertex 1 at Q, and P
    // sorts before Q, then place becomes 0, 1, 0.
    for (std::size_t k = 0, id = 0; k < byPosition.size(); ++k) {
        if (k > 0 && position(byPosition[k]) != position(byPosition[k - 1])) ++id;
        place[byPosition[k]] = static_cast<std::uint32_t>(id);
    }
    std::vector<std::uint64_t> edges, reversed;
    edges.reserve(m.indices.size());
    reversed.reserve(m.indices.size());
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            // Held in 64 bits so that the shift by 32 below keeps the whole id. Edge 3 -> 5 is
            // stored as 3 in the high half and 5 in the low, and its reverse as 5 and 3.
            const std::uint64_t p = place[m.indices[t + k]], q = place[m.indices[t + (k + 1) % 3]];
            edges.push_back(p << 32 | q);
            reversed.push_back(q << 32 | p);
        }
    std::sort(edges.begin(), edges.end());
    std::sort(reversed.begin(), reversed.end());
    // Were 3 -> 5 present without a 5 -> 3, only the first list would hold (3, 5) and only the
    // second (5, 3), so the sorted lists would differ.
    if (edges != reversed) return "open edge";
    const double expected = frontArea * double(glyphs::kExtrusion);
    // The absolute part keeps a solid of next to no volume from failing on rounding alone.
    if (std::abs(volume - expected) > 1e-9 + 1e-6 * expected)
        return "volume " + std::to_string(volume) + " em³, front area × depth " +
               std::to_string(expected);
    return "";
}

// The 7,445 characters of GB2312 (rows A1-A9 of symbols, B0-F7 of hanzi),
// as the program decodes them. GBK fills gaps in those rows with characters
// of its own, so GB2312 membership is asked of iconv's EUC-CN.
std::vector<std::uint16_t> gb2312Codes() {
    glyphs::IconvConverter gb2312("UTF-32LE", "EUC-CN", "iconv cannot convert from EUC-CN");
    glyphs::GbkDecoder decoder;
    std::vector<std::uint16_t> codes;
    // 87 rows of 94 cells make 8,178 candidates, of which the test expects 7,445 to remain.
    for (unsigned row = 0xA1; row <= 0xF7; ++row)
        for (unsigned cell = 0xA1; cell <= 0xFE; ++cell) {
            const char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
            char out[8];
            const auto code = static_cast<std::uint16_t>(row << 8 | cell);
            // Only whether the conversion succeeds matters; the converted bytes in out are not
            // read. The code must also decode to something in the program's own decoder.
            if (gb2312.convert(in, out) && decoder.decode(code) != 0) codes.push_back(code);
        }
    return codes;
}

// Serves both as each worker's private tally and as the total they are merged into.
struct Sweep {
    std::size_t built = 0, missing = 0, empty = 0;
    // Starting at SIZE_MAX lets the first solid set the minimum. It stays there when a face yields
    // no solid, so the report prints 0 in that case.
    std::size_t minTriangles = SIZE_MAX, maxTriangles = 0, triangles = 0;
    // Summed over all workers, so it can exceed the time that passes on the clock.
    double buildSeconds = 0;
    std::vector<std::string> defects;
    // The worst cap corner of each solid, degrees, as tessellated and reshaped.
    std::vector<double> worstTessellated, worstReshaped;
    // A cap whose worst corner stays the same counts in compared but in neither of the others.
    std::size_t compared = 0, sharper = 0, fatter = 0;
};

// Every solid is checked; one in compareEvery is also built as tessellated
// and compared.
Sweep sweepFace(const glyphs::Typeface& face, const std::vector<std::uint16_t>& codes,
                double toleranceEm, std::size_t compareEvery) {
    Sweep sweep;
    std::mutex mutex;
    // hardware_concurrency may return 0 when the number is unknown; at least one worker must run.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            Sweep mine;
            glyphs::GlyphMeshBuilder builder(face);
            glyphs::GbkDecoder decoder;
            // Worker w takes every workers-th code starting at its own number: of four, worker 1
            // takes 1, 5, 9 and so on. Each code is built exactly once, and no queue or lock is
            // needed.
            for (std::size_t k = w; k < codes.size(); k += workers) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "%04X", codes[k]);
                const unsigned glyph = builder.glyphIndex(decoder.decode(codes[k]));
                // Index 0 is a font's missing-glyph slot, so the face has no such character. That
                // is counted, not held as a defect.
                if (glyph == 0) {
                    ++mine.missing;
                    continue;
                }
                GlyphMesh mesh;
                const auto start = std::chrono::steady_clock::now();
                // An exception that left the thread's function would end the whole program. Caught
                // here, it becomes a defect of this one code and the sweep goes on.
                try {
                    mesh = builder.build(glyph, toleranceEm);
                } catch (const std::exception& e) {
                    mine.defects.push_back(std::string(buffer) + ": " + e.what());
                    continue;
                }
                // Only builds that returned are timed, and the clock stops before the checks and
                // the second build for comparison.
                mine.buildSeconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Blank glyphs count as built too, so the number of solids is built less empty.
                ++mine.built;
                if (mesh.indices.empty()) {
                    ++mine.empty; // a space, or a symbol some faces leave blank
                    if (!builder.flatten(glyph, toleranceEm).empty())
                        mine.defects.push_back(std::string(buffer) + ": an outline but no solid");
                    continue;
                }
                const std::size_t n = mesh.triangleCount();
                mine.triangles += n;
                mine.minTriangles = std::min(mine.minTriangles, n);
                mine.maxTriangles = std::max(mine.maxTriangles, n);
                const std::string defect = solidDefect(mesh);
                if (!defect.empty()) mine.defects.push_back(std::string(buffer) + ": " + defect);
                // k is the place in the whole code list, not in this worker's share, so the sample
                // is the same on any number of cores. With compareEvery at 4 it is 0, 4, 8 and so
                // on. It must not be 0.
                if (k % compareEvery != 0) continue;
                ++mine.compared;
                const GlyphMesh tessellated = builder.build(
                    glyph, toleranceEm, glyphs::Back::capped, glyphs::CapShape::asTessellated);
                const FrontCap shaped = frontCap(mesh), tess = frontCap(tessellated);
                const std::string changed = reshapeDefect(mesh, tessellated, shaped, tess);
                if (!changed.empty()) mine.defects.push_back(std::string(buffer) + ": " + changed);
                mine.worstTessellated.push_back(tess.smallestAngle * 180 / std::numbers::pi);
                mine.worstReshaped.push_back(shaped.smallestAngle * 180 / std::numbers::pi);
                mine.sharper += shaped.smallestAngle < tess.smallestAngle;
                mine.fatter += shaped.smallestAngle > tess.smallestAngle;
            }
            // Taken once per worker, after its last code, so building never waits on it.
            std::lock_guard lock(mutex);
            sweep.built += mine.built;
            sweep.missing += mine.missing;
            sweep.empty += mine.empty;
            sweep.triangles += mine.triangles;
            sweep.minTriangles = std::min(sweep.minTriangles, mine.minTriangles);
            sweep.maxTriangles = std::max(sweep.maxTriangles, mine.maxTriangles);
            sweep.buildSeconds += mine.buildSeconds;
            sweep.defects.insert(sweep.defects.end(), mine.defects.begin(), mine.defects.end());
            sweep.worstTessellated.insert(sweep.worstTessellated.end(),
                                          mine.worstTessellated.begin(),
                                          mine.worstTessellated.end());
            sweep.worstReshaped.insert(sweep.worstReshaped.end(), mine.worstReshaped.begin(),
                                       mine.worstReshaped.end());
            sweep.compared += mine.compared;
            sweep.sharper += mine.sharper;
            sweep.fatter += mine.fatter;
        });
    // The workers hold references to this function's locals, so all must end before sweep is read
    // or returned.
    for (std::thread& t : threads)
        t.join();
    // Workers finish in any order. Each text starts with its four hex digits, so sorting puts the
    // list in code order.
    std::sort(sweep.defects.begin(), sweep.defects.end());
    return sweep;
}

struct ToleranceCase {
    const char* name;
    double toleranceEm;
    std::size_t compareEvery; // the fine builds take twice as long: compare a sample
};

void PrintTo(const ToleranceCase& c, std::ostream* os) {
    *os << c.name << " tolerance, " << c.toleranceEm << " em";
}

class EveryGb2312Glyph : public testing::TestWithParam<ToleranceCase> {};

TEST_P(EveryGb2312Glyph, BuildsACleanSolidInEveryInstalledChineseFace) {
    const std::vector<std::uint16_t> codes = gb2312Codes();
    // Guards the sweep itself: an iconv or decoder that knew fewer characters would otherwise
    // shrink the test unnoticed.
    ASSERT_EQ(codes.size(), 7445u);
    const std::vector<glyphs::Typeface> faces = testfonts::installedChineseFaces();
    ASSERT_FALSE(faces.empty()) << "no Chinese face installed";
    std::printf("%-28s %7s %7s %5s %5s %8s %5s %8s\n", "face", "glyphs", "missing", "empty", "min",
                "avg", "max", "µs");
    for (const glyphs::Typeface& face : faces) {
        SCOPED_TRACE(face.family + " (" + face.file.string() + ")");
        const Sweep s = sweepFace(face, codes, GetParam().toleranceEm, GetParam().compareEvery);
        const std::size_t solids = s.built - s.empty;
        std::printf("%-28.28s %7zu %7zu %5zu %5zu %8.1f %5zu %8.1f\n", face.family.c_str(), s.built,
                    s.missing, s.empty, solids ? s.minTriangles : 0,
                    solids ? double(s.triangles) / solids : 0.0, s.maxTriangles,
                    s.built ? 1e6 * s.buildSeconds / s.built : 0.0);
        std::fflush(stdout);
        // Takes a copy because nth_element reorders its input. For an even count it gives the
        // upper of the two middle values: of four, the third smallest.
        const auto median = [](std::vector<double> v) {
            if (v.empty()) return 0.0;
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-28s caps' worst corner fatter in %zu of %zu solids, sharper in %zu; "
                    "median worst corner %.2f -> %.2f degrees, smallest %.4f -> %.4f\n",
                    "", s.fatter, s.compared, s.sharper, median(s.worstTessellated),
                    median(s.worstReshaped),
                    s.worstTessellated.empty()
                        ? 0.0
                        : *std::min_element(s.worstTessellated.begin(), s.worstTessellated.end()),
                    s.worstReshaped.empty()
                        ? 0.0
                        : *std::min_element(s.worstReshaped.begin(), s.worstReshaped.end()));
        std::fflush(stdout);
        // GB2312 has 6,763 hanzi, so a face needs at least 3,382 solids. This catches a face whose
        // glyphs are mostly missing or blank, which would otherwise pass with hardly anything
        // checked.
        EXPECT_GT(solids, 6763u / 2) << "the face draws too few characters to stand for it";
        // Strictly more than half, so a face with nothing compared fails as well, 0 not being
        // above 0.
        EXPECT_GT(s.fatter, s.compared / 2) << "reshaping improves too few caps";
        std::string list;
        // At most 40 defects are spelled out; the message still gives the full count.
        for (std::size_t i = 0; i < std::min<std::size_t>(s.defects.size(), 40); ++i)
            list += "\n  " + s.defects[i];
        EXPECT_TRUE(s.defects.empty()) << s.defects.size() << " glyphs at fault:" << list;
    }
}

INSTANTIATE_TEST_SUITE_P(Tolerances, EveryGb2312Glyph,
                         testing::Values(ToleranceCase{"Wall", glyphs::kWallToleranceEm, 1},
                                         ToleranceCase{"Front", scene::kFrontToleranceEm, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
