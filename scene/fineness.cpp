// The wall's fineness from the window's size, whole or cell by cell: clip the
// wall's front plane (or a cell's part of it) to the view at each sway, take
// the nearest visible depth, and step the tolerance in quarter octaves. The front glyph's nearest
// depth: its em box followed through the whole cycle.
#include "scene/fineness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "glyphs/glyph_mesh.h"
#include "scene/frame.h"
#include "scene/poses.h"

namespace scene {

namespace {

constexpr double kBelowBaseline = 0.2; // em a row's glyphs may reach below it
constexpr double kAboveBaseline = 1.0;
constexpr double kSwaySteps = 120; // over -30 .. 30 degrees: every half degree
constexpr int kCycleSteps = 2880;  // over the front glyph's 720 degrees: every quarter degree
constexpr int kStepsPerOctave = 4;
constexpr int kCoarsestStep = 16; // 1/16 em
constexpr int kFinestStep = 48;   // 1/4096 em

// One side of the view: points with plane(p) >= 0 are inside.
struct Plane {
    double a, b, c, d;
    double at(const Point3& p) const { return a * p[0] + b * p[1] + c * p[2] + d; }
};

// A convex polygon of the few corners clipping leaves: a rectangle cut by
// the view's five sides gains at most one corner a side (room for two, as
// rounding may cut a sliver twice). Fixed in size, as the planning clips
// some 30,000 of them at start-up and each resize, where an allocation each
// was most of the cost in the web page.
struct Polygon {
    std::array<Point3, 4 + 2 * 5> corners;
    std::size_t size = 0;
    void add(const Point3& p) {
        if (size < corners.size()) corners[size++] = p;
    }
};

// Sutherland-Hodgman: the part of a convex polygon on the inner side.
Polygon clip(const Polygon& polygon, const Plane& plane) {
    Polygon kept;
    for (std::size_t i = 0; i < polygon.size; ++i) {
        const Point3& p = polygon.corners[i];
        const Point3& q = polygon.corners[(i + 1) % polygon.size];
        const double fp = plane.at(p), fq = plane.at(q);
        if (fp >= 0) kept.add(p);
        if ((fp >= 0) != (fq >= 0)) {
            const double t = fp / (fp - fq);
            kept.add({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])});
        }
    }
    return kept;
}

double tanHalfFieldOfView() {
    return std::tan(kFieldOfViewDegrees / 2 * std::numbers::pi / 180);
}

double stepTolerance(int k) {
    return std::exp2(-static_cast<double>(k) / kStepsPerOctave);
}

// The coarsest step within `need` em.
int stepFor(double need) {
    // A hair of slack so that a need exactly on a step keeps that step.
    const int k = static_cast<int>(std::ceil(-kStepsPerOctave * std::log2(need) - 1e-9));
    return std::clamp(k, kCoarsestStep, kFinestStep);
}

// The nearest visible depth of a rectangle of the wall's front plane, wall
// space (x along the row, y up), over the sway.
double nearestRectangleDepth(int width, int height, double left, double right, double top,
                             double bottom) {
    const double aspect = static_cast<double>(std::max(width, 1)) / std::max(height, 1);
    const double ty = tanHalfFieldOfView(), tx = aspect * ty;
    // Inside: |x| <= tx (-z), |y| <= ty (-z), -z >= near.
    const Plane view[] = {
        {1, 0, -tx, 0}, {-1, 0, -tx, 0}, {0, 1, -ty, 0}, {0, -1, -ty, 0}, {0, 0, -1, -kNearPlane}};
    double nearest = INFINITY;
    for (int i = 0; i <= kSwaySteps; ++i) {
        const auto sway = static_cast<float>(kWallSwayAmplitudeDegrees * (2 * i / kSwaySteps - 1));
        Polygon wall;
        for (const Point3& corner : {Point3{left, top, 0}, Point3{left, bottom, 0},
                                     Point3{right, bottom, 0}, Point3{right, top, 0}})
            wall.add(wallPointToEye(sway, corner));
        for (const Plane& side : view)
            wall = clip(wall, side);
        for (std::size_t k = 0; k < wall.size; ++k) // depth is linear: the nearest is a corner
            nearest = std::min(nearest, -wall.corners[k][2]);
    }
    return nearest;
}

double pixelsPerEmAt(int height, double depth) {
    if (!std::isfinite(depth)) return 0; // out of view
    return std::max(height, 1) / 2.0 / tanHalfFieldOfView() / depth;
}

double toleranceFor(double pixelsPerEm, double current) {
    const double need = pixelsPerEm > 0 ? 0.5 / pixelsPerEm : 1.0;
    const double step = stepTolerance(stepFor(need));
    if (current <= 0 || current > need) return step; // none yet, or too coarse now
    const double loose = stepTolerance(stepFor(need / kHysteresis));
    return loose > current ? loose : current;
}

} // namespace

