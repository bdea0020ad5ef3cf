// Outline simplification: small contours that show each rule (a point within
// the tolerance goes, one beyond it stays, a contour never folds onto its
// neighbour or itself, specks go whole, three points always stay), then the
// contract checked over real glyphs of the program's face.
#include "glyphs/outline_simplification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_mesh.h"
#include "tests/fixtures/fixtures.h"

namespace {

using glyphs::OutlineContour;

OutlineContour contour(std::initializer_list<std::pair<double, double>> points) {
    OutlineContour c;
    for (const auto& [x, y] : points)
        c.push_back({x, y, false});
    return c;
}

double distanceToSegment(double px, double py, const glyphs::OutlinePoint& a,
                         const glyphs::OutlinePoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
    const double t = ll > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / ll, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - px, a.y + t * dy - py);
}

double distanceToContour(double x, double y, const OutlineContour& c) {
    double nearest = INFINITY;
    for (std::size_t i = 0; i < c.size(); ++i)
        nearest = std::min(nearest, distanceToSegment(x, y, c[i], c[(i + 1) % c.size()]));
    return nearest;
}

bool has(const OutlineContour& c, double x, double y) {
    return std::any_of(c.begin(), c.end(), [&](const auto& p) { return p.x == x && p.y == y; });
}

struct SimplifyCase {
    const char* name;
    std::vector<OutlineContour> in;
    double tolerance;
    std::vector<std::size_t> sizesAfter;         // points per contour left
    std::vector<std::pair<double, double>> kept; // points that must stay (in the first contour)
};

void PrintTo(const SimplifyCase& c, std::ostream* os) {
    *os << c.name;
}

// A 100-unit square, counter-clockwise, its bottom edge as given.
OutlineContour squareWithBottom(std::initializer_list<std::pair<double, double>> bottom) {
    OutlineContour c = contour({{0, 0}});
    for (const auto& [x, y] : bottom)
        c.push_back({x, y, false});
    for (const auto& [x, y] : {std::pair{100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}})
        c.push_back({x, y, false});
    return c;
}

const SimplifyCase kCases[] = {
    {"PointsOnAStraightEdgeGo", {squareWithBottom({{25, 0}, {50, 0}, {75, 0}})}, 1, {4}, {}},
    {"ABumpUnderTheToleranceGoes", {squareWithBottom({{50, 0.4}})}, 1, {4}, {}},
    {"ABumpOverTheToleranceStays", {squareWithBottom({{50, 1.2}})}, 1, {5}, {{50, 1.2}}},
    // A bump whose cut (the tolerance allows it) would run the new edge
    // through a corner of a hole 0.4 inside it.
    {"NoNewEdgeTouchingAnotherContour",
     {squareWithBottom({{40, 0}, {50, -0.4}, {60, 0}}), contour({{50, 0}, {52, 3}, {48, 3}})},
     1,
     {5, 3},
     {{50, -0.4}}},
    // The same bump with two corners of a hole inside the triangle the cut would drop.
    {"NoPointOfAnotherContourLeftOutside",
     {squareWithBottom({{40, 0}, {50, -0.4}, {60, 0}}), contour({{49, -0.2}, {51, -0.2}, {50, 5}})},
     1,
     {5, 3},
     {{50, -0.4}}},
    // A thin slot 0.6 wide: closing either lip would make the contour touch itself.
    {"NoEdgeTouchingItsOwnContour",
     {contour({{0, 0},
               {100, 0},
               {100, 100},
               {50.3, 100},
               {50.3, 10},
               {49.7, 10},
               {49.7, 100},
               {0, 100}})},
     1,
     {8},
     {{50.3, 10}, {49.7, 10}}},
    // Cutting a quarter circle of radius 50 into 24 chords: the tolerance
    // allows long cuts, but each may turn only 10 degrees from the chords it replaces.
    {"CurvesKeepAPointEveryTwentyDegrees", {}, 1, {}, {}},
    {"NeverFewerThanThreePoints", {contour({{0, 0}, {10, 0.2}, {20, 0}, {10, 10}})}, 1, {3}, {}},
    {"ASpeckUnderTheTolerancesAreaGoesWhole",
     {squareWithBottom({}), contour({{30, 30}, {30.9, 30}, {30.9, 30.9}})},
     2,
     {4},
     {}},
    {"AContourOverTheTolerancesAreaStays",
     {squareWithBottom({}), contour({{30, 30}, {33, 30}, {33, 33}})},
     2,
     {4, 3},
     {}},
};

class Simplification : public testing::TestWithParam<SimplifyCase> {};

