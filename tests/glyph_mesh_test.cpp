// Extruded glyph solids checked as geometry, for characters that exercise the
// builder's hard paths: holes, repeated outline points, contours that cross,
// points that line up along a stroke, slivers from inexact crossings, and
// the empty cell of a missing glyph in every face.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "glyphs/cap_shape.h"
#include "glyphs/gbk.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"
#include "tests/fixtures/fixtures.h"
#include "tests/pinned_face.h"
#include "tests/vec3.h"

namespace {

using glyphs::GlyphMesh;

struct SolidCase {
    const char* name;
    std::uint16_t code;           // GB2312 code, high byte first
    const char* family = nullptr; // the face it shows its path in; nullptr: the pinned one
    double toleranceEm = scene::kFrontToleranceEm;
};

void PrintTo(const SolidCase& c, std::ostream* os) {
    *os << c.name;
}

// 丙 and 大 were found by scanning the Song stand-in: 丙's outline repeats a
// point (a zero-length edge), and 大's single contour crosses itself, so the
// fill only works with the combine callback (GlyphMeshFixtures checks both
// still hold). The WenQuanYi rows came out of the every-face sweep: there the
// tessellator leaves three points on one straight stroke edge, inside the
// cap or on its rim, and computes crossings inexactly enough to leave
// clockwise slivers. They are skipped where that face is not installed.
const SolidCase kCases[] = {
    {"Kou", 0xBFDA},  // 口: one hole
    {"Hui", 0xBBD8},  // 回: a solid inside a hole
    {"A", 0xB0A1},    // 啊: holes, many contours, repeated points
    {"Bing", 0xB1FB}, // 丙: repeated point
    {"Da", 0xB4F3},   // 大: self-crossing contour
    {"BaiZenHeiFlatOnRim", 0xB0DC, "WenQuanYi Zen Hei", glyphs::kWallToleranceEm}, // 败
    {"BanZenHeiFlat", 0xB0E6, "WenQuanYi Zen Hei", glyphs::kWallToleranceEm},      // 版
    {"BiZenHeiSliver", 0xB0AF, "WenQuanYi Zen Hei", glyphs::kWallToleranceEm},     // 毕
    {"EZenHeiSliver", 0xB6F0, "WenQuanYi Zen Hei", glyphs::kWallToleranceEm},      // 娥
    {"BingNotoSansSliver", 0xB1FE, "Noto Sans CJK SC"},                            // 炳
};

struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit Face(const glyphs::Typeface& t) {
        FT_Init_FreeType(&library);
        FT_New_Face(library, t.file.c_str(), t.faceIndex, &face);
    }
    ~Face() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

class GlyphMeshTest : public testing::TestWithParam<SolidCase> {
protected:
    void SetUp() override {
        const SolidCase& c = GetParam();
        if (c.family) {
            const std::optional<glyphs::Typeface> face = testfonts::installedFace(c.family);
            if (!face) GTEST_SKIP() << c.family << " is not installed";
            typeface_ = *face;
        } else {
            typeface_ = fixtures::programFace();
        }
        builder_ = std::make_unique<glyphs::GlyphMeshBuilder>(typeface_);
        face_ = std::make_unique<Face>(typeface_);
        ASSERT_NE(face_->face, nullptr);
        glyphs::GbkDecoder decoder;
        glyph_ = builder_->glyphIndex(decoder.decode(c.code));
        ASSERT_NE(glyph_, 0u) << typeface_.family << " lacks the character";
        mesh_ = builder_->build(glyph_, c.toleranceEm);
        ASSERT_GT(mesh_.triangleCount(), 0u);
    }

