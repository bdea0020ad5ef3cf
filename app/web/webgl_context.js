// The wall's WebGL 2 context: the one the script that made the module
// already made on its canvas (Module.webglContext), taken over as it is. A canvas
// gives one context; asking it again throws in some browsers (Firefox, on a
// canvas handed to a worker), so the module never asks for its own.
mergeInto(LibraryManager.library, {
  // The context's handle, current from now on, or 0 when there is none (the
  // browser gave no WebGL 2).
  vastreme_create_context__deps: ['$GL'],
  vastreme_create_context: function() {
    const gl = Module['webglContext'];
    if (!gl) return 0;
    // No extension is enabled but the one below: the wall needs none
    // beyond WebGL 2, and enabling every one the browser offers costs a
    // round trip to its GPU process each, most of a second on a software
    // renderer.
    const attributes = Object.assign({}, gl.getContextAttributes ? gl.getContextAttributes() : {},
                                     { majorVersion: 2, minorVersion: 0, enableExtensionsByDefault: false });
    const handle = GL.registerContext(gl, attributes);
    if (!handle) return 0;
    GL.makeContextCurrent(handle);
    // Lets the frame ask whether its shader is done without waiting for it
    // (scene/web/frame_webgl.cpp).
    gl.getExtension('KHR_parallel_shader_compile');
    return handle;
  },
  vastreme_make_context_current__deps: ['$GL'],
  vastreme_make_context_current: function(handle) {
    GL.makeContextCurrent(handle);
  },
});
