// Outline flattening: FreeType walks the outline segment by segment and a
// pen follows it, cutting curves into chords and noting at each joint
// whether the outline runs on smoothly through it.
#include "glyphs/outline_flattening.h"

#include <ft2build.h>
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "glyphs/vec2.h"

namespace glyphs {

namespace {

// Joints whose tangents turn by less than about 10 degrees count as smooth.
constexpr double kSmoothJointCos = 0.985;

bool smoothJoint(Vec2 in, Vec2 out) {
    const double li = length(in), lo = length(out);
    if (li == 0 || lo == 0) return false;
    return (in.x * out.x + in.y * out.y) / (li * lo) > kSmoothJointCos;
}

Vec2 toVec(const FT_Vector* v) {
    return {static_cast<double>(v->x), static_cast<double>(v->y)};
}

// The pen that follows one outline, FreeType's callbacks steering it.
struct Pen {
    std::vector<OutlineContour>& contours;
    double tolerance; // design units
    Vec2 at{};
    Vec2 tangentIn{}; // tangent arriving at the pen point, for joint smoothness
    bool contourHasSegment = false;
    Vec2 firstTangentOut{};

    void startContour(Vec2 p) {
        finishContour();
        contours.emplace_back();
        contours.back().push_back({p.x, p.y, false});
        at = p;
        contourHasSegment = false;
    }

    // Called when a segment leaves the pen point with the given tangent.
    void leave(Vec2 tangentOut) {
        if (!contourHasSegment) {
            firstTangentOut = tangentOut;
            contourHasSegment = true;
        } else {
            contours.back().back().smooth = smoothJoint(tangentIn, tangentOut);
        }
    }

    void append(Vec2 p, bool smooth) {
        OutlineContour& c = contours.back();
        if (c.back().x == p.x && c.back().y == p.y) return; // repeated point: zero-length edge
        c.push_back({p.x, p.y, smooth});
    }

    void lineTo(Vec2 p) {
        if (p.x == at.x && p.y == at.y) return;
        leave(p - at);
        append(p, false);
        tangentIn = p - at;
        at = p;
    }

    void conicTo(Vec2 c, Vec2 p) {
        const Vec2 p0 = at;
        if (p.x == p0.x && p.y == p0.y && c.x == p0.x && c.y == p0.y) return;
        const Vec2 chord = p - p0;
        const Vec2 out = (c.x == p0.x && c.y == p0.y) ? chord : c - p0;
        const Vec2 in = (c.x == p.x && c.y == p.y) ? chord : p - c;
        leave(out);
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
        tangentIn = in;
        at = p;
    }

    void cubicTo(Vec2 c1, Vec2 c2, Vec2 p) {
        const Vec2 p0 = at;
        auto same = [](Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; };
        if (same(p, p0) && same(c1, p0) && same(c2, p0)) return;
        const Vec2 out = !same(c1, p0) ? c1 - p0 : !same(c2, p0) ? c2 - p0 : p - p0;
        const Vec2 in = !same(p, c2) ? p - c2 : !same(p, c1) ? p - c1 : p - p0;
        leave(out);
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
        tangentIn = in;
        at = p;
    }

    void finishContour() {
        if (contours.empty()) return;
        OutlineContour& c = contours.back();
        // FreeType closes every contour back to its start: drop that closing point.
        if (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) {
            c.pop_back();
            if (contourHasSegment) c.front().smooth = smoothJoint(tangentIn, firstTangentOut);
        }
        if (c.size() < 3) contours.pop_back(); // no area: nothing to fill or give sides
    }
};

// FreeType's walk steers the pen; shift 0 and delta 0 keep design units.
const FT_Outline_Funcs kPenMoves = {
    [](const FT_Vector* to, void* user) {
        static_cast<Pen*>(user)->startContour(toVec(to));
        return 0;
    },
    [](const FT_Vector* to, void* user) {
        static_cast<Pen*>(user)->lineTo(toVec(to));
        return 0;
    },
    [](const FT_Vector* c, const FT_Vector* to, void* user) {
        static_cast<Pen*>(user)->conicTo(toVec(c), toVec(to));
        return 0;
    },
    [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<Pen*>(user)->cubicTo(toVec(c1), toVec(c2), toVec(to));
        return 0;
    },
    0,
    0,
};

} // namespace

void flattenOutline(const FT_Outline_& outline, double toleranceUnits,
                    std::vector<OutlineContour>& contours) {
    contours.clear();
    Pen pen{contours, toleranceUnits};
    // FreeType only reads the outline, though its signature does not say so.
    if (FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &kPenMoves, &pen) != 0)
        throw std::runtime_error("FreeType cannot walk a glyph outline");
    pen.finishContour();
}

} // namespace glyphs
