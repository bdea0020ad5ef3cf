// The wall's own thread: the module (vastreme.js), its WebGL 2 context on
// the canvas the page hands over (an OffscreenCanvas), and its frame loop.
// Creating a context, building glyphs and converting a text all take time
// the page's own thread must not lose: its input, its controls and its
// frames stay smooth while the wall is made here. A dedicated worker needs
// no cross-origin isolation, so any static host serves it.
//
// Messages from the page, in order:
//   {type: 'start', canvas, seed, freeze: [angle, pick] | null}
//   {type: 'size', width, height}     the drawing buffer, device pixels
//   {type: 'visible', visible}        a hidden page draws nothing
//   {type: 'text', bytes}             UTF-8 for the wall
//   {type: 'lose', restoreAfterMs}    for tests: loses the context, then restores it
// and to the page:
//   {type: 'started'} | {type: 'failed', message}
//   {type: 'shown', failed, message, notes}
//   {type: 'frame', frames, built, needed, width, height}
'use strict';

let M = null;
let canvas = null;
let started = false;
let failed = false;
let lost = false;
let visible = true;
let frames = 0;
let size = null;
const waiting = []; // messages that came before the module was ready

// The wall's context: no alpha, a depth buffer, no antialiasing, the plain
// RGB, depth-buffered pixel format the desktop program asks for. The module
// is made with these (webgl_context.js takes them).
const CONTEXT_ATTRIBUTES = {
  alpha: false, depth: true, stencil: false, antialias: false, premultipliedAlpha: true,
  preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
};

function post(message) {
  self.postMessage(message);
}

function fail(what) {
  failed = true;
  post({ type: 'failed', message: what });
}

async function fetchBytes(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (e) {
    throw new Error(`The page could not fetch ${name}: the network or the server is unreachable.`);
  }
  if (!response.ok) throw new Error(`The page could not fetch ${name}: the server answered ${response.status}.`);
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
      if (!p) throw new Error('The wall has no memory left.');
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
      fail(`The wall stopped on an internal error: ${e && e.message ? e.message : e}`);
      return;
    }
    frames++;
    post({
      type: 'frame', frames, built: M._vastreme_solids_built(), needed: M._vastreme_solids_needed(),
      width: canvas.width, height: canvas.height,
    });
  }
  schedule();
}

function resize(width, height) {
  size = [width, height];
  canvas.width = width;
  canvas.height = height;
  M._vastreme_resize(width, height);
}

function showText(bytes) {
  const p = M._malloc(Math.max(bytes.length, 1));
  if (!p) {
    post({ type: 'shown', failed: true, message: `The wall has no memory left for a text of ${bytes.length} bytes.`, notes: '' });
    return;
  }
  try {
    M.HEAPU8.set(bytes, p);
    const refused = M._vastreme_show_text(p, bytes.length) === 1;
    post({
      type: 'shown', failed: refused, message: refused ? M.UTF8ToString(M._vastreme_message()) : '',
      notes: M.UTF8ToString(M._vastreme_notes()),
    });
  } finally {
    M._free(p);
  }
}

function loseContext(restoreAfterMs) {
  const gl = canvas.getContext('webgl2');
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

async function start(message) {
  canvas = message.canvas;
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault(); // without this the browser never gives the context back
    lost = true;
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
  try {
    importScripts('vastreme.js');
  } catch (e) {
    throw new Error('The page could not load vastreme.js.');
  }
  const module = self.createVastreme({
    canvas,
    contextAttributes: CONTEXT_ATTRIBUTES,
    locateFile: (p) => p,
    onAbort: (what) => fail(`The wall stopped on an internal error: ${what}`),
  });
  // The module takes this context over (a canvas has only one) when the
  // wall starts; made here, it is ready by then.
  canvas.getContext('webgl2', CONTEXT_ATTRIBUTES);
  const [face, codes] = await files;
  M = await module;
  M.FS.writeFile('/face.ttf', face);
  M.FS.writeFile('/UnicodeGB.txt', codes);
  const result = withCStrings(['/face.ttf', '/UnicodeGB.txt'],
    (facePath, codesPath) => M._vastreme_start(facePath, codesPath, message.seed));
  if (result !== 0) {
    fail(M.UTF8ToString(M._vastreme_message()) || 'The wall could not start.');
    return;
  }
  started = true;
  post({ type: 'started' });
  // What came while the module loaded, in the order it came: the size, a
  // text from a link; the freeze last, so it holds the text's picture too.
  for (const m of waiting.splice(0)) handle(m);
  if (message.freeze) M._vastreme_freeze(message.freeze[0], message.freeze[1]);
  schedule();
}

self.onmessage = (event) => {
  const message = event.data;
  if (failed) return;
  try {
    if (message.type === 'start') {
      start(message).catch((e) => fail(e && e.message ? e.message : String(e)));
    } else if (!started) {
      waiting.push(message);
    } else {
      handle(message);
    }
  } catch (e) {
    fail(`The wall stopped on an internal error: ${e && e.message ? e.message : e}`);
  }
};
