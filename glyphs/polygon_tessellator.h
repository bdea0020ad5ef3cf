// The system's polygon tessellator, as the cap tessellation drives it: SGI's
// sweep under the non-zero winding rule, in the plane z = 0 seen from +z,
// either tracing the boundary of the filled region as loops or filling it
// with triangles. GLU's on Linux and Windows (polygon_tessellator_glu.cpp);
// in the browser, which has no GLU, a JavaScript port of the same SGI code
// (web/polygon_tessellator_libtess.cpp). Both sweep the same way, so both
// give the same loops and triangles from the same contours.
#pragma once

#include <memory>
#include <string>

namespace glyphs {

class PolygonTessellator {
public:
    // What the sweep hands back, in the order it makes it. Vertex data are
    // the pointers given to vertex(), or those combine() returned.
    class Sink {
    public:
        // A loop (boundary) or a run of triangles (fill) begins.
        virtual void begin() = 0;
        virtual void vertex(void* data) = 0;
        // Edges cross or vertices meet at coords: the vertex to use there,
        // from up to four it lies between (null where fewer).
        virtual void* combine(const double coords[3], void* const data[4]) = 0;

    protected:
        ~Sink() = default;
    };

    // Throws std::runtime_error when the system cannot make a tessellator.
    PolygonTessellator();
    ~PolygonTessellator();
    PolygonTessellator(const PolygonTessellator&) = delete;
    PolygonTessellator& operator=(const PolygonTessellator&) = delete;

    // One polygon: contours of vertices, each vertex's coords staying put
    // until endPolygon returns. boundaryOnly: loops, outer ones
    // counter-clockwise and holes clockwise; otherwise plain triangles,
    // counter-clockwise.
    void beginPolygon(bool boundaryOnly, Sink& sink);
    void beginContour();
    void vertex(const double coords[3], void* data);
    void endContour();
    // Sweeps, handing the result to the sink. Returns what went wrong, in
    // the tessellator's words, or "" when nothing did.
    std::string endPolygon();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glyphs
