// Outline flattening: the system's outline source walks the outline segment
// by segment and a pen follows it, cutting curves into chords and noting at
// each joint whether the outline runs on smoothly through it.
#include "glyphs/outline_flattening.h"

#include <algorithm>
#include <cmath>

namespace glyphs {

namespace {

// Joints whose tangents turn by less than about 10 degrees count as smooth.
constexpr double kSmoothJointCos = 0.985;

bool smoothJoint(Vec2 in, Vec2 out) {
    const double li = length(in), lo = length(out);
    if (li == 0 || lo == 0) return false;
    return (in.x * out.x + in.y * out.y) / (li * lo) > kSmoothJointCos;
}

bool same(Vec2 a, Vec2 b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

FlatteningPen::FlatteningPen(std::vector<OutlineContour>& contours, double toleranceUnits)
    : contours_(contours), tolerance_(toleranceUnits) {
    contours_.clear();
}

void FlatteningPen::moveTo(Vec2 p) {
    finish();
    contours_.emplace_back();
    contours_.back().push_back({p.x, p.y, false});
    at_ = p;
    contourHasSegment_ = false;
}

// Called when a segment leaves the pen point with the given tangent.
void FlatteningPen::leave(Vec2 tangentOut) {
    if (!contourHasSegment_) {
        firstTangentOut_ = tangentOut;
        contourHasSegment_ = true;
    } else {
        contours_.back().back().smooth = smoothJoint(tangentIn_, tangentOut);
    }
}

void FlatteningPen::append(Vec2 p, bool smooth) {
    OutlineContour& c = contours_.back();
    if (c.back().x == p.x && c.back().y == p.y) return; // repeated point: zero-length edge
    c.push_back({p.x, p.y, smooth});
}

void FlatteningPen::lineTo(Vec2 p) {
    if (same(p, at_)) return;
    leave(p - at_);
    append(p, false);
    tangentIn_ = p - at_;
    at_ = p;
}

void FlatteningPen::conicTo(Vec2 c, Vec2 p) {
    const Vec2 p0 = at_;
    if (same(p, p0) && same(c, p0)) return;
    const Vec2 chord = p - p0;
    const Vec2 out = same(c, p0) ? chord : c - p0;
    const Vec2 in = same(c, p) ? chord : p - c;
    leave(out);
    // |B''| = 2|p0 - 2c + p|; chord error of n even steps <= |B''| / (8 n^2).
    const double d = length({p0.x - 2 * c.x + p.x, p0.y - 2 * c.y + p.y});
    const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(d / (4 * tolerance_)))));
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        append({u * u * p0.x + 2 * u * t * c.x + t * t * p.x,
                u * u * p0.y + 2 * u * t * c.y + t * t * p.y},
               true);
    }
    append(p, false);
    tangentIn_ = in;
    at_ = p;
}

void FlatteningPen::cubicTo(Vec2 c1, Vec2 c2, Vec2 p) {
    const Vec2 p0 = at_;
    if (same(p, p0) && same(c1, p0) && same(c2, p0)) return;
    const Vec2 out = !same(c1, p0) ? c1 - p0 : !same(c2, p0) ? c2 - p0 : p - p0;
    const Vec2 in = !same(p, c2) ? p - c2 : !same(p, c1) ? p - c1 : p - p0;
    leave(out);
    // |B''| <= 6 max(|p0 - 2c1 + c2|, |c1 - 2c2 + p|); error <= |B''| / (8 n^2).
    const double d = std::max(length({p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y}),
                              length({c1.x - 2 * c2.x + p.x, c1.y - 2 * c2.y + p.y}));
    const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(6 * d / (8 * tolerance_)))));
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, e = 3 * u * t * t, f = t * t * t;
        append({a * p0.x + b * c1.x + e * c2.x + f * p.x, a * p0.y + b * c1.y + e * c2.y + f * p.y},
               true);
    }
    append(p, false);
    tangentIn_ = in;
    at_ = p;
}

void FlatteningPen::finish() {
    if (contours_.empty()) return;
    OutlineContour& c = contours_.back();
    // A walk that ends back at the start repeats it: drop that closing point.
    if (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) {
        c.pop_back();
        if (contourHasSegment_) c.front().smooth = smoothJoint(tangentIn_, firstTangentOut_);
    } else if (contourHasSegment_ && c.size() > 1) {
        // Closed implicitly: the closing edge is a line back to the start.
        const Vec2 closing = Vec2{c.front().x, c.front().y} - at_;
        c.back().smooth = smoothJoint(tangentIn_, closing);
        c.front().smooth = smoothJoint(closing, firstTangentOut_);
    }
    if (c.size() < 3) contours_.pop_back(); // no area: nothing to fill or give sides
    contourHasSegment_ = false;
}

} // namespace glyphs
