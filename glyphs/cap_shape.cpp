// Constrained Delaunay edge flips over a cap's triangles, with exact integer
// predicates so a flip is never undone and the loop ends.
#include "glyphs/cap_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace glyphs {

namespace {

// 128-bit products: grid differences reach 2^29, an in-circle term 2^118.
__extension__ using Wide = __int128;

// Twice the signed area of p, q, r: positive when counter-clockwise.
Wide orient(const CapPoint& p, const CapPoint& q, const CapPoint& r) {
    const auto ax = static_cast<std::int64_t>(q.x - p.x), ay = static_cast<std::int64_t>(q.y - p.y);
    const auto bx = static_cast<std::int64_t>(r.x - p.x), by = static_cast<std::int64_t>(r.y - p.y);
    return Wide{ax} * by - Wide{ay} * bx;
}

// True when d lies strictly inside the circle through the
// counter-clockwise triangle a, b, c.
bool inCircle(const CapPoint& a, const CapPoint& b, const CapPoint& c, const CapPoint& d) {
    const auto adx = static_cast<std::int64_t>(a.x - d.x),
               ady = static_cast<std::int64_t>(a.y - d.y);
    const auto bdx = static_cast<std::int64_t>(b.x - d.x),
               bdy = static_cast<std::int64_t>(b.y - d.y);
    const auto cdx = static_cast<std::int64_t>(c.x - d.x),
               cdy = static_cast<std::int64_t>(c.y - d.y);
    // Each lifted coordinate is below 2^59 and each 2 x 2 minor below 2^59:
    // three products of 2^118 add up well inside 127 bits.
    const Wide alift = Wide{adx} * adx + Wide{ady} * ady;
    const Wide blift = Wide{bdx} * bdx + Wide{bdy} * bdy;
    const Wide clift = Wide{cdx} * cdx + Wide{cdy} * cdy;
    const Wide det = alift * (Wide{bdx} * cdy - Wide{bdy} * cdx) -
                     blift * (Wide{adx} * cdy - Wide{ady} * cdx) +
                     clift * (Wide{adx} * bdy - Wide{ady} * bdx);
    return det > 0;
}

bool onGrid(const CapPoint& p) {
    return std::abs(p.x) <= kCapGridLimit && std::abs(p.y) <= kCapGridLimit &&
           p.x == std::floor(p.x) && p.y == std::floor(p.y);
}

std::uint64_t undirected(std::uint32_t a, std::uint32_t b) {
    return a < b ? std::uint64_t{a} << 32 | b : std::uint64_t{b} << 32 | a;
}

constexpr std::int64_t kNone = -1;

} // namespace

