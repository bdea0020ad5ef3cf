// Cap tessellation: two passes of the system's tessellator over the
// contours (loops, then their fill), each followed by a clean-up of what
// GLU's sweep leaves behind.
#include "glyphs/cap_tessellation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "glyphs/polygon_tessellator.h"

namespace glyphs {

namespace {

// Loop vertices closer than this (grid steps) to the line through their
// neighbours are dropped: curves flattened across a straight run, or
// contours sharing an edge.
constexpr double kStraightDistance = 1;

// Twice the signed area of p, q, r: positive when counter-clockwise. Exact
// for grid points.
double orientation(const CapPoint& p, const CapPoint& q, const CapPoint& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// A directed edge between two cap points, as a hash key.
std::uint64_t edgeKey(std::uint32_t from, std::uint32_t to) {
    return std::uint64_t{from} << 32 | to;
}

// A vertex handed to the tessellator. Lives in a deque so the pointers GLU
// holds (and combine results) stay put until the polygon ends.
struct TessVertex {
    double coords[3];
    bool smooth;
    std::uint32_t capIndex; // cap point number, kUnassigned until used
    std::uint32_t loopUses; // how many loop corners sit on this vertex
};
constexpr std::uint32_t kUnassigned = 0xFFFFFFFF;

} // namespace

struct CapTessellator::State final : PolygonTessellator::Sink {
    PolygonTessellator tess;
    std::deque<TessVertex> vertices;
    std::vector<std::vector<TessVertex*>> loops;
    std::vector<TessVertex*> triangles;
    bool boundaryPass = false;
    std::vector<TessVertex*> capVertices; // by cap point number
    std::vector<TessVertex*> scratchLoop;
    std::vector<std::uint32_t> scratchSplit;
    std::unordered_map<std::uint64_t, std::size_t> edgeOwner;
    std::vector<std::size_t> flatPending;
    std::unordered_map<std::uint64_t, TessVertex*> vertexAt;   // grid point -> its one vertex
    std::unordered_map<std::uint64_t, std::uint32_t> rimSplit; // loop edge -> cap point inside it
    std::unordered_set<std::uint64_t> rimEdges;                // directed loop edges, by cap point
    std::size_t combineCount = 0;

    void begin() override {
        if (boundaryPass) loops.emplace_back();
    }
    void vertex(void* vertex) override {
        if (boundaryPass)
            loops.back().push_back(static_cast<TessVertex*>(vertex));
        else
            triangles.push_back(static_cast<TessVertex*>(vertex));
    }
    // Where edges cross or vertices meet. The new point goes on the grid; when
    // it lands on one of the vertices it came from, that vertex is reused, so
    // loops and caps keep sharing it.
    void* combine(const double coords[3], void* const data[4]) override {
        ++combineCount;
        const double x = std::round(coords[0]), y = std::round(coords[1]);
        for (int k = 0; k < 4; ++k) {
            auto* v = static_cast<TessVertex*>(data[k]);
            if (v && v->coords[0] == x && v->coords[1] == y) return v;
        }
        vertices.push_back({{x, y, 0}, false, kUnassigned, 0});
        return &vertices.back();
    }

    void endPolygon(unsigned glyphIndex) {
        const std::string error = tess.endPolygon();
        if (!error.empty())
            throw std::runtime_error("tessellator error on glyph " + std::to_string(glyphIndex) +
                                     ": " + error);
    }

