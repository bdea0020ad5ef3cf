// The web page's script: checks for WebGL 2, loads the face, the sample's
// codes and the WebAssembly module, runs the wall's frame loop, and handles
// the toolbar (your text, its link, full screen), dropped .txt files, the
// canvas's size, lost contexts and the offline cache.
//
// Hooks for tests, all read from the page's own address:
//   ?freeze=ANGLE,PICK  holds the wall at this phase (degrees) with this
//                       featured glyph, set right after the start
//                       (vastreme_freeze).
//   ?ui=0               hides every control, so screenshots show the wall.
//   ?thread=page        runs the wall on the page's own thread, as where a
//                       worker's canvas has no WebGL 2.
// and window.vastremeStatus, read-only, kept current every frame:
//   { started, thread, frames, built, needed, width, height, wasmBytes, message, notes,
//     longTasks }
// (thread: where the wall runs, 'worker' or 'page', null before it starts;
// width and height: the wall's drawing buffer, device pixels; wasmBytes: the
// size of the wall's WebAssembly memory, which never shrinks), and
// window.vastremeTestHooks.loseContext(ms), which loses the wall's WebGL
// context and restores it ms later.
// where longTasks lists the durations (ms) of the long tasks seen since the
// page began, or is null where the browser does not report them.
'use strict';