std::size_t reshapeCap(std::span<const CapPoint> points, std::span<const CapEdge> constraints,
                       std::vector<CapTriangle>& triangles) {
    if (!std::all_of(points.begin(), points.end(), onGrid)) return 0;
    const std::size_t slots = 3 * triangles.size();
    const auto corner = [&](std::size_t slot) { return triangles[slot / 3][slot % 3]; };
    const auto next = [](std::size_t slot) { return slot - slot % 3 + (slot + 1) % 3; };

    // Slot 3t + k is the edge from corner k to corner k + 1 of triangle t.
    // Its twin is the slot running the other way in the triangle across:
    // sorted by undirected edge, twins lie side by side.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byEdge(slots);
    for (std::size_t s = 0; s < slots; ++s)
        byEdge[s] = {undirected(corner(s), corner(next(s))), static_cast<std::uint32_t>(s)};
    std::sort(byEdge.begin(), byEdge.end());
    std::vector<std::uint64_t> kept;
    kept.reserve(constraints.size());
    for (const CapEdge& e : constraints)
        kept.push_back(undirected(e[0], e[1]));
    std::sort(kept.begin(), kept.end());
    const auto counterClockwise = [&](std::size_t t) {
        return orient(points[triangles[t][0]], points[triangles[t][1]], points[triangles[t][2]]) >
               0;
    };
    std::vector<std::int64_t> twin(slots, kNone);
    std::vector<bool> fixed(slots, true);
    auto constraint = kept.begin();
    for (std::size_t i = 0; i < slots;) {
        std::size_t j = i + 1;
        while (j < slots && byEdge[j].first == byEdge[i].first)
            ++j;
        while (constraint != kept.end() && *constraint < byEdge[i].first)
            ++constraint;
        const bool held = constraint != kept.end() && *constraint == byEdge[i].first;
        // A plain shared edge: once each way. Any other count (the rim, or an
        // edge met more often) has no twin and stays where it is; so does a
        // constraint, or an edge of a triangle that is not counter-clockwise.
        const std::uint32_t s1 = byEdge[i].second, s2 = byEdge[j - 1].second;
        if (j == i + 2 && corner(s1) == corner(next(s2))) {
            twin[s1] = s2;
            twin[s2] = s1;
            fixed[s1] = fixed[s2] = held || !counterClockwise(s1 / 3) || !counterClockwise(s2 / 3);
        }
        i = j;
    }

    std::vector<std::size_t> pending;
    for (std::size_t s = 0; s < slots; ++s)
        if (!fixed[s] && static_cast<std::size_t>(twin[s]) > s) pending.push_back(s);
    std::size_t flips = 0;
    // Exact predicates make every flip raise the triangulation's angle vector,
    // so no edge comes back and this ends; the bound is a guard only.
    const std::size_t maxFlips = 64 * triangles.size() + 64;
    while (!pending.empty() && flips < maxFlips) {
        const std::size_t s1 = pending.back();
        pending.pop_back();
        if (fixed[s1] || twin[s1] == kNone) continue;
        const auto s2 = static_cast<std::size_t>(twin[s1]);
        const std::size_t t1 = s1 / 3, t2 = s2 / 3;
        // t1 = (a, b, c) and t2 = (b, a, d), both counter-clockwise.
        const std::uint32_t a = corner(s1), b = corner(next(s1)), c = corner(next(next(s1)));
        const std::uint32_t d = corner(next(next(s2)));
        if (!inCircle(points[a], points[b], points[c], points[d])) continue;
        // Only a strictly convex quad: neither new triangle is flat.
        if (orient(points[a], points[d], points[c]) <= 0 ||
            orient(points[d], points[b], points[c]) <= 0)
            continue;
        // The quad's outer edges, with their twins and constraint flags.
        const std::size_t bc = next(s1), ca = next(bc), ad = next(s2), db = next(ad);
        const std::int64_t outerTwin[4] = {twin[ca], twin[ad], twin[db], twin[bc]};
        const bool outerFixed[4] = {fixed[ca], fixed[ad], fixed[db], fixed[bc]};
        // New t1 = (c, a, d): slots ca, ad, dc. New t2 = (d, b, c): slots db, bc, cd.
        triangles[t1] = {c, a, d};
        triangles[t2] = {d, b, c};
        const std::size_t newSlot[4] = {3 * t1, 3 * t1 + 1, 3 * t2, 3 * t2 + 1};
        for (int k = 0; k < 4; ++k) {
            twin[newSlot[k]] = outerTwin[k];
            fixed[newSlot[k]] = outerFixed[k];
            if (outerTwin[k] != kNone)
                twin[static_cast<std::size_t>(outerTwin[k])] =
                    static_cast<std::int64_t>(newSlot[k]);
            pending.push_back(newSlot[k]);
        }
        twin[3 * t1 + 2] = static_cast<std::int64_t>(3 * t2 + 2);
        twin[3 * t2 + 2] = static_cast<std::int64_t>(3 * t1 + 2);
        fixed[3 * t1 + 2] = fixed[3 * t2 + 2] = false;
        ++flips;
    }
    return flips;
}

std::size_t reshapeCap(CapMesh& cap) {
    std::vector<CapEdge> rim;
    for (const std::vector<std::uint32_t>& loop : cap.loops)
        for (std::size_t i = 0; i < loop.size(); ++i)
            rim.push_back({loop[i], loop[(i + 1) % loop.size()]});
    return reshapeCap(cap.points, rim, cap.triangles);
}

double smallestCapAngle(std::span<const CapPoint> points, std::span<const CapTriangle> triangles) {
    double smallest = std::numbers::pi / 3;
    for (const CapTriangle& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const CapPoint& p = points[t[k]];
            const CapPoint& q = points[t[(k + 1) % 3]];
            const CapPoint& r = points[t[(k + 2) % 3]];
            const double ux = q.x - p.x, uy = q.y - p.y, vx = r.x - p.x, vy = r.y - p.y;
            smallest =
                std::min(smallest, std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy));
        }
    return smallest;
}

} // namespace glyphs
