// The wall's driver: the module (vastreme.js), its one WebGL 2 context on
// the canvas it is given, and its frame loop. It runs in the page's worker
// (worker.js) on an OffscreenCanvas, or, where a worker's canvas gets no
// WebGL 2 (WebKit's default, Safari before 17), on the page's own thread
// with the page's canvas (page.js): the same code and the same messages
// either way, and on either thread no step of it holds the thread long.
//
// Messages from the page, in order:
//   {type: 'start', canvas, seed, freeze: [angle, pick] | null}
//   {type: 'size', width, height}     the drawing buffer, device pixels
//   {type: 'visible', visible}        a hidden page draws nothing
//   {type: 'text', bytes}             UTF-8 for the wall
//   {type: 'lose', restoreAfterMs}    for tests: loses the context, then restores it
// and to the page:
//   {type: 'started', contextMs} | {type: 'failed', kind, message}
//     kind: 'no-webgl' when this canvas gives no WebGL 2, else 'other'
//   {type: 'shown', failed, message, notes}
// A message here is words for the page to put in its visitor's language
// (strings.js): {key, ...values}, or {record} with the program's own record
// (vastreme_message); notes are the program's records, one a line.
//   {type: 'frame', frames, built, needed, width, height, wasmBytes, glNameSlots,
//    losses}
'use strict';

// The wall's context: no alpha, a depth buffer, no antialiasing, the plain
// RGB, depth-buffered pixel format the desktop program asks for.
self.VASTREME_CONTEXT_ATTRIBUTES = Object.freeze({
  alpha: false, depth: true, stencil: false, antialias: false, premultipliedAlpha: true,
  preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
});

