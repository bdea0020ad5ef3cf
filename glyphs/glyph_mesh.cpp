// The extruded-glyph builder: outline -> flattened contours -> clean loops
// (GLU boundary pass) -> caps (GLU triangles, reshaped toward fat ones) and
// side walls -> one mesh.
#include "glyphs/glyph_mesh.h"

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "glyphs/cap_shape.h"

namespace glyphs {

namespace {

// Joints whose tangents turn by less than about 10 degrees count as smooth.
constexpr double kSmoothJointCos = 0.985;

// Side normals blend across a smooth vertex only while the two edges turn by
// less than 60 degrees, so a coarse tight curve still keeps sane shading.
constexpr double kBlendLimitCos = 0.5;

// The tessellator works on a grid of 2^-20 em: every grid point below 16 em
// is exactly a float, so the mesh holds the very points the clean-up below
// judged, and orientation tests on them are exact in doubles (coordinate
// differences under 2^25, products under 2^50). A grid step is a thousandth
// of a design unit, far below the flattening tolerance.
constexpr double kGridPerEm = 1 << 20;

// Loop vertices closer than this (grid steps) to the line through their
// neighbours are dropped: curves flattened across a straight run, or
// contours sharing an edge.
constexpr double kStraightDistance = 1;

struct Vec2 {
    double x;
    double y;
};
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
double length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y); // no overflow to guard against: std::hypot is slow
}

// Twice the signed area of p, q, r: positive when counter-clockwise. Exact
// for grid points.
double orientation(const double* p, const double* q, const double* r) {
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
}

using Triangle = std::array<std::uint32_t, 3>;

// A directed edge between two cap vertices, as a hash key.
std::uint64_t edgeKey(std::uint32_t from, std::uint32_t to) {
    return std::uint64_t{from} << 32 | to;
}

// A vertex handed to the tessellator. Lives in a deque so the pointers GLU
// holds (and combine results) stay put until the polygon ends.
struct TessVertex {
    double coords[3];
    bool smooth;
    std::uint32_t capIndex; // front cap vertex number, kUnassigned until used
    std::uint32_t loopUses; // how many loop corners sit on this vertex
};
constexpr std::uint32_t kUnassigned = 0xFFFFFFFF;

} // namespace