    // Pass 1: the flattened contours under the non-zero rule, boundary only.
    // The loops that come back are clean whatever the font did: overlaps
    // resolved, outer loops CCW and holes CW.
    void traceLoops(const std::vector<OutlineContour>& contours, double gridPerUnit,
                    unsigned glyphIndex) {
        vertices.clear();
        loops.clear();
        boundaryPass = true;
        tess.beginPolygon(true, *this);
        for (const OutlineContour& contour : contours) {
            // On the grid, points closer than a step fall together: keep one.
            const std::size_t first = vertices.size();
            for (const OutlinePoint& p : contour) {
                const double x = std::round(p.x * gridPerUnit), y = std::round(p.y * gridPerUnit);
                if (vertices.size() > first && vertices.back().coords[0] == x &&
                    vertices.back().coords[1] == y)
                    continue;
                vertices.push_back({{x, y, 0}, p.smooth, kUnassigned, 0});
            }
            while (vertices.size() > first + 1 &&
                   vertices.back().coords[0] == vertices[first].coords[0] &&
                   vertices.back().coords[1] == vertices[first].coords[1])
                vertices.pop_back();
            if (vertices.size() - first < 3) continue; // no area left
            tess.beginContour();
            for (std::size_t i = first; i < vertices.size(); ++i)
                tess.vertex(vertices[i].coords, &vertices[i]);
            tess.endContour();
        }
        endPolygon(glyphIndex);
    }

    // Drops loop vertices that lie on the straight line through their
    // neighbours (where contours shared an edge, or a curve was straight):
    // GLU turns such runs into zero-area cap triangles. A vertex that another
    // loop also passes through stays, or the fill would split that edge and
    // the cap would no longer meet the sides.
    void dropStraightVertices() {
        mergeCoincidentVertices();
        for (auto& loop : loops)
            for (TessVertex* v : loop)
                ++v->loopUses;
        for (auto& loop : loops) {
            std::vector<TessVertex*>& kept = scratchLoop;
            kept.clear();
            for (TessVertex* v : loop) {
                kept.push_back(v);
                while (kept.size() >= 3 &&
                       isStraight(kept[kept.size() - 3], kept[kept.size() - 2], kept.back()))
                    kept.erase(kept.end() - 2);
            }
            // The seam: the last and first vertices have neighbours across it.
            bool changed = true;
            while (changed && kept.size() >= 3) {
                changed = false;
                if (isStraight(kept[kept.size() - 2], kept.back(), kept.front())) {
                    kept.pop_back();
                    changed = true;
                } else if (isStraight(kept.back(), kept.front(), kept[1])) {
                    kept.erase(kept.begin());
                    changed = true;
                }
            }
            loop.swap(kept);
        }
        std::erase_if(loops, [](const auto& loop) { return loop.size() < 3; });
    }

    // A crossing rounded to the grid can land on a vertex it did not come
    // from: all vertices at one point become one, and a loop passes it once,
    // so no side has an edge of zero length.
    void mergeCoincidentVertices() {
        std::unordered_map<std::uint64_t, TessVertex*>& at = vertexAt;
        at.clear();
        for (auto& loop : loops) {
            for (TessVertex*& v : loop) {
                const auto x = static_cast<std::int64_t>(v->coords[0]) + (1 << 30);
                const auto y = static_cast<std::int64_t>(v->coords[1]) + (1 << 30);
                v = at.try_emplace(
                          static_cast<std::uint64_t>(x) << 32 | static_cast<std::uint64_t>(y), v)
                        .first->second;
            }
            auto last = std::unique(loop.begin(), loop.end());
            while (last - loop.begin() > 1 && *(last - 1) == loop.front())
                --last;
            loop.erase(last, loop.end());
        }
    }

    // b lies on segment a-c, within a grid step of the line.
    static bool isStraight(const TessVertex* a, const TessVertex* b, const TessVertex* c) {
        if (b->loopUses != 1) return false;
        const double ux = b->coords[0] - a->coords[0], uy = b->coords[1] - a->coords[1];
        const double vx = c->coords[0] - a->coords[0], vy = c->coords[1] - a->coords[1];
        const double len2 = vx * vx + vy * vy;
        if (len2 == 0) return false;
        const double cross = ux * vy - uy * vx;
        const double along = ux * vx + uy * vy;
        return cross * cross <= kStraightDistance * kStraightDistance * len2 && along > 0 &&
               along < len2;
    }

