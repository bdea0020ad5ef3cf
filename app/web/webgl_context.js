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
    const attributes = Object.assign({}, gl.getContextAttributes ? gl.getContextAttributes() : {},
                                     { majorVersion: 2, minorVersion: 0 });
    const handle = GL.registerContext(gl, attributes);
    if (handle) GL.makeContextCurrent(handle);
    return handle;
  },
  vastreme_make_context_current__deps: ['$GL'],
  vastreme_make_context_current: function(handle) {
    GL.makeContextCurrent(handle);
  },
});