struct GlyphMeshBuilder::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    GLUtesselator* tess = nullptr;

    // Flattening state.
    double tolerance = 1; // design units
    std::vector<OutlineContour> contours;
    Vec2 pen{};
    Vec2 penTangentIn{}; // tangent arriving at the pen point, for joint smoothness
    bool contourHasSegment = false;
    Vec2 firstTangentOut{};

    // Tessellation state.
    std::deque<TessVertex> vertices;
    std::vector<std::vector<TessVertex*>> loops;
    std::vector<TessVertex*> triangles;
    bool boundaryPass = false;
    std::vector<TessVertex*> scratchLoop;
    std::vector<Triangle> capTriangles;
    std::unordered_map<std::uint64_t, std::size_t> edgeOwner;
    std::vector<std::size_t> flatPending;
    std::unordered_map<std::uint64_t, TessVertex*> vertexAt;   // grid point -> its one vertex
    std::unordered_map<std::uint64_t, std::uint32_t> rimSplit; // loop edge -> cap vertex inside it
    std::unordered_set<std::uint64_t> rimEdges;                // directed loop edges, by cap vertex
    std::vector<std::uint32_t> wallStart; // per loop vertex: wall vertex starting its edge
    std::vector<std::uint32_t> wallEnd;   // per loop vertex: wall vertex ending the edge before
    std::vector<CapPoint> capPoints;      // cap vertices, for the reshaping
    std::vector<CapEdge> capRim;          // loop edges, by cap vertex
    std::size_t combineCount = 0;
    GLenum tessError = 0;

    ~Impl() {
        if (tess) gluDeleteTess(tess);
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // --- Flattening -------------------------------------------------------

    void startContour(Vec2 p) {
        finishContour();
        contours.emplace_back();
        contours.back().push_back({p.x, p.y, false});
        pen = p;
        contourHasSegment = false;
    }

    // Called when a segment leaves the pen point with the given tangent.
    void leavePen(Vec2 tangentOut) {
        if (!contourHasSegment) {
            firstTangentOut = tangentOut;
            contourHasSegment = true;
        } else {
            contours.back().back().smooth = smoothJoint(penTangentIn, tangentOut);
        }
    }

    static bool smoothJoint(Vec2 in, Vec2 out) {
        const double li = length(in), lo = length(out);
        if (li == 0 || lo == 0) return false;
        return (in.x * out.x + in.y * out.y) / (li * lo) > kSmoothJointCos;
    }

    void append(Vec2 p, bool smooth) {
        OutlineContour& c = contours.back();
        if (c.back().x == p.x && c.back().y == p.y) return; // repeated point: zero-length edge
        c.push_back({p.x, p.y, smooth});
    }

    void lineTo(Vec2 p) {
        if (p.x == pen.x && p.y == pen.y) return;
        leavePen(p - pen);
        append(p, false);
        penTangentIn = p - pen;
        pen = p;
    }

    void conicTo(Vec2 c, Vec2 p) {
        const Vec2 p0 = pen;
        if (p.x == p0.x && p.y == p0.y && c.x == p0.x && c.y == p0.y) return;
        const Vec2 chord = p - p0;
        const Vec2 out = (c.x == p0.x && c.y == p0.y) ? chord : c - p0;
        const Vec2 in = (c.x == p.x && c.y == p.y) ? chord : p - c;
        leavePen(out);
        // |B''| = 2|p0 - 2c + p|; chord error of n even steps <= |B''| / (8 n^2).
        const double d = length({p0.x - 2 * c.x + p.x, p0.y - 2 * c.y + p.y});
        const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(d / (4 * tolerance)))));
        for (int i = 1; i < n; ++i) {
            const double t = static_cast<double>(i) / n, u = 1 - t;
            append({u * u * p0.x + 2 * u * t * c.x + t * t * p.x,
                    u * u * p0.y + 2 * u * t * c.y + t * t * p.y},
                   true);
        }
        append(p, false);
        penTangentIn = in;
        pen = p;
    }

    void cubicTo(Vec2 c1, Vec2 c2, Vec2 p) {
        const Vec2 p0 = pen;
        auto same = [](Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; };
        if (same(p, p0) && same(c1, p0) && same(c2, p0)) return;
        const Vec2 out = !same(c1, p0) ? c1 - p0 : !same(c2, p0) ? c2 - p0 : p - p0;
        const Vec2 in = !same(p, c2) ? p - c2 : !same(p, c1) ? p - c1 : p - p0;
        leavePen(out);
        // |B''| <= 6 max(|p0 - 2c1 + c2|, |c1 - 2c2 + p|); error <= |B''| / (8 n^2).
        const double d = std::max(length({p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y}),
                                  length({c1.x - 2 * c2.x + p.x, c1.y - 2 * c2.y + p.y}));
        const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(6 * d / (8 * tolerance)))));
        for (int i = 1; i < n; ++i) {
            const double t = static_cast<double>(i) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, e = 3 * u * t * t, f = t * t * t;
            append({a * p0.x + b * c1.x + e * c2.x + f * p.x,
                    a * p0.y + b * c1.y + e * c2.y + f * p.y},
                   true);
        }
        append(p, false);
        penTangentIn = in;
        pen = p;
    }

    void finishContour() {
        if (contours.empty()) return;
        OutlineContour& c = contours.back();
        // FreeType closes every contour back to its start: drop that closing point.
        if (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) {
            c.pop_back();
            if (contourHasSegment) c.front().smooth = smoothJoint(penTangentIn, firstTangentOut);
        }
        if (c.size() < 3) contours.pop_back(); // no area: nothing to fill or wall
    }

    void loadOutline(unsigned glyphIndex) {
        if (FT_Load_Glyph(face, glyphIndex,
                          FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            throw std::runtime_error("FreeType cannot load glyph " + std::to_string(glyphIndex));
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            throw std::runtime_error("glyph " + std::to_string(glyphIndex) + " has no outline");
    }

    void flatten(double toleranceEm) {
        tolerance = toleranceEm * face->units_per_EM;
        contours.clear();
        static const FT_Outline_Funcs funcs = {
            [](const FT_Vector* to, void* user) {
                static_cast<Impl*>(user)->startContour(toVec(to));
                return 0;
            },
            [](const FT_Vector* to, void* user) {
                static_cast<Impl*>(user)->lineTo(toVec(to));
                return 0;
            },
            [](const FT_Vector* c, const FT_Vector* to, void* user) {
                static_cast<Impl*>(user)->conicTo(toVec(c), toVec(to));
                return 0;
            },
            [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
                static_cast<Impl*>(user)->cubicTo(toVec(c1), toVec(c2), toVec(to));
                return 0;
            },
            0,
            0,
        };
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, this) != 0)
            throw std::runtime_error("FreeType cannot walk a glyph outline");
        finishContour();
    }

    static Vec2 toVec(const FT_Vector* v) {
        return {static_cast<double>(v->x), static_cast<double>(v->y)};
    }

    // --- Tessellation -----------------------------------------------------

    static void onBegin(GLenum, void* self) {
        Impl* impl = static_cast<Impl*>(self);
        if (impl->boundaryPass) impl->loops.emplace_back();
    }
    static void onVertex(void* vertex, void* self) {
        Impl* impl = static_cast<Impl*>(self);
        if (impl->boundaryPass)
            impl->loops.back().push_back(static_cast<TessVertex*>(vertex));
        else
            impl->triangles.push_back(static_cast<TessVertex*>(vertex));
    }
    static void onEdgeFlag(GLboolean, void*) {} // registered only so GLU emits plain triangles
    // Where edges cross or vertices meet. The new point goes on the grid; when
    // it lands on one of the vertices it came from, that vertex is reused, so
    // loops and caps keep sharing it.
    static void onCombine(GLdouble coords[3], void* data[4], GLfloat[4], void** out, void* self) {
        Impl* impl = static_cast<Impl*>(self);
        ++impl->combineCount;
        const double x = std::round(coords[0]), y = std::round(coords[1]);
        for (int k = 0; k < 4; ++k) {
            auto* v = static_cast<TessVertex*>(data[k]);
            if (v && v->coords[0] == x && v->coords[1] == y) {
                *out = v;
                return;
            }
        }
        impl->vertices.push_back({{x, y, 0}, false, kUnassigned, 0});
        *out = &impl->vertices.back();
    }
    static void onError(GLenum error, void* self) {
        Impl* impl = static_cast<Impl*>(self);
        if (!impl->tessError) impl->tessError = error;
    }

    void createTessellator() {
        tess = gluNewTess();
        if (!tess) throw std::runtime_error("GLU cannot create a tessellator");
        using Callback = _GLUfuncptr;
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&onBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&onVertex));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&onEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&onCombine));
        gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&onError));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // Fixing the normal fixes the orientation: outer loops and triangles CCW in x-y.
        gluTessNormal(tess, 0, 0, 1);
    }

    void checkTessError(unsigned glyphIndex) const {
        if (tessError)
            throw std::runtime_error("GLU tessellator error on glyph " +
                                     std::to_string(glyphIndex) + ": " +
                                     reinterpret_cast<const char*>(gluErrorString(tessError)));
    }

    // Pass 1: the flattened contours under the non-zero rule, boundary only.
    // The loops that come back are clean whatever the font did: overlaps
    // resolved, outer loops CCW and holes CW.
    void traceLoops(unsigned glyphIndex) {
        vertices.clear();
        loops.clear();
        boundaryPass = true;
        gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_TRUE);
        const double grid = kGridPerEm / face->units_per_EM;
        gluTessBeginPolygon(tess, this);
        for (const OutlineContour& contour : contours) {
            // On the grid, points closer than a step fall together: keep one.
            const std::size_t first = vertices.size();
            for (const OutlinePoint& p : contour) {
                const double x = std::round(p.x * grid), y = std::round(p.y * grid);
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
            gluTessBeginContour(tess);
            for (std::size_t i = first; i < vertices.size(); ++i)
                gluTessVertex(tess, vertices[i].coords, &vertices[i]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        checkTessError(glyphIndex);
    }

    // Drops loop vertices that lie on the straight line through their
    // neighbours (where contours shared an edge, or a curve was straight):
    // GLU turns such runs into zero-area cap triangles. A vertex that another
    // loop also passes through stays, or the fill would split that edge and
    // the cap would no longer meet the wall.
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
    // so no wall edge has zero length.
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

    // GLU's sweep emits zero-area triangles where several vertices line up
    // (fonts are full of strokes sharing one x), and where it computed a
    // crossing inexactly, slivers that wind the wrong way. Either is a
    // triangle (p, q, m) that is not counter-clockwise, m facing the long
    // edge p -> q. It goes, and m joins that edge instead: the triangle
    // across p -> q is split at m, or where p -> q is on the rim, the outline
    // passes through m (rimSplit), so cap and walls still meet edge to edge.
    // Orientation is exact on the grid, so the splits never cycle.
    void removeFlatTriangles(const std::vector<TessVertex*>& at) {
        auto flatMiddle = [&](const Triangle& t) -> int {
            if (orientation(at[t[0]]->coords, at[t[1]]->coords, at[t[2]]->coords) > 0) return -1;
            int longest = -1;
            double longestLength2 = 0;
            for (int k = 0; k < 3; ++k) {
                const double* p = at[t[k]]->coords;
                const double* q = at[t[(k + 1) % 3]]->coords;
                const double length2 =
                    (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
                if (length2 > longestLength2) {
                    longest = k;
                    longestLength2 = length2;
                }
            }
            return longest < 0 ? -1 : (longest + 2) % 3;
        };
        std::vector<Triangle>& tris = capTriangles;
        rimSplit.clear();
        bool anyFlat = false;
        for (const Triangle& t : tris)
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
        for (const auto& loop : loops)
            for (std::size_t i = 0; i < loop.size(); ++i)
                rim.insert(edgeKey(loop[i]->capIndex, loop[(i + 1) % loop.size()]->capIndex));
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
            const Triangle nb = tris[n];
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
        std::erase_if(tris, [](const Triangle& t) { return t[0] == kGone; });
    }

    // The loops with the vertices the clean-up put into their edges.
    void applyRimSplits(const std::vector<TessVertex*>& at) {
        if (rimSplit.empty()) return;
        for (auto& loop : loops) {
            std::vector<TessVertex*>& split = scratchLoop;
            split.clear();
            for (std::size_t i = 0; i < loop.size(); ++i) {
                split.push_back(loop[i]);
                // Edge a -> b holds m, then a -> m may hold another: walk them in order.
                std::uint32_t a = loop[i]->capIndex;
                const std::uint32_t b = loop[(i + 1) % loop.size()]->capIndex;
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
                    split.push_back(at[next]);
                    a = next;
                }
            }
            loop.swap(split);
        }
    }

    // The cap's slivers flipped into fat triangles; the loops' edges stay,
    // so the cap still meets the side faces edge to edge.
    void reshapeCaps(const std::vector<TessVertex*>& at) {
        std::vector<CapPoint>& points = capPoints;
        points.clear();
        for (const TessVertex* v : at)
            points.push_back({v->coords[0], v->coords[1]});
        std::vector<CapEdge>& rim = capRim;
        rim.clear();
        for (const auto& loop : loops)
            for (std::size_t i = 0; i < loop.size(); ++i)
                rim.push_back({loop[i]->capIndex, loop[(i + 1) % loop.size()]->capIndex});
        reshapeCap(points, rim, capTriangles);
    }

    // Pass 2: the loops filled with triangles (the front cap).
    void fillLoops(unsigned glyphIndex) {
        triangles.clear();
        boundaryPass = false;
        gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
        gluTessBeginPolygon(tess, this);
        for (const std::vector<TessVertex*>& loop : loops) {
            gluTessBeginContour(tess);
            for (TessVertex* v : loop)
                gluTessVertex(tess, v->coords, v);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        checkTessError(glyphIndex);
    }
};

GlyphMeshBuilder::GlyphMeshBuilder(const Typeface& typeface) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType cannot start");
    if (FT_New_Face(impl_->library, typeface.file.c_str(), typeface.faceIndex, &impl_->face) != 0)
        throw std::runtime_error("FreeType cannot open " + typeface.file.string());
    if (!FT_IS_SCALABLE(impl_->face) || impl_->face->units_per_EM == 0)
        throw std::runtime_error(typeface.file.string() + " has no outlines");
    impl_->createTessellator();
}

GlyphMeshBuilder::~GlyphMeshBuilder() = default;

unsigned GlyphMeshBuilder::glyphIndex(char32_t character) const {
    return character ? FT_Get_Char_Index(impl_->face, character) : 0;
}

float GlyphMeshBuilder::advance(unsigned glyphIndex) const {
    if (glyphIndex == 0) return kMissingAdvance;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(impl_->face, glyphIndex, FT_LOAD_NO_SCALE, &advance) != 0)
        throw std::runtime_error("FreeType has no advance for glyph " + std::to_string(glyphIndex));
    return static_cast<float>(static_cast<double>(advance) / impl_->face->units_per_EM);
}