    // Pass 2: the loops filled with triangles.
    void fillLoops(unsigned glyphIndex) {
        triangles.clear();
        boundaryPass = false;
        tess.beginPolygon(false, *this);
        for (const std::vector<TessVertex*>& loop : loops) {
            tess.beginContour();
            for (TessVertex* v : loop)
                tess.vertex(v->coords, v);
            tess.endContour();
        }
        endPolygon(glyphIndex);
    }

    // Gives v the next cap point number, unless it has one.
    void number(TessVertex* v) {
        if (v->capIndex != kUnassigned) return;
        v->capIndex = static_cast<std::uint32_t>(capVertices.size());
        capVertices.push_back(v);
    }

    // The loops and the fill as plain point numbers.
    void writeCap(CapMesh& caps) const {
        caps.points.clear();
        for (const TessVertex* v : capVertices)
            caps.points.push_back({v->coords[0], v->coords[1], v->smooth});
        caps.loops.resize(loops.size());
        for (std::size_t l = 0; l < loops.size(); ++l) {
            caps.loops[l].clear();
            for (const TessVertex* v : loops[l])
                caps.loops[l].push_back(v->capIndex);
        }
        caps.triangles.clear();
        for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
            caps.triangles.push_back(
                {triangles[i]->capIndex, triangles[i + 1]->capIndex, triangles[i + 2]->capIndex});
    }

    // GLU's sweep emits zero-area triangles where several vertices line up
    // (fonts are full of strokes sharing one x), and where it computed a
    // crossing inexactly, slivers that wind the wrong way. Either is a
    // triangle (p, q, m) that is not counter-clockwise, m facing the long
    // edge p -> q. It goes, and m joins that edge instead: the triangle
    // across p -> q is split at m, or where p -> q is on the rim, the outline
    // passes through m (rimSplit), so cap and sides still meet edge to edge.
    // Orientation is exact on the grid, so the splits never cycle.
    void removeFlatTriangles(CapMesh& caps) {
        const std::vector<CapPoint>& at = caps.points;
        auto flatMiddle = [&](const CapTriangle& t) -> int {
            if (orientation(at[t[0]], at[t[1]], at[t[2]]) > 0) return -1;
            int longest = -1;
            double longestLength2 = 0;
            for (int k = 0; k < 3; ++k) {
                const CapPoint& p = at[t[k]];
                const CapPoint& q = at[t[(k + 1) % 3]];
                const double length2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
                if (length2 > longestLength2) {
                    longest = k;
                    longestLength2 = length2;
                }
            }
            return longest < 0 ? -1 : (longest + 2) % 3;
        };
        std::vector<CapTriangle>& tris = caps.triangles;
        rimSplit.clear();
        bool anyFlat = false;
        for (const CapTriangle& t : tris)
            anyFlat = anyFlat || flatMiddle(t) >= 0;
        if (!anyFlat) return;

        std::unordered_map<std::uint64_t, std::size_t>& owner =
            edgeOwner; // directed edge -> triangle
        owner.clear();
        auto enter = [&](std::size_t i) {
            for (int k = 0; k < 3; ++k)
                owner[edgeKey(tris[i][k], tris[i][(k + 1) % 3])] = i;
        };
        auto leave = [&](std::size_t i) {
            for (int k = 0; k < 3; ++k)
                owner.erase(edgeKey(tris[i][k], tris[i][(k + 1) % 3]));
        };
        for (std::size_t i = 0; i < tris.size(); ++i)
            enter(i);
        // The rim, as directed loop edges; interior lies left of both a loop
        // edge and the cap triangle edge along it, so they run alike.
        std::unordered_set<std::uint64_t>& rim = rimEdges;
        rim.clear();
        for (const auto& loop : caps.loops)
            for (std::size_t i = 0; i < loop.size(); ++i)
                rim.insert(edgeKey(loop[i], loop[(i + 1) % loop.size()]));
        constexpr std::uint32_t kGone = kUnassigned;
        std::vector<std::size_t>& pending = flatPending;
        pending.clear();
        for (std::size_t i = tris.size(); i-- > 0;)
            pending.push_back(i);
        // Each step removes a flat triangle or shortens a flat triangle's long
        // edge, so this ends; the step bound is a guard.
        for (std::size_t steps = 0; !pending.empty() && steps < 16 * tris.size(); ++steps) {
            const std::size_t i = pending.back();
            pending.pop_back();
            if (tris[i][0] == kGone) continue;
            const int mid = flatMiddle(tris[i]);
            if (mid < 0) continue;
            const std::uint32_t m = tris[i][mid], p = tris[i][(mid + 1) % 3],
                                q = tris[i][(mid + 2) % 3];
            auto across =
                owner.find(edgeKey(q, p)); // long edge is p -> q; its neighbour has q -> p
            if (across == owner.end()) {
                if (!rim.erase(edgeKey(p, q))) continue; // an open edge we cannot mend here
                rimSplit[edgeKey(p, q)] = m;
                rim.insert(edgeKey(p, m));
                rim.insert(edgeKey(m, q));
                leave(i);
                tris[i] = {kGone, kGone, kGone};
                for (std::uint64_t e :
                     {edgeKey(p, m), edgeKey(m, q)}) // its neighbours now face the rim
                    if (auto o = owner.find(e); o != owner.end()) pending.push_back(o->second);
                continue;
            }
            const std::size_t n = across->second;
            const CapTriangle nb = tris[n];
            int kq = 0;
            while (nb[kq] != q)
                ++kq;
            const std::uint32_t r = nb[(kq + 2) % 3]; // nb is (q, p, r) rotated
            leave(i);
            leave(n);
            // The flat triangle and its neighbour become the neighbour's two halves.
            tris[i] = {q, m, r};
            tris[n] = {m, p, r};
            enter(i);
            enter(n);
            pending.push_back(i);
            pending.push_back(n);
        }
        std::erase_if(tris, [](const CapTriangle& t) { return t[0] == kGone; });
    }