(() => {
  // The page's bound on a text: past it the page would spend seconds and
  // hundreds of MiB copying a text that no link could carry anyway.
  const MAX_TEXT_BYTES = 64 * 1024 * 1024;
  // Chromium's longest address; a longer link would not open anywhere.
  const MAX_LINK_CHARS = 2 * 1024 * 1024;
  const IDLE_MS = 2000;
  const HASH_KEY = '#text=';

  const NO_WEBGL = 'This page needs WebGL 2, which this browser has turned off or does not offer.';

  let canvas = document.getElementById('wall'); // replaced by a fresh one for the page's thread
  const messageEl = document.getElementById('message');
  const loadingEl = document.getElementById('loading');
  const notesEl = document.getElementById('notes');
  const textEl = document.getElementById('text');
  const showButton = document.getElementById('show');
  const linkButton = document.getElementById('link');
  const linkUrlEl = document.getElementById('linkurl');
  const fullscreenButton = document.getElementById('fullscreen');

  const params = new URLSearchParams(location.search);
  const root = document.documentElement;

  // --- Status for tests -------------------------------------------------

  const state = {
    started: false,
    thread: null,
    frames: 0,
    built: 0,
    needed: 0,
    width: 0,
    height: 0,
    wasmBytes: 0,
    notes: '',
    longTasks: null,
  };

  const status = {};
  Object.defineProperties(status, {
    started: { get: () => state.started, enumerable: true },
    thread: { get: () => state.thread, enumerable: true },
    frames: { get: () => state.frames, enumerable: true },
    built: { get: () => state.built, enumerable: true },
    needed: { get: () => state.needed, enumerable: true },
    width: { get: () => state.width, enumerable: true },
    height: { get: () => state.height, enumerable: true },
    wasmBytes: { get: () => state.wasmBytes, enumerable: true },
    message: { get: () => messageEl.textContent, enumerable: true },
    notes: { get: () => state.notes, enumerable: true },
    longTasks: { get: () => (state.longTasks ? state.longTasks.slice() : null), enumerable: true },
  });
  Object.freeze(status);
  Object.defineProperty(window, 'vastremeStatus', { value: status, enumerable: true });

  // First, so that the loading's own long tasks are counted too.
  try {
    if (window.PerformanceObserver &&
        (PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
      state.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) state.longTasks.push(entry.duration);
      }).observe({ type: 'longtask', buffered: true });
    }
  } catch (e) {
    state.longTasks = null;
  }

  // --- Messages ---------------------------------------------------------

  function setMessage(text) {
    messageEl.textContent = text || '';
    messageEl.hidden = !text;
  }

  function setNotes(text) {
    state.notes = text || '';
    notesEl.textContent = state.notes;
    notesEl.hidden = !state.notes;
  }

  function formatBytes(n) {
    return n.toLocaleString('en-US');
  }

  function tooLargeMessage(bytes) {
    return `The text is too large: ${formatBytes(bytes)} bytes; the wall takes at most 64 MiB.`;
  }

  // UTF-8 length without making the bytes: the size check must come before
  // any copy of a text that may be hundreds of MiB.
  function utf8Length(s) {
    let n = 0;
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c < 0x80) n += 1;
      else if (c < 0x800) n += 2;
      else if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.length &&
               (s.charCodeAt(i + 1) & 0xfc00) === 0xdc00) { n += 4; i++; }
      else n += 3; // the rest, lone surrogates too (TextEncoder writes U+FFFD)
    }
    return n;
  }

  // --- The wall's thread ---------------------------------------------------

  // The module, its WebGL context and its frame loop (wall.js) run in a
  // worker (worker.js) on the canvas handed over to it: creating a context
  // and building glyphs never hold up this thread's input and controls.
  // Where a worker's canvas has no WebGL 2 and the page's has, the same
  // wall runs on this thread, behind the same messages (pageThreadWall).
  let wall = null;

  function post(message, transfer) {
    if (wall && !stopped) wall.postMessage(message, transfer || []);
  }

  function showBytes(bytes) {
    // The worker keeps what comes before it has started, in order.
    const copy = bytes.slice(); // the caller may keep its own bytes
    post({ type: 'text', bytes: copy }, [copy.buffer]);
  }

  // Shows a text typed, pasted, or from a link; false when refused here.
  function showText(text) {
    const bytes = utf8Length(text);
    if (bytes > MAX_TEXT_BYTES) {
      setMessage(tooLargeMessage(bytes));
      return false;
    }
    const encoded = new TextEncoder().encode(text);
    post({ type: 'text', bytes: encoded }, [encoded.buffer]);
    return true;
  }

  // A failure whose message is already in plain words for the page.
  class PageError extends Error {}

  let stopped = false;

  function fail(e) {
    stopped = true;
    loadingEl.hidden = true;
    // The controls do nothing without a wall.
    root.classList.add('noui');
    if (wall) wall.terminate();
    const what = e && e.message ? e.message : String(e);
    if (e instanceof PageError) {
      setMessage(what);
    } else {
      setMessage(`The wall stopped on an internal error: ${what}`);
      console.error(e);
    }
  }

  // ?freeze=ANGLE,PICK, or null.
  function freezeAt() {
    const value = params.get('freeze');
    if (value === null) return null;
    const parts = value.split(',');
    const angle = Number(parts[0]);
    const pick = Number(parts[1]);
    if (parts.length !== 2 || parts[0] === '' || parts[1] === '' ||
        !Number.isFinite(angle) || !Number.isInteger(pick)) {
      console.warn(`?freeze=${value} ignored: it takes ANGLE,PICK, e.g. ?freeze=123.4,5`);
      return null;
    }
    return [angle, pick];
  }

  function onWallMessage(event) {
    const m = event.data;
    switch (m.type) {
      case 'started':
        loadingEl.hidden = true;
        state.started = true;
        registerWorker();
        break;
      case 'failed':
        if (m.kind === 'no-webgl' && state.thread === 'worker') startOnPage();
        else if (m.kind === 'no-webgl') noWebGL();
        else fail(new PageError(m.message));
        break;
      case 'shown':
        setMessage(m.failed ? m.message : '');
        setNotes(m.notes);
        break;
      case 'frame':
        state.frames = m.frames;
        state.built = m.built;
        state.needed = m.needed;
        state.width = m.width;
        state.height = m.height;
        state.wasmBytes = m.wasmBytes;
        break;
    }
  }

  function noWebGL() {
    stopped = true;
    if (wall) wall.terminate();
    loadingEl.hidden = true;
    setMessage(NO_WEBGL);
    root.classList.add('noui');
  }

  // Loads one of the site's scripts into this page: resolves when it has run.
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.onload = () => resolve();
      script.onerror = () => reject(new Error(`The page could not load ${name}.`));
      document.head.appendChild(script);
    });
  }

  // The wall on this thread, with a worker's shape: postMessage, onmessage,
  // onerror, terminate. Each message to it is a task of its own, as a
  // worker's would be, so that a text never shares a task with the input
  // that sent it.
  function pageThreadWall() {
    const channel = new MessageChannel();
    const pending = [];
    let receive = null;
    let ended = false;
    const endpoint = {
      onmessage: null,
      onerror: null,
      postMessage(message) {
        pending.push(message);
        channel.port2.postMessage(0);
      },
      terminate() {
        ended = true;
        pending.length = 0;
        channel.port1.close();
      },
    };
    channel.port1.onmessage = () => {
      if (ended || !receive || pending.length === 0) return;
      receive(pending.shift());
    };
    const deliver = (message) => queueMicrotask(() => {
      if (!ended && endpoint.onmessage) endpoint.onmessage({ data: message });
    });
    loadScript('wall.js').then(() => {
      receive = window.vastremeWall(deliver, loadScript);
      for (let i = 0; i < pending.length; i++) channel.port2.postMessage(0);
    }, (e) => {
      if (!ended && endpoint.onerror) endpoint.onerror({ message: e.message, preventDefault() {} });
    });
    return endpoint;
  }

  function startWall(endpoint, thread, target, transfer) {
    wall = endpoint;
    state.thread = thread;
    sentSize = null;
    wall.onmessage = onWallMessage;
    wall.onerror = (event) => {
      event.preventDefault();
      const what = thread === 'worker' ? 'The wall\'s worker stopped' : 'The wall stopped';
      fail(new PageError(`${what}: ${event.message || 'it could not load'}.`));
    };
    wall.postMessage({ type: 'start', canvas: target, seed: Math.random() * 2 ** 32, freeze: freezeAt() },
      transfer);
    sendSize();
    sendVisibility();
  }

  // The page's thread, with a canvas never handed to a worker: one that
  // was gives no context here.
  function startOnPage() {
    if (wall) {
      wall.terminate();
      const fresh = canvas.cloneNode(false);
      canvas.replaceWith(fresh);
      if (observer) observer.unobserve(canvas);
      canvas = fresh;
      watchCanvas();
    }
    startWall(pageThreadWall(), 'page', canvas, []);
  }

  function start() {
    // A check that creates nothing: the wall's context says the rest.
    if (!window.WebGL2RenderingContext) {
      noWebGL();
      return;
    }
    loadingEl.hidden = false;
    if (params.get('thread') === 'page' || !window.Worker || !canvas.transferControlToOffscreen) {
      startOnPage();
      return;
    }
    const offscreen = canvas.transferControlToOffscreen();
    startWall(new Worker('worker.js'), 'worker', offscreen, [offscreen]);
  }

  // A hidden page draws nothing, as a minimised window does.
  function sendVisibility() {
    post({ type: 'visible', visible: document.visibilityState !== 'hidden' });
  }
  document.addEventListener('visibilitychange', sendVisibility);

  // For tests: loses the wall's context (WEBGL_lose_context) and gives it
  // back after restoreAfterMs, as a driver reset would.
  Object.defineProperty(window, 'vastremeTestHooks', {
    value: Object.freeze({ loseContext: (restoreAfterMs) => post({ type: 'lose', restoreAfterMs }) }),
  });

  // --- The canvas's size ------------------------------------------------

  // The drawing buffer in device pixels; the worker sizes its canvas.
  let bufferSize = null;
  let sentSize = null;

  function sendSize() {
    if (!bufferSize || !wall) return;
    if (sentSize && sentSize[0] === bufferSize[0] && sentSize[1] === bufferSize[1]) return;
    sentSize = bufferSize;
    post({ type: 'size', width: bufferSize[0], height: bufferSize[1] });
  }

  function setBufferSize(w, h) {
    bufferSize = [Math.max(1, Math.round(w)), Math.max(1, Math.round(h))];
    sendSize();
  }

  function sizeFromLayout() {
    const dpr = window.devicePixelRatio || 1;
    setBufferSize(canvas.clientWidth * dpr, canvas.clientHeight * dpr);
  }

  let observer = null;
  let observeBox = 'device-pixel-content-box';

  function observe() {
    try {
      observer.observe(canvas, { box: observeBox });
    } catch (e) {
      observeBox = 'content-box';
      observer.observe(canvas);
    }
  }

  if (window.ResizeObserver) {
    observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        // Device pixels exactly as the browser lays them out, where it says.
        const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (box) {
          setBufferSize(box.inlineSize, box.blockSize);
        } else {
          const dpr = window.devicePixelRatio || 1;
          const css = entry.contentBoxSize && entry.contentBoxSize[0];
          if (css) setBufferSize(css.inlineSize * dpr, css.blockSize * dpr);
          else setBufferSize(entry.contentRect.width * dpr, entry.contentRect.height * dpr);
        }
      }
    });
    observe();
  } else {
    window.addEventListener('resize', sizeFromLayout);
    sizeFromLayout();
  }
  // With an observer, its first report gives the size: reading it here
  // would lay the page out before its first frame, in this same task.

  // A fresh canvas in place of one handed to a worker: its size from now on.
  function watchCanvas() {
    if (observer) observe();
    else sizeFromLayout();
  }

  // The ratio changes with zoom or a move to another screen, sometimes with
  // no change of CSS size that the observer would see; a media query on the
  // current ratio says when, and observing again brings a fresh size.
  function watchPixelRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    const onChange = () => {
      query.removeEventListener('change', onChange);
      if (observer) {
        observer.unobserve(canvas);
        observe();
      } else {
        sizeFromLayout();
      }
      watchPixelRatio();
    };
    query.addEventListener('change', onChange);
  }
  if (window.matchMedia) watchPixelRatio();

  // --- Full screen and the idle cursor -----------------------------------

  const canFullscreen = !!(root.requestFullscreen || root.webkitRequestFullscreen);

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  function toggleFullscreen() {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(() => {});
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    }
  }

  let idleTimer = 0;
  let lastPointer = null;
  // Entering or leaving full screen moves the page under a still pointer,
  // and browsers report that as a move; it must not wake the controls.
  let quietUntil = 0;

  function wake() {
    document.body.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => document.body.classList.add('idle'), IDLE_MS);
  }

  function onFullscreenChange() {
    const full = !!fullscreenElement();
    quietUntil = performance.now() + 500;
    lastPointer = null;
    fullscreenButton.textContent = full ? 'Leave full screen' : 'Full screen';
    if (full) {
      // In full screen the controls stay away until the pointer moves.
      if (document.activeElement instanceof HTMLButtonElement) document.activeElement.blur();
      clearTimeout(idleTimer);
      document.body.classList.add('idle');
    }
  }

  fullscreenButton.hidden = !canFullscreen;
  fullscreenButton.addEventListener('click', toggleFullscreen);
  // On the document: the page's thread may put a fresh canvas in its place.
  document.addEventListener('dblclick', (event) => {
    if (event.target === canvas && canFullscreen) toggleFullscreen();
  });
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('webkitfullscreenchange', onFullscreenChange);

  function isTyping(target) {
    return target instanceof HTMLTextAreaElement || target instanceof HTMLInputElement ||
      target instanceof HTMLSelectElement || (target && target.isContentEditable);
  }

  document.addEventListener('keydown', (event) => {
    if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.metaKey &&
        !event.altKey && !event.isComposing && !event.repeat && !isTyping(event.target) &&
        canFullscreen) {
      event.preventDefault();
      toggleFullscreen();
    }
  });

  // Some browsers send a move when the page under a still pointer changes;
  // only a real change of place wakes the cursor.
  document.addEventListener('pointermove', (event) => {
    const same = lastPointer && lastPointer[0] === event.clientX && lastPointer[1] === event.clientY;
    lastPointer = [event.clientX, event.clientY];
    if (!same && event.timeStamp >= quietUntil) wake();
  });
  document.addEventListener('pointerdown', wake);
  wake();

  if (params.get('ui') === '0') root.classList.add('noui');

  // --- Your text ----------------------------------------------------------

  let shownText = null; // what the last Show, link or file put on the wall

  function showFromBox() {
    const text = textEl.value;
    if (droppedBytes && text === '') {
      showBytes(droppedBytes);
      return;
    }
    if (showText(text)) {
      shownText = text;
      followInAddress(text);
    }
  }

  function linkHash(text) {
    return HASH_KEY + encodeURIComponent(text);
  }

  // After Show the address holds the text's link, so a reload keeps it; a
  // text too long for any address (or not text at all: null) takes the old
  // link away instead. replaceState: no hashchange, no history entry a key.
  function followInAddress(text) {
    const base = location.href.split('#')[0];
    // Encoding never shortens a text: a long one is refused unencoded.
    const hash = text !== null && text.length <= MAX_LINK_CHARS ? linkHash(text) : null;
    if (hash !== null && base.length + hash.length <= MAX_LINK_CHARS) {
      if (location.hash !== hash) history.replaceState(history.state, '', hash);
    } else if (location.hash.startsWith(HASH_KEY)) {
      history.replaceState(history.state, '', base);
    }
  }

  async function copyLink() {
    const text = textEl.value;
    const base = location.href.split('#')[0];
    const hash = text.length <= MAX_LINK_CHARS ? linkHash(text) : null;
    if (hash === null || base.length + hash.length > MAX_LINK_CHARS) {
      setMessage(`This text is too long for a link: browsers open addresses of at most ${formatBytes(MAX_LINK_CHARS)} characters.`);
      return;
    }
    if (location.hash !== hash) location.hash = hash;
    const url = location.href;
    linkUrlEl.value = url;
    try {
      await navigator.clipboard.writeText(url);
      linkUrlEl.hidden = true;
      linkButton.textContent = 'Link copied';
      setTimeout(() => { linkButton.textContent = 'Copy link'; }, IDLE_MS);
    } catch (e) {
      // No clipboard here (an insecure address, or refused): the link is
      // left selected for the user to copy.
      linkUrlEl.hidden = false;
      linkUrlEl.focus();
      linkUrlEl.select();
    }
  }

  function showFromHash() {
    const hash = location.hash;
    if (!hash.startsWith(HASH_KEY)) return;
    const encoded = hash.slice(HASH_KEY.length);
    // Every byte takes at most three characters encoded: past this the
    // decoded text is too large whatever it holds.
    if (encoded.length > 3 * MAX_TEXT_BYTES) {
      setMessage(tooLargeMessage(Math.ceil(encoded.length / 3)));
      return;
    }
    let text;
    try {
      text = decodeURIComponent(encoded);
    } catch (e) {
      setMessage('The link’s text is damaged: it is not well-formed percent-encoded UTF-8.');
      return;
    }
    if (text === shownText) return;
    if (showText(text)) {
      shownText = text;
      textEl.value = text;
    }
  }

  showButton.addEventListener('click', showFromBox);
  linkButton.addEventListener('click', copyLink);
  window.addEventListener('hashchange', showFromHash);

  textEl.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      showFromBox();
    }
  });

  textEl.addEventListener('paste', (event) => {
    const data = event.clipboardData;
    if (!data) return;
    const pasted = data.getData('text/plain');
    const bytes = utf8Length(pasted);
    if (bytes > MAX_TEXT_BYTES) {
      event.preventDefault();
      setMessage(tooLargeMessage(bytes));
    }
  });

  // --- Dropped files ------------------------------------------------------

  // A file too big for the box stays out of it, but Show still shows it as
  // long as the box is left as the drop left it.
  const BOX_MAX_BYTES = 1024 * 1024;
  const PLACEHOLDER = textEl.placeholder;
  let droppedBytes = null;

  function draggingFiles(event) {
    return event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
  }

  document.addEventListener('dragover', (event) => {
    if (!draggingFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dragging');
  });

  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) document.body.classList.remove('dragging');
  });

  document.addEventListener('drop', async (event) => {
    document.body.classList.remove('dragging');
    if (!draggingFiles(event)) return;
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file) return;
    if (!/\.txt$/i.test(file.name) && !file.type.startsWith('text/')) {
      setMessage(`Only a .txt file can be shown on the wall; ${file.name} is not one.`);
      return;
    }
    if (file.size > MAX_TEXT_BYTES) {
      setMessage(tooLargeMessage(file.size));
      return;
    }
    let bytes;
    try {
      // The bytes as they are, not file.text(): that would turn bad UTF-8
      // into U+FFFD silently, where the wall says where the text is broken.
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      setMessage(`The page could not read ${file.name}.`);
      return;
    }
    let text = null;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      text = null;
    }
    if (text !== null && bytes.length <= BOX_MAX_BYTES) {
      textEl.value = text;
      textEl.placeholder = PLACEHOLDER;
      droppedBytes = null;
    } else {
      textEl.value = '';
      textEl.placeholder = `${file.name} (${formatBytes(bytes.length)} bytes)`;
      droppedBytes = bytes;
    }
    shownText = text;
    showBytes(bytes);
    followInAddress(text);
  });

  textEl.addEventListener('input', () => {
    droppedBytes = null;
    textEl.placeholder = PLACEHOLDER;
  });

  // --- Offline ------------------------------------------------------------

  function registerWorker() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // The wall starts in a task of its own, after the page's first layout:
  // no one task of the page's start-up grows long. The link's text follows
  // at once; the worker shows it as soon as the wall has started.
  setTimeout(() => {
    start();
    showFromHash();
  }, 0);
})();