    glyphs::Typeface typeface_;
    std::unique_ptr<glyphs::GlyphMeshBuilder> builder_;
    std::unique_ptr<Face> face_;
    unsigned glyph_ = 0;
    GlyphMesh mesh_;
};

using testvec::cross;
using testvec::dot;
using testvec::sub;
using testvec::V3;
V3 pos(const GlyphMesh& m, std::uint32_t i) {
    const float* p = m.vertices[i].position;
    return {p[0], p[1], p[2]};
}

bool isFront(const GlyphMesh& m, std::size_t t) {
    for (int k = 0; k < 3; ++k)
        if (m.vertices[m.indices[t + k]].position[2] != 0.0f) return false;
    return true;
}
bool isBack(const GlyphMesh& m, std::size_t t) {
    for (int k = 0; k < 3; ++k)
        if (m.vertices[m.indices[t + k]].position[2] != -glyphs::kExtrusion) return false;
    return true;
}

// Is (x, y) on the front face? The caps are the glyph's filled area.
bool onFront(const GlyphMesh& m, double x, double y) {
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        if (!isFront(m, t)) continue;
        const V3 a = pos(m, m.indices[t]), b = pos(m, m.indices[t + 1]),
                 c = pos(m, m.indices[t + 2]);
        auto side = [&](V3 p, V3 q) {
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
        };
        if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0) return true;
    }
    return false;
}

double frontArea(const GlyphMesh& m) {
    double area = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        if (isFront(m, t))
            area += cross(sub(pos(m, m.indices[t + 1]), pos(m, m.indices[t])),
                          sub(pos(m, m.indices[t + 2]), pos(m, m.indices[t])))[2] /
                    2;
    return area;
}

// The smallest corner of any front cap triangle, radians.
double smallestFrontAngle(const GlyphMesh& m) {
    std::vector<glyphs::CapPoint> points;
    for (const glyphs::MeshVertex& v : m.vertices)
        points.push_back({v.position[0], v.position[1], false});
    std::vector<glyphs::CapTriangle> front;
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        if (isFront(m, t)) front.push_back({m.indices[t], m.indices[t + 1], m.indices[t + 2]});
    return glyphs::smallestCapAngle(points, front);
}

using Point = std::array<float, 3>;
using Edge = std::pair<Point, Point>;

// Directed edges a -> b not met by as many b -> a, matched by position: none
// in a closed solid.
std::vector<Edge> openEdges(const GlyphMesh& m) {
    std::map<Edge, int> edges;
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const float* p = m.vertices[m.indices[t + k]].position;
            const float* q = m.vertices[m.indices[t + (k + 1) % 3]].position;
            ++edges[{{p[0], p[1], p[2]}, {q[0], q[1], q[2]}}];
        }
    std::vector<Edge> open;
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != count) open.push_back(edge);
    }
    return open;
}

} // namespace

TEST_P(GlyphMeshTest, VerticesLieInTheEmBoxOnTheTwoFacePlanes) {
    const double ascender = double(face_->face->ascender) / face_->face->units_per_EM;
    const double descender = double(face_->face->descender) / face_->face->units_per_EM;
    for (const glyphs::MeshVertex& v : mesh_.vertices) {
        EXPECT_GE(v.position[0], 0.0f);
        EXPECT_LE(v.position[0], 1.0f);
        EXPECT_GE(v.position[1], descender);
        EXPECT_LE(v.position[1], ascender);
        EXPECT_TRUE(v.position[2] == 0.0f || v.position[2] == -0.2f) << v.position[2];
        const double length = std::sqrt(
            dot({v.normal[0], v.normal[1], v.normal[2]}, {v.normal[0], v.normal[1], v.normal[2]}));
        EXPECT_NEAR(length, 1.0, 1e-5); // a NaN fails this too
    }
}

