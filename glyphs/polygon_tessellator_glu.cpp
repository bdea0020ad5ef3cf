// The polygon tessellator on Linux and Windows: GLU's.
#include "glyphs/polygon_tessellator.h"

#include <GL/glu.h>

#include <stdexcept>

namespace glyphs {

namespace {
// gluTessCallback's third parameter: Mesa's GLU names it _GLUfuncptr, the
// Windows headers name it not at all.
template <class> struct CallbackOf;
template <class R, class A, class B, class C> struct CallbackOf<R (*)(A, B, C)> { using type = C; };
} // namespace

struct PolygonTessellator::Impl {
    GLUtesselator* tess = nullptr;
    Sink* sink = nullptr;
    GLenum error = 0;

    ~Impl() {
        if (tess) gluDeleteTess(tess);
    }

    static void onBegin(GLenum, void* self) { static_cast<Impl*>(self)->sink->begin(); }
    static void onVertex(void* vertex, void* self) {
        static_cast<Impl*>(self)->sink->vertex(vertex);
    }
    static void onEdgeFlag(GLboolean, void*) {} // registered only so GLU emits plain triangles
    static void onCombine(GLdouble coords[3], void* data[4], GLfloat[4], void** out, void* self) {
        *out = static_cast<Impl*>(self)->sink->combine(coords, data);
    }
    static void onError(GLenum error, void* self) {
        Impl* impl = static_cast<Impl*>(self);
        if (!impl->error) impl->error = error;
    }
};

PolygonTessellator::PolygonTessellator() : impl_(std::make_unique<Impl>()) {
    GLUtesselator* tess = gluNewTess();
    if (!tess) throw std::runtime_error("GLU cannot create a tessellator");
    impl_->tess = tess;
    // The callback type as this system's GLU declares it.
    using Callback = CallbackOf<decltype(&gluTessCallback)>::type;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Impl::onBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Impl::onVertex));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Impl::onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Impl::onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Impl::onError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // Fixing the normal fixes the orientation: outer loops and triangles CCW in x-y.
    gluTessNormal(tess, 0, 0, 1);
}

PolygonTessellator::~PolygonTessellator() = default;

void PolygonTessellator::beginPolygon(bool boundaryOnly, Sink& sink) {
    impl_->sink = &sink;
    impl_->error = 0;
    gluTessProperty(impl_->tess, GLU_TESS_BOUNDARY_ONLY, boundaryOnly ? GL_TRUE : GL_FALSE);
    gluTessBeginPolygon(impl_->tess, impl_.get());
}

void PolygonTessellator::beginContour() {
    gluTessBeginContour(impl_->tess);
}

void PolygonTessellator::vertex(const double coords[3], void* data) {
    // GLU copies the coordinates; its prototype only forgot the const.
    gluTessVertex(impl_->tess, const_cast<GLdouble*>(coords), data);
}

void PolygonTessellator::endContour() {
    gluTessEndContour(impl_->tess);
}

std::string PolygonTessellator::endPolygon() {
    gluTessEndPolygon(impl_->tess);
    if (!impl_->error) return {};
    return reinterpret_cast<const char*>(gluErrorString(impl_->error));
}

} // namespace glyphs
