// The wall's WebGL 2 context on the canvas the module was made with (the
// worker's OffscreenCanvas): emscripten's html5.h looks canvases up by CSS
// selector in a document, and a worker has no document.
mergeInto(LibraryManager.library, {
  // The context's handle, current from now on, or 0 when the browser gives
  // no WebGL 2. No alpha, depth, no antialiasing: the plain RGB,
  // depth-buffered pixel format the desktop program asks for.
  vastreme_create_context__deps: ['$GL'],
  vastreme_create_context: function() {
    const canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    const handle = GL.createContext(canvas, {
      majorVersion: 2, minorVersion: 0, alpha: false, depth: true, stencil: false,
      antialias: false, premultipliedAlpha: true, preserveDrawingBuffer: false,
      powerPreference: 'default', failIfMajorPerformanceCaveat: false,
    });
    if (handle) GL.makeContextCurrent(handle);
    return handle;
  },
  vastreme_make_context_current__deps: ['$GL'],
  vastreme_make_context_current: function(handle) {
    GL.makeContextCurrent(handle);
  },
});
