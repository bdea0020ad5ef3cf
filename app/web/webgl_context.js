// The wall's WebGL 2 context: the one the script that made the module
// already made on its canvas (Module.webglContext), taken over as it is. A canvas
// gives one context; asking it again throws in some browsers (Firefox, on a
// canvas handed to a worker), so the module never asks for its own.
mergeInto(LibraryManager.library, {
  // emscripten's GL takes every name from one counter shared by all its
  // tables and pads each table with nulls up to it, so the tables grow with
  // every buffer ever made: a page shown text after text for days would grow
  // without end. In the tables that are arrays (buffers, vertex arrays,
  // programs, shaders), a name whose slot is empty (deleted, or never used)
  // is taken first, so they stay as large as the most names alive at once.
  $reuseFreeNames__deps: ['$GL'],
  $reuseFreeNames: function() {
    if (GL.getNewId.reusesFreeNames) return;
    const byCounter = GL.getNewId;
    const getNewId = (table) => {
      if (!Array.isArray(table)) return byCounter(table); // the contexts' table is an object
      let name = 1;
      while (name < table.length && table[name] !== null && table[name] !== undefined) name++;
      // Some calls check a name against the counter (glGetProgramiv): it
      // stays above every name handed out.
      GL.counter = Math.max(GL.counter, name + 1);
      return name;
    };
    getNewId.reusesFreeNames = true;
    GL.getNewId = getNewId;
  },
  // The context's handle, current from now on, or 0 when there is none (the
  // browser gave no WebGL 2).
  vastreme_create_context__deps: ['$GL', '$reuseFreeNames'],
  vastreme_create_context: function() {
    const gl = Module['webglContext'];
    if (!gl) return 0;
    // No extension is enabled but the one below: the wall needs none
    // beyond WebGL 2, and enabling every one the browser offers costs a
    // round trip to its GPU process each, most of a second on a software
    // renderer.
    const attributes = Object.assign({}, gl.getContextAttributes ? gl.getContextAttributes() : {},
                                     { majorVersion: 2, minorVersion: 0, enableExtensionsByDefault: false });
    reuseFreeNames();
    // For the long-run test: the slots of the tables the wall's solids take
    // names from, which must stay bounded however many texts are shown.
    Module['glNameSlots'] = () => GL.buffers.length + GL.vaos.length;
    const handle = GL.registerContext(gl, attributes);
    if (!handle) return 0;
    GL.makeContextCurrent(handle);
    // Lets the frame ask whether its shader is done without waiting for it
    // (scene/web/frame_webgl.cpp).
    gl.getExtension('KHR_parallel_shader_compile');
    // A restored context has no extension enabled (WebKit holds to this):
    // without this one again, the frame would wait for ever on a shader
    // whose completion it cannot ask about, and draw nothing.
    if (gl.canvas && gl.canvas.addEventListener) {
      gl.canvas.addEventListener('webglcontextrestored', () => gl.getExtension('KHR_parallel_shader_compile'));
    }
    return handle;
  },
  vastreme_make_context_current__deps: ['$GL'],
  vastreme_make_context_current: function(handle) {
    GL.makeContextCurrent(handle);
  },
});