    // The loops with the points the clean-up put into their edges.
    void applyRimSplits(CapMesh& caps) {
        if (rimSplit.empty()) return;
        for (auto& loop : caps.loops) {
            std::vector<std::uint32_t>& split = scratchSplit;
            split.clear();
            for (std::size_t i = 0; i < loop.size(); ++i) {
                split.push_back(loop[i]);
                // Edge a -> b holds m, then a -> m may hold another: walk them in order.
                std::uint32_t a = loop[i];
                const std::uint32_t b = loop[(i + 1) % loop.size()];
                std::vector<std::uint32_t> stack{b};
                while (!stack.empty()) {
                    const auto found = rimSplit.find(edgeKey(a, stack.back()));
                    if (found != rimSplit.end()) {
                        stack.push_back(found->second);
                        continue;
                    }
                    const std::uint32_t next = stack.back();
                    stack.pop_back();
                    if (stack.empty()) break; // reached b
                    split.push_back(next);
                    a = next;
                }
            }
            loop.swap(split);
        }
    }
};

CapTessellator::CapTessellator() : state_(std::make_unique<State>()) {}

CapTessellator::~CapTessellator() = default;

std::size_t CapTessellator::lastCombineCount() const {
    return state_->combineCount;
}

void CapTessellator::tessellate(const std::vector<OutlineContour>& contours, double gridPerUnit,
                                unsigned glyphIndex, CapMesh& caps) {
    State& s = *state_;
    s.combineCount = 0;
    s.traceLoops(contours, gridPerUnit, glyphIndex);
    s.dropStraightVertices();
    // One cap point per loop vertex, then any the fill adds where loops touch.
    s.capVertices.clear();
    for (auto& loop : s.loops)
        for (TessVertex* v : loop)
            s.number(v);
    s.fillLoops(glyphIndex);
    for (TessVertex* v : s.triangles)
        s.number(v);
    s.writeCap(caps);
    s.removeFlatTriangles(caps);
    s.applyRimSplits(caps);
}

} // namespace glyphs
