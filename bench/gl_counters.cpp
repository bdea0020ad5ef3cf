// The frame counters, through GL_ARB_pipeline_statistics_query and the
// occlusion query, both reached with SDL_GL_GetProcAddress: the program
// itself speaks GL 1.1 and links no loader.
#include "bench/gl_counters.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The query targets, as the extension numbers them.
constexpr GLenum kPrimitivesSubmitted = 0x82EF;
// A target says what a query counts. kQueryResult below is no target: it is the parameter name
// that asks a query object for its final value.
constexpr GLenum kVertexShaderInvocations = 0x82F0;
constexpr GLenum kFragmentShaderInvocations = 0x82F4;
constexpr GLenum kSamplesPassed = 0x8914;
constexpr GLenum kQueryResult = 0x8866;

struct QueryCalls {
    void (*genQueries)(GLsizei, GLuint*);
    void (*deleteQueries)(GLsizei, const GLuint*);
    void (*beginQuery)(GLenum, GLuint);
    void (*endQuery)(GLenum);
    void (*getQueryObjectui64v)(GLuint, GLenum, std::uint64_t*);
};

// F is deduced from the member passed in, so each pointer gets its own signature. A non-null
// address does not prove that the driver supports the call, which is why countFrames also asks
// hasExtension.
template <typename F> bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

// A compatibility context still lists its extensions in one string.
bool hasExtension(const char* name) {
    const auto* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    const std::size_t length = std::strlen(name);
    // Only a whole word counts: a longer name that merely begins with this one is passed over, and
    // the search goes on one character later. Testing at == all first keeps at[-1] from reading
    // before the string.
    for (const char* at = std::strstr(all, name); at; at = std::strstr(at + 1, name))
        if ((at == all || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

} // namespace

std::optional<FrameCounts> countFrames(int frames, const std::function<void(int)>& draw) {
    QueryCalls gl{};
    // All checks come before any query object is made, so this return leaves nothing to delete. It
    // also keeps zero frames away from the divisions at the end.
    if (!load(gl.genQueries, "glGenQueries") || !load(gl.deleteQueries, "glDeleteQueries") ||
        !load(gl.beginQuery, "glBeginQuery") || !load(gl.endQuery, "glEndQuery") ||
        !load(gl.getQueryObjectui64v, "glGetQueryObjectui64v") ||
        !hasExtension("GL_ARB_pipeline_statistics_query") || frames <= 0)
        return std::nullopt;
    // The order matters: sum is read by these positions below, and samples passed must stay last
    // so that measure can run it alone.
    constexpr std::array<GLenum, 4> kTargets = {kPrimitivesSubmitted, kVertexShaderInvocations,
                                                kFragmentShaderInvocations, kSamplesPassed};
    std::array<GLuint, kTargets.size()> queries{};
    gl.genQueries(GLsizei(queries.size()), queries.data());
    std::array<std::uint64_t, kTargets.size()> sum{};
    std::uint64_t covered = 0;
    // With first = 0 all four queries run around one draw; with first = 3 only samples passed
    // does.
    auto measure = [&](int i, std::size_t first) {
        for (std::size_t q = first; q < kTargets.size(); ++q)
            gl.beginQuery(kTargets[q], queries[q]);
        draw(i);
        for (std::size_t q = first; q < kTargets.size(); ++q)
            gl.endQuery(kTargets[q]);
    };
    auto result = [&](std::size_t q) {
        std::uint64_t value = 0;
        // Asking for the result waits until the GPU has finished the query.
        gl.getQueryObjectui64v(queries[q], kQueryResult, &value);
        return value;
    };
    GLint depthFunc = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    for (int i = 0; i < frames; ++i) {
        // The results must be read before the second measure, which begins the samples query again
        // and so discards its old value.
        measure(i, 0);
        for (std::size_t q = 0; q < kTargets.size(); ++q)
            sum[q] += result(q);
        // Every fragment passes: the samples passed are all those covered.
        glDepthFunc(GL_ALWAYS);
        measure(i, kTargets.size() - 1);
        covered += result(kTargets.size() - 1);
        glDepthFunc(GLenum(depthFunc));
    }
    gl.deleteQueries(GLsizei(queries.size()), queries.data());
    FrameCounts c;
    // Converting before dividing keeps the fraction: 7 primitives over 2 frames give 3.5, not 3.
    c.triangles = double(sum[0]) / frames;
    c.vertexInvocations = double(sum[1]) / frames;
    c.fragmentInvocations = double(sum[2]) / frames;
    c.samplesPassed = double(sum[3]) / frames;
    c.fragmentsCovered = double(covered) / frames;
    return c;
}
