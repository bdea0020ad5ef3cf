// The polygon tessellator in the browser, which has no GLU: libtess.js
// (third_party/libtess/), a line-by-line JavaScript port of SGI's
// tessellator, the code GLU's is. It is linked into the module's script
// ahead of the program.
//
// One call into the script per polygon rather than per vertex: the contours
// go over as one array of coordinates, the sweep runs there, and what it
// makes comes back as a list of events that is replayed into the sink here,
// in the sweep's order. A vertex is named by its number: those given first,
// then each combine's new one as it is made.
#include "glyphs/polygon_tessellator.h"

#include <emscripten.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace {

// The events, three kinds, as numbers in one list.
constexpr double kBegin = 0;   // kBegin
constexpr double kVertex = 1;  // kVertex, vertex number
constexpr double kCombine = 2; // kCombine, x, y, z, four vertex numbers (-1: none)

} // namespace

// The JavaScript inside is laid out as JavaScript, not as C++.
// clang-format off
// Sweeps contourCount contours (starts[k]: the first vertex of contour k;
// coords: x, y, z of every vertex) and keeps the events; returns how many
// numbers they take, or minus the error's GLU number.
EM_JS(int, vastreme_libtess_run,
      (int boundaryOnly, const double* coords, int vertexCount, const int* starts,
       int contourCount),
      {
          const self = vastreme_libtess_run;
          if (!self.tess) {
              const tess = new libtess.GluTesselator();
              const e = libtess.gluEnum;
              tess.gluTessCallback(e.GLU_TESS_BEGIN_DATA, function(type, out) { out.push(0); });
              tess.gluTessCallback(e.GLU_TESS_VERTEX_DATA, function(v, out) { out.push(1, v); });
              // Registered only so the sweep hands out plain triangles.
              tess.gluTessCallback(e.GLU_TESS_EDGE_FLAG_DATA, function(flag, out) {});
              tess.gluTessCallback(e.GLU_TESS_COMBINE_DATA, function(c, d, w, out) {
                  const n = self.next++;
                  out.push(2, c[0], c[1], c[2]);
                  for (let k = 0; k < 4; ++k) out.push(d[k] === null || d[k] === undefined ? -1 : d[k]);
                  return n;
              });
              tess.gluTessCallback(e.GLU_TESS_ERROR_DATA, function(error, out) {
                  if (!self.error) self.error = error;
              });
              tess.gluTessProperty(e.GLU_TESS_WINDING_RULE, libtess.windingRule.GLU_TESS_WINDING_NONZERO);
              tess.gluTessNormal(0, 0, 1);
              self.tess = tess;
          }
          const tess = self.tess;
          const out = [];
          self.events = out;
          self.next = vertexCount;
          self.error = 0;
          tess.gluTessProperty(libtess.gluEnum.GLU_TESS_BOUNDARY_ONLY, boundaryOnly !== 0);
          tess.gluTessBeginPolygon(out);
          const c = coords >> 3;
          for (let k = 0; k < contourCount; ++k) {
              const from = HEAP32[(starts >> 2) + k];
              const to = k + 1 < contourCount ? HEAP32[(starts >> 2) + k + 1] : vertexCount;
              tess.gluTessBeginContour();
              for (let v = from; v < to; ++v)
                  tess.gluTessVertex([HEAPF64[c + 3 * v], HEAPF64[c + 3 * v + 1], HEAPF64[c + 3 * v + 2]], v);
              tess.gluTessEndContour();
          }
          tess.gluTessEndPolygon();
          return self.error ? -self.error : out.length;
      });

// Copies the events of the last sweep into `into`, which has room for them.
EM_JS(void, vastreme_libtess_take, (double* into), {
    HEAPF64.set(vastreme_libtess_run.events, into >> 3);
    vastreme_libtess_run.events = null;
});
// clang-format on

namespace glyphs {

struct PolygonTessellator::Impl {
    Sink* sink = nullptr;
    bool boundaryOnly = false;
    std::vector<double> coords;    // x, y, z of each vertex given
    std::vector<void*> data;       // what each vertex given stands for
    std::vector<int> starts;       // each contour's first vertex
    std::vector<double> events;    // the last sweep's
    std::vector<void*> vertexData; // by vertex number: data, then combines'
};

PolygonTessellator::PolygonTessellator() : impl_(std::make_unique<Impl>()) {}

PolygonTessellator::~PolygonTessellator() = default;

void PolygonTessellator::beginPolygon(bool boundaryOnly, Sink& sink) {
    impl_->sink = &sink;
    impl_->boundaryOnly = boundaryOnly;
    impl_->coords.clear();
    impl_->data.clear();
    impl_->starts.clear();
}

void PolygonTessellator::beginContour() {
    impl_->starts.push_back(static_cast<int>(impl_->data.size()));
}

void PolygonTessellator::vertex(const double coords[3], void* data) {
    impl_->coords.insert(impl_->coords.end(), coords, coords + 3);
    impl_->data.push_back(data);
}

void PolygonTessellator::endContour() {}

std::string PolygonTessellator::endPolygon() {
    Impl& s = *impl_;
    const int count = vastreme_libtess_run(s.boundaryOnly ? 1 : 0, s.coords.data(),
                                           static_cast<int>(s.data.size()), s.starts.data(),
                                           static_cast<int>(s.starts.size()));
    if (count < 0) return "libtess error " + std::to_string(-count);
    s.events.resize(static_cast<std::size_t>(count));
    if (count > 0) vastreme_libtess_take(s.events.data());
    s.vertexData = s.data;
    auto dataOf = [&](double number) -> void* {
        if (number < 0 || number >= static_cast<double>(s.vertexData.size())) return nullptr;
        return s.vertexData[static_cast<std::size_t>(number)];
    };
    const std::vector<double>& e = s.events;
    for (std::size_t k = 0; k < e.size();) {
        if (e[k] == kBegin) {
            s.sink->begin();
            k += 1;
        } else if (e[k] == kVertex && k + 1 < e.size()) {
            s.sink->vertex(dataOf(e[k + 1]));
            k += 2;
        } else if (e[k] == kCombine && k + 7 < e.size()) {
            const double at[3] = {e[k + 1], e[k + 2], e[k + 3]};
            void* const from[4] = {dataOf(e[k + 4]), dataOf(e[k + 5]), dataOf(e[k + 6]),
                                   dataOf(e[k + 7])};
            s.vertexData.push_back(s.sink->combine(at, from));
            k += 8;
        } else {
            throw std::logic_error("libtess handed back an event this build does not know");
        }
    }
    return {};
}

} // namespace glyphs
