// Mesa's own counts of the work a frame makes, read with pipeline-statistics
// and occlusion queries: figures that change only when the work changes,
// whatever else the machine is doing, unlike times.
#pragma once

#include <functional>
#include <optional>

// Per frame, averaged over the frames counted.
struct FrameCounts {
    double triangles = 0;           // primitives submitted
    double vertexInvocations = 0;   // vertex (transform and lighting) runs
    double fragmentInvocations = 0; // pixel slots the fragment stage ran on
    double samplesPassed = 0;       // fragments that passed the depth test
    double fragmentsCovered = 0;    // fragments the triangles cover, hidden or not
};

// Draws frames 0 .. frames - 1 with draw(i) under the queries, with the
// context's depth test as it is, then once more with every fragment passing
// it (for fragmentsCovered; the depth function is put back after). Needs a
// current context; nothing when it lacks the queries.
std::optional<FrameCounts> countFrames(int frames, const std::function<void(int)>& draw);