TEST_P(GlyphMeshTest, FacesPointOutAndWindCounterClockwiseFromOutside) {
    for (std::size_t t = 0; t < mesh_.indices.size(); t += 3) {
        const V3 a = pos(mesh_, mesh_.indices[t]), b = pos(mesh_, mesh_.indices[t + 1]),
                 c = pos(mesh_, mesh_.indices[t + 2]);
        const V3 g = cross(sub(b, a), sub(c, a)); // CCW winding gives g along the outside
        ASSERT_GT(dot(g, g), 0.0) << "zero-area triangle " << t / 3;
        for (int k = 0; k < 3; ++k) {
            const float* n = mesh_.vertices[mesh_.indices[t + k]].normal;
            if (isFront(mesh_, t)) {
                EXPECT_EQ(V3({n[0], n[1], n[2]}), V3({0, 0, 1}));
            } else if (isBack(mesh_, t)) {
                EXPECT_EQ(V3({n[0], n[1], n[2]}), V3({0, 0, -1}));
            } else {
                EXPECT_EQ(n[2], 0.0f) << "side normal leaves the x-y plane";
                EXPECT_GT(dot({n[0], n[1], 0}, g), 0.0) << "side " << t / 3 << " winds inwards";
            }
        }
        if (isFront(mesh_, t)) {
            EXPECT_GT(g[2], 0.0);
        } else if (isBack(mesh_, t)) {
            EXPECT_LT(g[2], 0.0);
        } else {
            // A step out along the side's own normal leaves the glyph; a step in enters it.
            const V3 centre = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, 0};
            const double len = std::hypot(g[0], g[1]);
            // A small step against the side's width keeps it out of tiny notches.
            const double width = std::max({std::hypot(b[0] - a[0], b[1] - a[1]),
                                           std::hypot(c[0] - a[0], c[1] - a[1]),
                                           std::hypot(c[0] - b[0], c[1] - b[1])});
            const double step = std::min(1e-4, 0.01 * width);
            EXPECT_FALSE(
                onFront(mesh_, centre[0] + step * g[0] / len, centre[1] + step * g[1] / len))
                << "side " << t / 3 << " faces into the glyph";
            EXPECT_TRUE(
                onFront(mesh_, centre[0] - step * g[0] / len, centre[1] - step * g[1] / len))
                << "side " << t / 3 << " does not border the glyph";
        }
    }
}

TEST_P(GlyphMeshTest, IsWatertight) {
    EXPECT_EQ(openEdges(mesh_).size(), 0u);
}

// The wall's solids leave the back cap out. Everything else is the closed
// solid's own: the same front cap and sides, triangle for triangle, and
// the only edges left open are the back rim.
TEST_P(GlyphMeshTest, OpenBackIsTheClosedSolidLessItsBackCap) {
    const GlyphMesh open = builder_->build(glyph_, GetParam().toleranceEm, glyphs::Back::open);
    EXPECT_EQ(open.back, glyphs::Back::open);
    EXPECT_EQ(mesh_.back, glyphs::Back::capped);
    EXPECT_EQ(open.advance, mesh_.advance);

    using Corners = std::array<Point, 3>;
    const auto corners = [](const GlyphMesh& m, std::size_t t) {
        Corners c;
        for (int k = 0; k < 3; ++k) {
            const float* p = m.vertices[m.indices[t + k]].position;
            c[k] = {p[0], p[1], p[2]};
        }
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end()); // keeps winding
        return c;
    };
    std::multiset<Corners> closedLessBack, openTriangles;
    std::size_t backTriangles = 0;
    for (std::size_t t = 0; t < mesh_.indices.size(); t += 3) {
        if (isBack(mesh_, t))
            ++backTriangles;
        else
            closedLessBack.insert(corners(mesh_, t));
    }
    for (std::size_t t = 0; t < open.indices.size(); t += 3) {
        EXPECT_FALSE(isBack(open, t)) << "back triangle " << t / 3 << " left in";
        openTriangles.insert(corners(open, t));
    }
    EXPECT_GT(backTriangles, 0u);
    EXPECT_TRUE(openTriangles == closedLessBack) << "front cap or sides changed";
    for (const glyphs::MeshVertex& v : open.vertices)
        EXPECT_NE(v.normal[2], -1.0f) << "a back-cap vertex left in";

    // The open edges are the back rim: all lie in the back plane.
    const std::vector<Edge> rim = openEdges(open);
    for (const Edge& edge : rim) {
        EXPECT_EQ(edge.first[2], -glyphs::kExtrusion);
        EXPECT_EQ(edge.second[2], -glyphs::kExtrusion);
    }
    EXPECT_GT(rim.size(), 0u) << "nothing is open";
}

