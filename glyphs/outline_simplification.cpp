// Outline simplification: points taken out least deviation first, from a
// queue (Visvalingam's order, Douglas and Peucker's measure: the farthest of
// the points a new edge stands for). Before a point goes, its triangle with
// its neighbours is checked against every other point and edge, so no
// removal folds an outline over another. Quadratic in the points at worst,
// but the boxes cut the checks short and a glyph has a few hundred points.
#include "glyphs/outline_simplification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>

namespace glyphs {

namespace {

struct P {
    double x, y;
};

// A new edge turns by at most this from each edge it replaces (cos of 10
// degrees): the sides along it keep about the light they had, and a side seen
// nearly edge-on does not swing into view or out of it.
constexpr double kTurnCos = 0.98480775301220802;

double orient(P a, P b, P c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double distanceToSegment(P p, P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
    const double t = ll > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / ll, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

struct Box {
    double x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    bool holds(P p) const { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }
};

Box boxOf(std::initializer_list<P> ps, double margin) {
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (P p : ps)
        b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    return {b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

// Whether segments ab and cd cross or come within `margin` of each other
// (which the later snap to the grid could close).
bool meet(P a, P b, P c, P d, double margin) {
    const double ab = std::hypot(b.x - a.x, b.y - a.y), cd = std::hypot(d.x - c.x, d.y - c.y);
    const auto side = [](double o, double len, double m) {
        return o > m * len ? 1 : o < -m * len ? -1 : 0;
    };
    const int s1 = side(orient(c, d, a), cd, margin), s2 = side(orient(c, d, b), cd, margin);
    const int s3 = side(orient(a, b, c), ab, margin), s4 = side(orient(a, b, d), ab, margin);
    if (s1 * s2 < 0 && s3 * s4 < 0) return true; // a proper crossing
    // Near-touching: an end within the margin of the other segment.
    return distanceToSegment(a, c, d) <= margin || distanceToSegment(b, c, d) <= margin ||
           distanceToSegment(c, a, b) <= margin || distanceToSegment(d, a, b) <= margin;
}

double contourArea(const OutlineContour& c) {
    double twice = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const OutlinePoint& p = c[i];
        const OutlinePoint& q = c[(i + 1) % c.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}

class Simplifier {
public:
    Simplifier(const std::vector<OutlineContour>& contours, double tolerance)
        : tolerance_(tolerance), margin_(tolerance * 1e-2) {
        for (std::uint32_t c = 0; c < contours.size(); ++c) {
            const auto start = static_cast<std::uint32_t>(at_.size());
            const auto n = static_cast<std::uint32_t>(contours[c].size());
            for (std::uint32_t k = 0; k < n; ++k) {
                at_.push_back({contours[c][k].x, contours[c][k].y});
                contour_.push_back(c);
                prev_.push_back(start + (k + n - 1) % n);
                next_.push_back(start + (k + 1) % n);
            }
            first_.push_back(start);
            left_.push_back(n);
        }
        alive_.assign(at_.size(), true);
        stamp_.assign(at_.size(), 0);
    }

    void run() {
        for (std::uint32_t i = 0; i < at_.size(); ++i)
            enqueue(i);
        while (!queue_.empty()) {
            const Entry e = queue_.top();
            queue_.pop();
            if (e.deviation >= tolerance_) break; // the least is too far: so are the rest
            if (!alive_[e.point] || e.stamp != stamp_[e.point]) continue; // outdated
            if (left_[contour_[e.point]] <= 3 || !safeToRemove(e.point)) continue;
            remove(e.point);
        }
    }

    bool kept(std::uint32_t i) const { return alive_[i]; }

private:
    struct Entry {
        double deviation;
        std::uint32_t point;
        std::uint32_t stamp;
        bool operator<(const Entry& o) const { return deviation > o.deviation; } // least on top
    };

    // The original successor of point i in its contour (removed or not).
    std::uint32_t originalNext(std::uint32_t i) const {
        const std::uint32_t c = contour_[i];
        const std::uint32_t end = c + 1 < first_.size() ? first_[c + 1] : std::uint32_t(at_.size());
        return i + 1 < end ? i + 1 : first_[c];
    }

    // How far the outline would move if i went: the farthest of the points
    // between its kept neighbours from the edge that would join them.
    double deviation(std::uint32_t i) const {
        const std::uint32_t a = prev_[i], b = next_[i];
        const P pa = at_[a], pb = at_[b];
        const double ab = std::hypot(pb.x - pa.x, pb.y - pa.y);
        double most = 0;
        double twiceArea = 0; // between the points left out and the new edge, signed
        for (std::uint32_t j = a;; j = originalNext(j)) {
            const std::uint32_t k = originalNext(j);
            twiceArea += orient(pa, at_[j], at_[k]);
            // An edge turned too far from the new one: the sides' shading would show it.
            const P pj = at_[j], pk = at_[k];
            const double jk = std::hypot(pk.x - pj.x, pk.y - pj.y);
            if ((pk.x - pj.x) * (pb.x - pa.x) + (pk.y - pj.y) * (pb.y - pa.y) < kTurnCos * jk * ab)
                return INFINITY;
            if (k == b) break;
            most = std::max(most, distanceToSegment(pk, pa, pb));
        }
        // Along a curve every cut falls on the same side and the losses add
        // up: a cut may move the outline by the tolerance, but its area only
        // by a quarter of the tolerance times the new edge's length, so the
        // glyph keeps its weight.
        if (std::abs(twiceArea) > 0.5 * tolerance_ * ab) return INFINITY;
        return most;
    }

    void enqueue(std::uint32_t i) { queue_.push({deviation(i), i, ++stamp_[i]}); }

    // Whether the edge a-b may replace a-i-b: it meets no other edge, and no
    // other point lies in the triangle a-i-b or near the new edge.
    bool safeToRemove(std::uint32_t i) const {
        const std::uint32_t a = prev_[i], b = next_[i];
        const P pa = at_[a], pi = at_[i], pb = at_[b];
        if (std::hypot(pb.x - pa.x, pb.y - pa.y) <= margin_) return false; // the contour folds back
        const Box triangle = boxOf({pa, pi, pb}, margin_);
        const double o = orient(pa, pi, pb);
        for (std::uint32_t j = 0; j < at_.size(); ++j) {
            if (!alive_[j] || j == i) continue;
            const std::uint32_t k = next_[j];
            const P pj = at_[j], pk = at_[k];
            // The point j, unless it is an end of the new edge.
            if (j != a && j != b && triangle.holds(pj)) {
                const double s1 = orient(pa, pi, pj), s2 = orient(pi, pb, pj),
                             s3 = orient(pb, pa, pj);
                const bool inside =
                    o > 0 ? s1 >= 0 && s2 >= 0 && s3 >= 0 : s1 <= 0 && s2 <= 0 && s3 <= 0;
                if (inside || distanceToSegment(pj, pa, pb) <= margin_) return false;
            }
            // The edge j-k, unless it is one of the two going or shares an end.
            if (j == a || k == i) continue;
            if (!triangle.meets(boxOf({pj, pk}, 0))) continue;
            if (j == b || k == a) {
                // A neighbouring edge: it may only meet the new one at their shared end.
                const P far = j == b ? pk : pj;
                const P shared = j == b ? pb : pa, other = j == b ? pa : pb;
                if (distanceToSegment(far, pa, pb) <= margin_ ||
                    distanceToSegment(other, shared, far) <= margin_)
                    return false;
                continue;
            }
            if (meet(pa, pb, pj, pk, margin_)) return false;
        }
        return true;
    }

    void remove(std::uint32_t i) {
        const std::uint32_t a = prev_[i], b = next_[i];
        alive_[i] = false;
        next_[a] = b;
        prev_[b] = a;
        --left_[contour_[i]];
        enqueue(a);
        enqueue(b);
    }

    double tolerance_;
    double margin_; // closer than this counts as touching
    std::vector<P> at_;
    std::vector<std::uint32_t> contour_, prev_, next_, first_, left_, stamp_;
    std::vector<bool> alive_;
    std::priority_queue<Entry> queue_;
};

} // namespace

std::size_t simplifyOutline(std::vector<OutlineContour>& contours, double toleranceUnits) {
    std::size_t dropped = 0;
    // Specks under the tolerance's square: no pixel shows them whole.
    std::erase_if(contours, [&](const OutlineContour& c) {
        const bool speck = std::abs(contourArea(c)) < toleranceUnits * toleranceUnits;
        if (speck) dropped += c.size();
        return speck;
    });
    if (toleranceUnits <= 0) return dropped;
    Simplifier simplifier(contours, toleranceUnits);
    simplifier.run();
    std::uint32_t i = 0;
    for (OutlineContour& c : contours) {
        std::size_t out = 0;
        for (std::size_t k = 0; k < c.size(); ++k, ++i)
            if (simplifier.kept(i)) c[out++] = c[k];
        dropped += c.size() - out;
        c.resize(out);
    }
    return dropped;
}

} // namespace glyphs