glyphs::HiddenSides wallCellHiddenSides(int row, int column) {
    constexpr double kMargin = 2 * std::numbers::pi / 180;
    const double baseline = kWallRowStep * row;
    double reference = NAN, least = 0, most = 0;
    for (int i = 0; i <= kSwaySteps; ++i) {
        const auto sway = static_cast<float>(kWallSwayAmplitudeDegrees * (2 * i / kSwaySteps - 1));
        // The eye (the origin) in wall space: minus the wall origin, on the wall's axes.
        const Point3 o = wallPointToEye(sway, {0, 0, 0});
        const Point3 ex = wallDirectionToEye(sway, {1, 0, 0}),
                     ey = wallDirectionToEye(sway, {0, 1, 0});
        const double eyeX = -(o[0] * ex[0] + o[1] * ex[1] + o[2] * ex[2]);
        const double eyeY = -(o[0] * ey[0] + o[1] * ey[1] + o[2] * ey[2]);
        // The directions from the cell's corners to the eye, in the plane,
        // measured from the first of them so they never wrap.
        for (double x : {double(column), column + 1.0})
            for (double y : {baseline - kBelowBaseline, baseline + kAboveBaseline}) {
                const double angle = std::atan2(eyeY - y, eyeX - x);
                if (std::isnan(reference)) reference = angle;
                const double offset = std::remainder(angle - reference, 2 * std::numbers::pi);
                least = std::min(least, offset);
                most = std::max(most, offset);
            }
    }
    // A side shows when its normal lies within 90 degrees of some direction to the eye.
    const double from = reference + most + std::numbers::pi / 2 + kMargin;
    const double to = reference + least - std::numbers::pi / 2 - kMargin + 2 * std::numbers::pi;
    if (to <= from) return {};
    return {std::remainder(from, 2 * std::numbers::pi), std::remainder(to, 2 * std::numbers::pi)};
}

std::vector<glyphs::HiddenSides> wallHiddenSides() {
    std::vector<glyphs::HiddenSides> cells;
    for (int k = 0; k < kWallCells; ++k)
        cells.push_back(wallCellHiddenSides(k / kWallColumns, k % kWallColumns));
    return cells;
}

double nearestWallDepth(int width, int height) {
    return nearestRectangleDepth(width, height, 0, kWallColumns, kAboveBaseline,
                                 kWallRowStep * (kWallRows - 1) - kBelowBaseline);
}

double nearestCellDepth(int width, int height, int row, int column) {
    const double baseline = kWallRowStep * row;
    return nearestRectangleDepth(width, height, column, column + 1, baseline + kAboveBaseline,
                                 baseline - kBelowBaseline);
}

std::vector<double> wallCellTolerancesEm(int width, int height, std::span<const double> current) {
    // Each cell's nearest depth over the sway. Start-up asks for this, so
    // the cells share their corners, sway by sway, and only a cell that
    // leaves the view is clipped (nearestCellDepth's way).
    const double aspect = static_cast<double>(std::max(width, 1)) / std::max(height, 1);
    const double ty = tanHalfFieldOfView(), tx = aspect * ty;
    const auto inView = [&](const Point3& p) {
        const double depth = -p[2];
        return std::abs(p[0]) <= tx * depth && std::abs(p[1]) <= ty * depth && depth >= kNearPlane;
    };
    std::vector<double> nearest(kWallCells, INFINITY);
    std::vector<bool> leaves(kWallCells, false);
    constexpr int kLines = 2 * kWallRows; // each row's top and bottom
    std::vector<Point3> corners((kWallColumns + 1) * kLines);
    for (int i = 0; i <= kSwaySteps; ++i) {
        const auto sway = static_cast<float>(kWallSwayAmplitudeDegrees * (2 * i / kSwaySteps - 1));
        for (int x = 0; x <= kWallColumns; ++x)
            for (int r = 0; r < kWallRows; ++r) {
                const double baseline = kWallRowStep * r;
                corners[x * kLines + 2 * r] =
                    wallPointToEye(sway, {double(x), baseline + kAboveBaseline, 0});
                corners[x * kLines + 2 * r + 1] =
                    wallPointToEye(sway, {double(x), baseline - kBelowBaseline, 0});
            }
        for (int r = 0; r < kWallRows; ++r)
            for (int c = 0; c < kWallColumns; ++c) {
                const auto k = static_cast<std::size_t>(r * kWallColumns + c);
                for (int x : {c, c + 1})
                    for (int line : {2 * r, 2 * r + 1}) {
                        const Point3& p = corners[x * kLines + line];
                        if (inView(p))
                            nearest[k] = std::min(nearest[k], -p[2]);
                        else
                            leaves[k] = true;
                    }
            }
    }
    std::vector<double> tolerances(kWallCells);
    for (int k = 0; k < kWallCells; ++k) {
        // Partly out of view at some sway: its nearest visible point may lie on an edge.
        const double depth =
            leaves[std::size_t(k)]
                ? nearestCellDepth(width, height, k / kWallColumns, k % kWallColumns)
                : nearest[std::size_t(k)];
        tolerances[std::size_t(k)] =
            toleranceFor(pixelsPerEmAt(height, depth),
                         std::size_t(k) < current.size() ? current[std::size_t(k)] : 0);
    }
    return tolerances;
}

double wallPixelsPerEm(int width, int height) {
    return pixelsPerEmAt(height, nearestWallDepth(width, height));
}

double nearestFrontDepth() {
    double nearest = INFINITY;
    for (int i = 0; i < kCycleSteps; ++i) {
        const auto angle = static_cast<float>(720.0 * i / kCycleSteps);
        for (double x : {0.0, 1.0})
            for (double y : {-kBelowBaseline, kAboveBaseline})
                for (double z : {0.0, -double(glyphs::kExtrusion)})
                    for (const Point3& p : {Point3{x, y, z}, Point3{-x, y, -z}}) // glyph, twin
                        nearest = std::min(nearest, -frontPointToEye(angle, p)[2]);
    }
    return nearest;
}

double frontPixelsPerEm(int height) {
    return std::max(height, 1) / 2.0 / tanHalfFieldOfView() / nearestFrontDepth();
}

double wallToleranceEm(int width, int height, double current) {
    return toleranceFor(wallPixelsPerEm(width, height), current);
}

} // namespace scene