// The caps are cut into fatter triangles after the tessellator: the same
// vertices, side faces and triangle count, the same covered area (sampled at
// points off any grid line), and a worst corner no sharper. The tests above
// check winding and watertightness on the reshaped solid itself.
TEST_P(GlyphMeshTest, ReshapedCapsCoverWhatTheTessellatorsCoverWithFatterTriangles) {
    const GlyphMesh tessellated = builder_->build(
        glyph_, GetParam().toleranceEm, glyphs::Back::capped, glyphs::CapShape::asTessellated);
    ASSERT_EQ(mesh_.vertices.size(), tessellated.vertices.size());
    for (std::size_t i = 0; i < mesh_.vertices.size(); ++i) {
        const glyphs::MeshVertex &a = mesh_.vertices[i], &b = tessellated.vertices[i];
        ASSERT_TRUE(std::equal(a.position, a.position + 3, b.position) &&
                    std::equal(a.normal, a.normal + 3, b.normal))
            << "vertex " << i << " moved";
    }
    ASSERT_EQ(mesh_.triangleCount(), tessellated.triangleCount());
    ASSERT_EQ(mesh_.sideStart, tessellated.sideStart);
    EXPECT_TRUE(std::equal(mesh_.indices.begin() + std::ptrdiff_t(mesh_.sideStart),
                           mesh_.indices.end(),
                           tessellated.indices.begin() + std::ptrdiff_t(tessellated.sideStart)))
        << "side faces changed";
    EXPECT_FALSE(
        std::equal(mesh_.indices.begin(), mesh_.indices.end(), tessellated.indices.begin()))
        << "nothing was reshaped";
    EXPECT_NEAR(frontArea(mesh_), frontArea(tessellated), 1e-9);

    std::size_t samples = 0, mismatches = 0;
    for (double x = 0.00731; x < 1; x += 1.0 / 61)
        for (double y = -0.10293; y < 0.9; y += 1.0 / 59) {
            ++samples;
            mismatches += onFront(mesh_, x, y) != onFront(tessellated, x, y);
        }
    EXPECT_EQ(mismatches, 0u) << "of " << samples << " sample points";

    const double before = smallestFrontAngle(tessellated), after = smallestFrontAngle(mesh_);
    std::printf("%s: smallest cap angle %.3f -> %.3f degrees\n", GetParam().name,
                before * 180 / std::numbers::pi, after * 180 / std::numbers::pi);
    EXPECT_GE(after, before);
}