// A wall that sends its messages with post(message) and loads a script of
// the site with load(name), a promise (importScripts in a worker, a script
// element on the page). Returns the function that takes the page's messages.
self.vastremeWall = function vastremeWall(post, load) {
  const CONTEXT_ATTRIBUTES = self.VASTREME_CONTEXT_ATTRIBUTES;
  let M = null;
  let canvas = null;
  let gl = null; // the canvas's one context, made once and kept
  let started = false;
  let failed = false;
  let lost = false;
  let visible = true;
  let frames = 0;
  let losses = 0; // contexts the browser took away, for the status
  let contextMs = 0; // how long the browser took to make the context
  let size = null;
  const waiting = []; // messages that came before the module was ready
  let draining = true; // and until those are handled, in order

  function fail(what, kind) {
    failed = true;
    post({ type: 'failed', kind: kind || 'other', message: what });
  }

  // An error that carries its words for the page.
  function worded(key, values) {
    const error = new Error(key);
    error.words = Object.assign({ key }, values);
    return error;
  }

  function internalError(e) {
    return { key: 'internalError', what: String(e && e.message ? e.message : e) };
  }

  async function fetchBytes(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw worded('fetchUnreachable', { name });
    }
    if (!response.ok) throw worded('fetchRefused', { name, status: response.status });
    return new Uint8Array(await response.arrayBuffer());
  }

  // Calls fn with each string as a NUL-terminated UTF-8 copy in the heap.
  function withCStrings(strings, fn) {
    const encoder = new TextEncoder();
    const pointers = [];
    try {
      for (const s of strings) {
        const bytes = encoder.encode(s);
        const p = M._malloc(bytes.length + 1);
        if (!p) throw worded('noMemory');
        pointers.push(p);
        M.HEAPU8.set(bytes, p);
        M.HEAPU8[p + bytes.length] = 0;
      }
      return fn(...pointers);
    } finally {
      for (const p of pointers) M._free(p);
    }
  }

  function schedule() {
    if (self.requestAnimationFrame) self.requestAnimationFrame(frame);
    else setTimeout(() => frame(performance.now()), 16); // a browser with no frame callback in workers
  }

  function frame(now) {
    if (failed) return;
    if (visible && !lost && size) {
      try {
        M._vastreme_frame(now);
      } catch (e) {
        fail(internalError(e));
        return;
      }
      frames++;
      post({
        type: 'frame', frames, built: M._vastreme_solids_built(), needed: M._vastreme_solids_needed(),
        width: canvas.width, height: canvas.height, wasmBytes: M.HEAPU8.length,
        glNameSlots: M.glNameSlots ? M.glNameSlots() : 0, losses,
      });
    }
    schedule();
  }

  function resize(width, height) {
    size = [width, height];
    // Setting a side, even to what it is, makes the drawing buffer anew.
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    M._vastreme_resize(width, height);
  }

  function showText(bytes) {
    const p = M._malloc(Math.max(bytes.length, 1));
    if (!p) {
      post({ type: 'shown', failed: true, message: { key: 'noMemoryForText', bytes: bytes.length }, notes: '' });
      return;
    }
    try {
      M.HEAPU8.set(bytes, p);
      const refused = M._vastreme_show_text(p, bytes.length) === 1;
      post({
        type: 'shown', failed: refused, message: refused ? { record: M.UTF8ToString(M._vastreme_message()) } : null,
        notes: M.UTF8ToString(M._vastreme_notes()),
      });
    } finally {
      M._free(p);
    }
  }

  // The same context object is lost and given back: a canvas never makes a
  // second one.
  function loseContext(restoreAfterMs) {
    const extension = gl && gl.getExtension('WEBGL_lose_context');
    if (!extension) return;
    extension.loseContext();
    setTimeout(() => extension.restoreContext(), restoreAfterMs);
  }

  function handle(message) {
    switch (message.type) {
      case 'size': resize(message.width, message.height); break;
      case 'visible': visible = message.visible; break;
      case 'text': showText(message.bytes); break;
      case 'lose': loseContext(message.restoreAfterMs); break;
    }
  }

  // A task of its own for each step that waits on nothing: no one task of
  // the start grows long on the page's thread.
  function nextTask() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }

  async function start(message) {
    canvas = message.canvas;
    canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault(); // without this the browser never gives the context back
      lost = true;
      losses++;
      if (M) M._vastreme_context_lost();
    });
    canvas.addEventListener('webglcontextrestored', () => {
      lost = false;
      if (M) M._vastreme_context_restored();
    });
    // Everything that waits on something else starts at once: the files and
    // the module's WebAssembly come in and compile while this thread makes
    // the context, on a software renderer the slowest step of all.
    const files = Promise.all([fetchBytes('face.ttf'), fetchBytes('UnicodeGB.txt')]);
    files.catch(() => {}); // its failure is met where it is awaited
    const script = load('vastreme.js').catch(() => {
      throw worded('scriptNotLoaded', { name: 'vastreme.js' });
    });
    script.catch(() => {});
    const make = () => self.createVastreme({
      locateFile: (p) => p,
      onAbort: (what) => fail(internalError(what)),
    });
    // In a worker the script is in already, and its WebAssembly can come in
    // while the context is made.
    let module = self.createVastreme ? make() : null;
    // The module takes this context over when the wall starts. The only
    // call of getContext on this canvas: a second one throws in Firefox.
    const asked = performance.now();
    gl = canvas.getContext('webgl2', CONTEXT_ATTRIBUTES);
    // The browser makes its first context in this one call, which no script
    // can split: on the page's thread it is that thread's one long step.
    contextMs = performance.now() - asked;
    if (!gl) {
      fail({ key: 'noWebgl' }, 'no-webgl');
      return;
    }
    await script;
    if (!module) module = make();
    const [face, codes] = await files;
    M = await module;
    M.webglContext = gl;
    await nextTask();
    M.FS.writeFile('/face.ttf', face);
    M.FS.writeFile('/UnicodeGB.txt', codes);
    // The start's steps, each in a task of its own; the first that fails
    // says why.
    const steps = [
      () => withCStrings(['/face.ttf'], (facePath) => M._vastreme_open_face(facePath)),
      () => M._vastreme_make_frame(),
      () => withCStrings(['/UnicodeGB.txt'], (codesPath) => M._vastreme_start(codesPath, message.seed)),
    ];
    for (const step of steps) {
      await nextTask();
      if (step() !== 0) {
        fail({ record: M.UTF8ToString(M._vastreme_message()) });
        return;
      }
    }
    started = true;
    post({ type: 'started', contextMs });
    // What came while the module loaded, in the order it came, each in a
    // task of its own (the size plans the wall's fineness anew, a text is
    // converted): the size, a text from a link; the freeze last, so it holds
    // the text's picture too. Messages that come meanwhile wait their turn.
    while (waiting.length > 0) {
      await nextTask();
      handle(waiting.shift());
    }
    draining = false;
    if (message.freeze) M._vastreme_freeze(message.freeze[0], message.freeze[1]);
    schedule();
  }

  return function receive(message) {
    if (failed) return;
    try {
      if (message.type === 'start') {
        start(message).catch((e) => fail(e && e.words ? e.words : internalError(e)));
      } else if (!started || draining) {
        waiting.push(message);
      } else {
        handle(message);
      }
    } catch (e) {
      fail(internalError(e));
    }
  };
};
