// A 2D vector in doubles and its length: the little plane geometry that both
// the outline flattening and the extrusion's side normals need.
#pragma once

#include <cmath>

namespace glyphs {

struct Vec2 {
    double x;
    double y;
};

inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}

inline double length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y); // no overflow to guard against: std::hypot is slow
}

} // namespace glyphs