TEST_P(GlyphMeshTest, FrontAreaMatchesFreeTypesOwnCoverage) {
    // FreeType's anti-aliased rasteriser fills by the non-zero rule with exact
    // area coverage: at 1024 px per em a pixel is one square design unit.
    constexpr int kPixelsPerEm = 1024;
    FT_Set_Pixel_Sizes(face_->face, 0, kPixelsPerEm);
    ASSERT_EQ(FT_Load_Glyph(face_->face, glyph_, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    ASSERT_EQ(FT_Render_Glyph(face_->face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face_->face->glyph->bitmap;
    double covered = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col)
            covered += bitmap.buffer[row * bitmap.pitch + col] / 255.0;
    const double rasterArea = covered / (double(kPixelsPerEm) * kPixelsPerEm);
    const double meshArea = frontArea(mesh_);
    EXPECT_NEAR(meshArea / rasterArea, 1.0, 0.005) << meshArea << " em² vs " << rasterArea;
}

TEST_P(GlyphMeshTest, AdvancesByTheGlyphsWidth) {
    // The per-code lists take the advance without building the solid: both must agree.
    EXPECT_EQ(builder_->advance(glyph_), mesh_.advance);
    EXPECT_NEAR(mesh_.advance, 1.0f, 0.01f); // all rows are hanzi, full width
}

TEST_P(GlyphMeshTest, FlattenedOutlineStaysWithinTheTolerance) {
    const std::vector<glyphs::OutlineContour> contours =
        builder_->flatten(glyph_, GetParam().toleranceEm);
    // Sample the true outline and measure each sample's distance to the polyline.
    struct Walk {
        FT_Vector pen{};
        std::vector<std::array<double, 2>> samples;
    } walk;
    static const FT_Outline_Funcs funcs = {
        [](const FT_Vector* to, void* w) {
            static_cast<Walk*>(w)->pen = *to;
            return 0;
        },
        [](const FT_Vector* to, void* w) {
            static_cast<Walk*>(w)->pen = *to;
            return 0;
        },
        [](const FT_Vector* c, const FT_Vector* to, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            for (int i = 0; i <= 64; ++i) {
                const double t = i / 64.0, u = 1 - t;
                w.samples.push_back({u * u * w.pen.x + 2 * u * t * c->x + t * t * to->x,
                                     u * u * w.pen.y + 2 * u * t * c->y + t * t * to->y});
            }
            w.pen = *to;
            return 0;
        },
        [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            for (int i = 0; i <= 64; ++i) {
                const double t = i / 64.0, u = 1 - t;
                w.samples.push_back({u * u * u * w.pen.x + 3 * u * u * t * c1->x +
                                         3 * u * t * t * c2->x + t * t * t * to->x,
                                     u * u * u * w.pen.y + 3 * u * u * t * c1->y +
                                         3 * u * t * t * c2->y + t * t * t * to->y});
            }
            w.pen = *to;
            return 0;
        },
        0,
        0,
    };
    ASSERT_EQ(FT_Load_Glyph(face_->face, glyph_,
                            FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP),
              0);
    ASSERT_EQ(FT_Outline_Decompose(&face_->face->glyph->outline, &funcs, &walk), 0);

    for (const auto& s : walk.samples) {
        double nearest = INFINITY;
        for (const glyphs::OutlineContour& contour : contours)
            for (std::size_t i = 0; i < contour.size(); ++i) {
                const glyphs::OutlinePoint& a = contour[i];
                const glyphs::OutlinePoint& b = contour[(i + 1) % contour.size()];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double t = std::clamp(
                    ((s[0] - a.x) * dx + (s[1] - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(a.x + t * dx - s[0], a.y + t * dy - s[1]));
            }
        EXPECT_LE(nearest, GetParam().toleranceEm * face_->face->units_per_EM + 1e-9)
            << "curve point " << s[0] << ", " << s[1];
    }
    for (const glyphs::OutlineContour& contour : contours)
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const glyphs::OutlinePoint& a = contour[i];
            const glyphs::OutlinePoint& b = contour[(i + 1) % contour.size()];
            EXPECT_FALSE(a.x == b.x && a.y == b.y) << "repeated or closing point kept";
        }
}

INSTANTIATE_TEST_SUITE_P(Characters, GlyphMeshTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixtures above stand for a path through the builder only while the face
// still has the property they were picked for.
TEST(GlyphMeshFixtures, StillExerciseRepeatedPointsAndCrossingContours) {
    const glyphs::Typeface typeface = fixtures::programFace();
    glyphs::GlyphMeshBuilder builder(typeface);
    glyphs::GbkDecoder decoder;
    Face face(typeface);

    const unsigned bing = builder.glyphIndex(decoder.decode(0xB1FB));
    ASSERT_EQ(
        FT_Load_Glyph(face.face, bing, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP),
        0);
    const FT_Outline& outline = face.face->glyph->outline;
    int repeats = 0;
    for (int c = 0, start = 0; c < outline.n_contours; start = outline.contours[c++] + 1)
        for (int i = start; i < outline.contours[c]; ++i)
            repeats += outline.points[i].x == outline.points[i + 1].x &&
                       outline.points[i].y == outline.points[i + 1].y;
    EXPECT_GT(repeats, 0) << "丙 no longer repeats a point: pick another fixture";

    builder.build(builder.glyphIndex(decoder.decode(0xB4F3)), scene::kFrontToleranceEm);
    EXPECT_GT(builder.lastCombineCount(), 0u)
        << "大 no longer crosses itself: pick another fixture";
    EXPECT_EQ(builder.glyphIndex(decoder.decode(0x0D0A)), 0u);
}

// Codes that are no character, and a character the face lacks, all give an
// empty cell one em wide in every face, though the faces' own missing glyphs
// differ: blank in AR PL SungtiL GB, a box in Noto CJK.
// Sides whose outward normal lies in the hidden arc are left out, those
// outside it kept: for 回 with the arc around straight up (45 to 135
// degrees), exactly the sides facing up go, and the caps stay whole.
TEST(GlyphMeshHiddenSides, LeavesOutExactlyTheSidesFacingIntoTheArc) {
    glyphs::GlyphMeshBuilder builder(fixtures::programFace());
    glyphs::GbkDecoder decoder;
    const unsigned glyph = builder.glyphIndex(decoder.decode(0xBBD8)); // 回
    const glyphs::HiddenSides up{std::numbers::pi / 4, 3 * std::numbers::pi / 4};
    const GlyphMesh all = builder.build(glyph, glyphs::kWallToleranceEm, glyphs::Back::open);
    const GlyphMesh some =
        builder.build(glyph, glyphs::kWallToleranceEm, glyphs::Back::open,
                      glyphs::CapShape::reshaped, glyphs::OutlinePoints::simplified, up);
    ASSERT_EQ(some.sideStart, all.sideStart) << "the caps changed";
    // The side quads' outward directions, as angles.
    const auto sideAngles = [](const GlyphMesh& m) {
        std::vector<double> angles;
        for (std::size_t q = m.sideStart; q + 5 < m.indices.size(); q += 6) {
            const auto& a = m.vertices[m.indices[q]].position;
            const auto& b = m.vertices[m.indices[q + 5]].position;
            angles.push_back(std::atan2(-(b[0] - a[0]), b[1] - a[1])); // (dy, -dx)
        }
        return angles;
    };
    std::size_t upward = 0, kept = 0;
    for (double a : sideAngles(all)) {
        upward += up.holds(a);
        kept += !up.holds(a);
    }
    ASSERT_GT(upward, 0u);
    const std::vector<double> left = sideAngles(some);
    EXPECT_EQ(left.size(), kept);
    for (double a : left)
        EXPECT_FALSE(up.holds(a)) << "a side facing " << a * 180 / std::numbers::pi << " degrees";
    EXPECT_FALSE(glyphs::HiddenSides{}.holds(1.0)) << "an empty arc hides nothing";
    EXPECT_TRUE((glyphs::HiddenSides{3.0, -3.0}.holds(std::numbers::pi))) << "an arc across -x";
}

TEST(GlyphMeshMissing, IsAnEmptyCellOneEmWideInEveryFace) {
    const std::vector<glyphs::Typeface> faces = testfonts::installedChineseFaces();
    ASSERT_FALSE(faces.empty());
    glyphs::GbkDecoder decoder;
    for (const glyphs::Typeface& face : faces) {
        SCOPED_TRACE(face.family);
        glyphs::GlyphMeshBuilder builder(face);
        std::vector<std::uint16_t> codes = {0x0D0A, 0x4142,
                                            0xA1FF}; // CR LF, "AB", a lone lead byte
        // A character of GBK this face has no glyph for, if there is one.
        for (unsigned code = 0x8140; code <= 0xFEFE; ++code) {
            const char32_t c = decoder.decode(static_cast<std::uint16_t>(code));
            if (c != 0 && builder.glyphIndex(c) == 0) {
                codes.push_back(static_cast<std::uint16_t>(code));
                break;
            }
        }
        for (std::uint16_t code : codes) {
            SCOPED_TRACE(testing::Message() << std::hex << code);
            const unsigned glyph = builder.glyphIndex(decoder.decode(code));
            ASSERT_EQ(glyph, 0u);
            const GlyphMesh mesh = builder.build(glyph, glyphs::kWallToleranceEm);
            EXPECT_TRUE(mesh.vertices.empty());
            EXPECT_TRUE(mesh.indices.empty());
            EXPECT_EQ(mesh.advance, 1.0f);
            EXPECT_EQ(builder.advance(glyph), 1.0f);
        }
    }
}
