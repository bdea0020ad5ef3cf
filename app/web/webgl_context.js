// The wall's WebGL 2 context on the canvas the module was made with (the
// worker's OffscreenCanvas): emscripten's html5.h looks canvases up by CSS
// selector in a document, and a worker has no document.
mergeInto(LibraryManager.library, {
  // The context's handle, current from now on, or 0 when the browser gives
  // no WebGL 2. Its attributes are those the module was made with
  // (Module.contextAttributes: worker.js's, which makes the context early
  // with them, so that this takes over the same one).
  vastreme_create_context__deps: ['$GL'],
  vastreme_create_context: function() {
    const canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    const attributes = Object.assign({}, Module['contextAttributes'], { majorVersion: 2, minorVersion: 0 });
    const handle = GL.createContext(canvas, attributes);
    if (handle) GL.makeContextCurrent(handle);
    return handle;
  },
  vastreme_make_context_current__deps: ['$GL'],
  vastreme_make_context_current: function(handle) {
    GL.makeContextCurrent(handle);
  },
});
