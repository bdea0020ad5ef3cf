// The cap reshaping pass on small hand-made triangulations, each chosen for
// one way it could go wrong: a sliver pair that must flip, the same pair held
// by a constraint, four points on one circle (a flip back and forth would
// never end), a fan of slivers over a long thin outline, and a point off the
// grid. Every row is checked against the pass's whole contract, with
// predicates of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "glyphs/cap_shape.h"

namespace {

using glyphs::CapEdge;
using glyphs::CapPoint;
using glyphs::CapTriangle;

struct ShapeCase {
    const char* name;
    std::vector<CapPoint> points;
    std::vector<CapTriangle> triangles;
    std::vector<CapEdge> constraints;
    std::size_t minFlips; // at least this many flips
    std::size_t maxFlips; // and at most this many
    bool angleImproves;   // the smallest angle must grow by half at least
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// A long thin convex outline (an ellipse 2000 by 100 grid steps, 16 points)
// filled as a fan from its first point: the tessellator's kind of slivers.
ShapeCase fanOfSlivers() {
    ShapeCase c{"FanOfSlivers", {}, {}, {}, 1, 1000, true};
    constexpr int kPoints = 16;
    for (int i = 0; i < kPoints; ++i) {
        const double t = 2 * std::numbers::pi * i / kPoints;
        c.points.push_back({std::round(2000 * std::cos(t)), std::round(100 * std::sin(t)), false});
    }
    for (std::uint32_t i = 1; i + 1 < kPoints; ++i)
        c.triangles.push_back({0, i, i + 1});
    return c;
}

// A kite, long along x, split along its long diagonal: two slivers.
const std::vector<CapPoint> kKite = {
    {-1000, 0, false}, {0, -50, false}, {1000, 0, false}, {0, 50, false}};
const std::vector<CapTriangle> kKiteLong = {{0, 1, 2}, {0, 2, 3}};

const ShapeCase kCases[] = {
    {"KiteSliversFlip", kKite, kKiteLong, {}, 1, 1, true},
    {"KiteHeldByAConstraint", kKite, kKiteLong, {{2, 0}}, 0, 0, false},
    {"FourPointsOnACircleStay",
     {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}},
     {{0, 1, 2}, {0, 2, 3}},
     {},
     0,
     0,
     false},
    fanOfSlivers(),
    {"OffTheGridLeftAlone",
     {{-1000, 0, false}, {0, -50, false}, {1000.5, 0, false}, {0, 50, false}},
     kKiteLong,
     {},
     0,
     0,
     false},
};

// Exact on these small whole-number points (terms under 2^62).
std::int64_t orient(const CapPoint& p, const CapPoint& q, const CapPoint& r) {
    return std::int64_t(q.x - p.x) * std::int64_t(r.y - p.y) -
           std::int64_t(q.y - p.y) * std::int64_t(r.x - p.x);
}

long double inCircle(const CapPoint& a, const CapPoint& b, const CapPoint& c, const CapPoint& d) {
    const long double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y,
                      cdx = c.x - d.x, cdy = c.y - d.y;
    return (adx * adx + ady * ady) * (bdx * cdy - bdy * cdx) -
           (bdx * bdx + bdy * bdy) * (adx * cdy - ady * cdx) +
           (cdx * cdx + cdy * cdy) * (adx * bdy - ady * bdx);
}

using Directed = std::pair<std::uint32_t, std::uint32_t>;

std::map<Directed, std::size_t> edgesOf(const std::vector<CapTriangle>& triangles) {
    std::map<Directed, std::size_t> edges;
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            edges[{triangles[t][k], triangles[t][(k + 1) % 3]}] = t;
    return edges;
}

// Directed edges with no triangle across: the outline.
std::set<Directed> rimOf(const std::vector<CapTriangle>& triangles) {
    const auto edges = edgesOf(triangles);
    std::set<Directed> rim;
    for (const auto& [e, t] : edges)
        if (!edges.count({e.second, e.first})) rim.insert(e);
    return rim;
}

class ReshapeCap : public testing::TestWithParam<ShapeCase> {};

} // namespace