unsigned GlyphMeshBuilder::unitsPerEm() const {
    return impl_->face->units_per_EM;
}

std::size_t GlyphMeshBuilder::lastCombineCount() const {
    return impl_->combineCount;
}

const std::vector<OutlineContour>& GlyphMeshBuilder::flatten(unsigned glyphIndex,
                                                             double toleranceEm) {
    impl_->loadOutline(glyphIndex);
    impl_->flatten(toleranceEm);
    return impl_->contours;
}

GlyphMesh GlyphMeshBuilder::build(unsigned glyphIndex, double toleranceEm, Back back,
                                  CapShape capShape) {
    Impl& m = *impl_;
    m.combineCount = 0;
    // Not a character of this face: an empty cell, whatever the face's own
    // missing glyph looks like (often a box).
    if (glyphIndex == 0) {
        GlyphMesh empty;
        empty.advance = kMissingAdvance;
        return empty;
    }
    m.loadOutline(glyphIndex);
    m.flatten(toleranceEm);
    m.tessError = 0;

    GlyphMesh mesh;
    mesh.advance = static_cast<float>(double(m.face->glyph->advance.x) / m.face->units_per_EM);
    mesh.back = back;
    if (m.contours.empty()) return mesh; // a space: only the advance

    m.traceLoops(glyphIndex);
    m.dropStraightVertices();

    // Caps: one front (and, capped, one back) vertex per loop vertex.
    std::vector<TessVertex*> capVertices;
    for (auto& loop : m.loops)
        for (TessVertex* v : loop)
            if (v->capIndex == kUnassigned) {
                v->capIndex = static_cast<std::uint32_t>(capVertices.size());
                capVertices.push_back(v);
            }
    m.fillLoops(glyphIndex);
    for (TessVertex* v : m.triangles) // the fill may add vertices where loops touch
        if (v->capIndex == kUnassigned) {
            v->capIndex = static_cast<std::uint32_t>(capVertices.size());
            capVertices.push_back(v);
        }

    const auto capCount = static_cast<std::uint32_t>(capVertices.size());
    const bool capped = back == Back::capped;
    const float backZ = -kExtrusion;
    mesh.vertices.reserve((capped ? 2 : 1) * capCount + 4 * capCount);
    for (TessVertex* v : capVertices) {
        const float x = static_cast<float>(v->coords[0] / kGridPerEm);
        const float y = static_cast<float>(v->coords[1] / kGridPerEm);
        mesh.vertices.push_back({{0, 0, 1}, {x, y, 0}});
    }
    if (capped)
        for (TessVertex* v : capVertices) {
            const float x = static_cast<float>(v->coords[0] / kGridPerEm);
            const float y = static_cast<float>(v->coords[1] / kGridPerEm);
            mesh.vertices.push_back({{0, 0, -1}, {x, y, backZ}});
        }
    std::vector<Triangle>& caps = m.capTriangles;
    caps.clear();
    for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3)
        caps.push_back(
            {m.triangles[i]->capIndex, m.triangles[i + 1]->capIndex, m.triangles[i + 2]->capIndex});
    m.removeFlatTriangles(capVertices);
    m.applyRimSplits(capVertices);
    if (capShape == CapShape::reshaped) m.reshapeCaps(capVertices);
    mesh.indices.reserve((capped ? 6 : 3) * caps.size() + 6 * capCount);
    for (const Triangle& t : caps) {
        mesh.indices.insert(mesh.indices.end(), {t[0], t[1], t[2]}); // front: CCW from +z
        if (capped)
            mesh.indices.insert(mesh.indices.end(),
                                {t[0] + capCount, t[2] + capCount, t[1] + capCount}); // back
    }

    // Side walls, loop by loop. Interior lies left of each loop edge, so the
    // outward normal of edge d is (d.y, -d.x).
    mesh.wallStart = mesh.indices.size();
    std::vector<Vec2> edgeNormals;
    for (const auto& loop : m.loops) {
        const std::size_t n = loop.size();
        edgeNormals.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TessVertex* a = loop[i];
            const TessVertex* b = loop[(i + 1) % n];
            const double dx = b->coords[0] - a->coords[0], dy = b->coords[1] - a->coords[1];
            const double len = length({dx, dy});
            edgeNormals[i] = {dy / len, -dx / len};
        }
        // Per loop vertex: the wall vertices that start edge i (first) and end edge i-1.
        std::vector<std::uint32_t>& startOf = m.wallStart;
        std::vector<std::uint32_t>& endOf = m.wallEnd;
        startOf.resize(n);
        endOf.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TessVertex* v = loop[i];
            const Vec2 nIn = edgeNormals[(i + n - 1) % n];
            const Vec2 nOut = edgeNormals[i];
            const float x = static_cast<float>(v->coords[0] / kGridPerEm);
            const float y = static_cast<float>(v->coords[1] / kGridPerEm);
            auto push = [&](Vec2 normal) {
                const auto index = static_cast<std::uint32_t>(mesh.vertices.size());
                const float nx = static_cast<float>(normal.x), ny = static_cast<float>(normal.y);
                mesh.vertices.push_back({{nx, ny, 0}, {x, y, 0}});
                mesh.vertices.push_back({{nx, ny, 0}, {x, y, backZ}});
                return index;
            };
            if (v->smooth && nIn.x * nOut.x + nIn.y * nOut.y > kBlendLimitCos) {
                const Vec2 sum{nIn.x + nOut.x, nIn.y + nOut.y};
                const double len = length(sum);
                startOf[i] = endOf[i] = push({sum.x / len, sum.y / len});
            } else {
                endOf[i] = push(nIn);
                startOf[i] = push(nOut);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t a = startOf[i], b = endOf[(i + 1) % n];
            // a, b front; a + 1, b + 1 back. CCW seen from outside the wall.
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
        }
    }
    return mesh;
}

} // namespace glyphs