TEST_P(Simplification, FollowsTheRules) {
    SimplifyCase c = GetParam();
    if (c.in.empty()) { // the arc: built here, its expected size from the turn limit
        OutlineContour arc = contour({{0, 0}, {100, 0}});
        for (int i = 0; i <= 24; ++i) {
            const double a = M_PI / 2 * i / 24;
            arc.push_back({100 - 50 + 50 * std::cos(a), 50 + 50 * std::sin(a), true});
        }
        arc.push_back({0, 100, false});
        c.in = {arc};
        c.tolerance = 10; // far more than the arc strays from any of its chords
    }
    std::vector<OutlineContour> out = c.in;
    const std::size_t before = [&] {
        std::size_t n = 0;
        for (const auto& k : c.in)
            n += k.size();
        return n;
    }();
    const std::size_t dropped = glyphs::simplifyOutline(out, c.tolerance);
    std::size_t after = 0;
    for (const auto& k : out)
        after += k.size();
    EXPECT_EQ(before - after, dropped);
    if (c.sizesAfter.empty()) { // the arc: 90 degrees of chords, each cut spanning at most 20
        ASSERT_EQ(out.size(), 1u);
        const std::size_t arcPoints = out[0].size() - 3; // less (0,0), (100,0) and (0,100)
        EXPECT_GE(arcPoints, 5u) << "cuts turned more than the limit";
        EXPECT_LT(arcPoints, 25u) << "nothing of the arc was cut";
    } else {
        ASSERT_EQ(out.size(), c.sizesAfter.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            EXPECT_EQ(out[k].size(), c.sizesAfter[k]) << "contour " << k;
    }
    for (const auto& [x, y] : c.kept)
        EXPECT_TRUE(has(out[0], x, y)) << x << ", " << y << " left out";
    // Every point left out stays within the tolerance of what is left.
    if (out.size() == c.in.size()) {
        for (std::size_t k = 0; k < out.size(); ++k)
            for (const auto& p : c.in[k])
                EXPECT_LT(distanceToContour(p.x, p.y, out[k]), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Contours, Simplification, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether segments ab and cd cross or touch.
bool meet(const glyphs::OutlinePoint& a, const glyphs::OutlinePoint& b,
          const glyphs::OutlinePoint& c, const glyphs::OutlinePoint& d) {
    const auto orient = [](const auto& p, const auto& q, const auto& r) {
        const double o = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return (o > 0) - (o < 0);
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
              o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    const auto on = [](const auto& p, const auto& q, const auto& r) { // r on segment pq
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    return (o1 == 0 && on(a, b, c)) || (o2 == 0 && on(a, b, d)) || (o3 == 0 && on(c, d, a)) ||
           (o4 == 0 && on(c, d, b));
}

// Whether two contours (or one with itself) cross or touch anywhere other
// than where neighbouring edges of one contour share their point.
bool contoursMeet(const OutlineContour& p, const OutlineContour& q, bool same) {
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = same ? i + 1 : 0; j < q.size(); ++j) {
            if (same && (j == i + 1 || (i == 0 && j + 1 == q.size()))) continue; // neighbours
            if (meet(p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()])) return true;
        }
    return false;
}

// The contract over the sample's glyphs, at the wall's fineness and at a
// coarse one: each glyph loses points, every point left out lies within the
// tolerance of its contour's new outline, no contour falls below three
// points, and contours (and contours with themselves) that did not meet
// still do not.
TEST(Simplification, KeepsTheContractOverTheSamplesGlyphs) {
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    glyphs::GlyphMeshBuilder builder(fixtures::programFace());
    glyphs::GbkDecoder decoder;
    for (const double toleranceEm : {glyphs::kWallToleranceEm, 1.0 / 32}) {
        SCOPED_TRACE(testing::Message() << "tolerance 1/" << 1 / toleranceEm << " em");
        const double tolerance = toleranceEm * builder.unitsPerEm();
        std::size_t points = 0, dropped = 0;
        for (std::size_t k = 0; k < 60; ++k) {
            const unsigned glyph = builder.glyphIndex(decoder.decode(sample.codes[k]));
            const std::vector<OutlineContour> in = builder.flatten(glyph, toleranceEm);
            std::vector<OutlineContour> out = in;
            dropped += glyphs::simplifyOutline(out, tolerance);
            for (const auto& c : in)
                points += c.size();
            ASSERT_EQ(out.size(), in.size()) << "code " << k << ": a contour of a glyph went";
            for (std::size_t c = 0; c < out.size(); ++c) {
                EXPECT_GE(out[c].size(), 3u);
                for (const auto& p : in[c])
                    EXPECT_LT(distanceToContour(p.x, p.y, out[c]), tolerance)
                        << "code " << k << ", contour " << c;
                for (std::size_t d = c; d < out.size(); ++d) {
                    if (contoursMeet(in[c], in[d], c == d)) continue; // the face drew them so
                    EXPECT_FALSE(contoursMeet(out[c], out[d], c == d))
                        << "code " << k << ": contours " << c << " and " << d << " now meet";
                }
            }
        }
        std::printf("tolerance 1/%.0f em: %zu of %zu outline points left out\n", 1 / toleranceEm,
                    dropped, points);
        EXPECT_GT(dropped, points / 20) << "next to nothing simplified";
    }
}

} // namespace