TEST_P(ReshapeCap, KeepsTheOutlineAndAreaAndEndsDelaunay) {
    const ShapeCase& c = GetParam();
    std::vector<CapTriangle> shaped = c.triangles;
    std::int64_t areaBefore = 0;
    for (const CapTriangle& t : c.triangles) {
        ASSERT_GT(orient(c.points[t[0]], c.points[t[1]], c.points[t[2]]), 0) << "bad fixture";
        areaBefore += orient(c.points[t[0]], c.points[t[1]], c.points[t[2]]);
    }
    const std::size_t flips = glyphs::reshapeCap(c.points, c.constraints, shaped);
    EXPECT_GE(flips, c.minFlips);
    EXPECT_LE(flips, c.maxFlips);

    ASSERT_EQ(shaped.size(), c.triangles.size());
    std::int64_t areaAfter = 0;
    std::set<std::uint32_t> usedBefore, usedAfter;
    for (std::size_t t = 0; t < shaped.size(); ++t) {
        const std::int64_t twice =
            orient(c.points[shaped[t][0]], c.points[shaped[t][1]], c.points[shaped[t][2]]);
        EXPECT_GT(twice, 0) << "triangle " << t << " flat or clockwise";
        areaAfter += twice;
        usedBefore.insert(c.triangles[t].begin(), c.triangles[t].end());
        usedAfter.insert(shaped[t].begin(), shaped[t].end());
    }
    EXPECT_EQ(areaAfter, areaBefore);
    EXPECT_EQ(usedAfter, usedBefore);
    EXPECT_EQ(rimOf(shaped), rimOf(c.triangles)) << "the outline moved";

    const auto edges = edgesOf(shaped);
    for (const CapEdge& e : c.constraints)
        EXPECT_TRUE(edges.count({e[0], e[1]}) || edges.count({e[1], e[0]}))
            << "constraint " << e[0] << "-" << e[1] << " flipped away";
    // Every other shared edge passes the empty-circle test, unless the pass
    // was right to leave the cap alone (a point off the grid).
    if (c.maxFlips > 0) {
        for (const auto& [e, t] : edges) {
            const auto across = edges.find({e.second, e.first});
            if (across == edges.end()) continue;
            const auto third = [&](std::size_t tri) {
                for (std::uint32_t v : shaped[tri])
                    if (v != e.first && v != e.second) return v;
                return e.first;
            };
            EXPECT_LE(inCircle(c.points[e.first], c.points[e.second], c.points[third(t)],
                               c.points[third(across->second)]),
                      0.0L)
                << "edge " << e.first << "-" << e.second << " is not Delaunay";
        }
    }

    const double before = glyphs::smallestCapAngle(c.points, c.triangles);
    const double after = glyphs::smallestCapAngle(c.points, shaped);
    std::printf("%s: %zu flips, smallest angle %.2f -> %.2f degrees\n", c.name, flips,
                before * 180 / std::numbers::pi, after * 180 / std::numbers::pi);
    if (c.angleImproves) {
        EXPECT_GT(after, 1.5 * before);
    } else {
        EXPECT_EQ(shaped, c.triangles);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReshapeCap, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmallestCapAngle, IsTheSmallestCornerOfAnyTriangle) {
    const std::vector<CapPoint> points = {
        {0, 0, false}, {100, 0, false}, {0, 100, false}, {100, 100, false}, {300, 100, false}};
    const struct {
        std::vector<CapTriangle> triangles;
        double degrees;
    } rows[] = {
        {{{0, 1, 2}}, 45},                // right isosceles
        {{{0, 1, 2}, {1, 4, 3}}, 26.565}, // the second's corner at 4: atan(100 / 200)
        {{}, 60},                         // no triangle: nothing to spoil
    };
    for (const auto& row : rows)
        EXPECT_NEAR(glyphs::smallestCapAngle(points, row.triangles) * 180 / std::numbers::pi,
                    row.degrees, 1e-3);
}
