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
//   { started, thread, contextMs, frames, built, needed, width, height, wasmBytes,
//     glNameSlots, contextLosses, message, notes, longTasks }
// (thread: where the wall runs, 'worker' or 'page', null before it starts;
// contextMs: how long the browser took to make the wall's WebGL context;
// width and height: the wall's drawing buffer, device pixels; wasmBytes: the
// size of the wall's WebAssembly memory, which never shrinks; glNameSlots:
// the size of the tables its GL buffers take their names from;
// contextLosses: how often the browser took the context away), and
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

  // The visitor's language, not the sender's: a link carries none. Every
  // word the page shows comes from strings.js through t().
  const language = vastremeLanguage(navigator.languages || [navigator.language]);
  const t = vastremeWords(language);
  document.documentElement.lang = language;
  for (const el of document.querySelectorAll('[data-words]')) {
    // data-words="text:show title:showTitle": each attribute (or the
    // element's text) and its string's key.
    for (const pair of el.dataset.words.split(/\s+/)) {
      const [where, key] = pair.split(':');
      if (where === 'text') el.textContent = t(key);
      else el.setAttribute(where, t(key));
    }
  }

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
    contextMs: null,
    frames: 0,
    built: 0,
    needed: 0,
    width: 0,
    height: 0,
    wasmBytes: 0,
    glNameSlots: 0,
    contextLosses: 0,
    notes: '',
    longTasks: null,
  };

  const status = {};
  Object.defineProperties(status, {
    started: { get: () => state.started, enumerable: true },
    thread: { get: () => state.thread, enumerable: true },
    contextMs: { get: () => state.contextMs, enumerable: true },
    frames: { get: () => state.frames, enumerable: true },
    built: { get: () => state.built, enumerable: true },
    needed: { get: () => state.needed, enumerable: true },
    width: { get: () => state.width, enumerable: true },
    height: { get: () => state.height, enumerable: true },
    wasmBytes: { get: () => state.wasmBytes, enumerable: true },
    glNameSlots: { get: () => state.glNameSlots, enumerable: true },
    contextLosses: { get: () => state.contextLosses, enumerable: true },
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

  // Digits grouped by three with commas, as all three languages write
  // them: toLocaleString's first call loads the browser's locale data, a
  // long task of its own (half a second seen on a busy machine).
  function formatBytes(n) {
    return String(Math.round(Number(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  function tooLargeMessage(bytes) {
    return t('tooLarge', { bytes: formatBytes(bytes) });
  }

  // The wall's words (wall.js): {key, ...values}, or {record}, one of the
  // program's records (vastreme_message); the English detail of a fault
  // goes to the console too, as the Chinese sentences leave it out.
  function say(words) {
    if (!words) return '';
    if (words.record !== undefined) return sayRecord(words.record);
    if (words.what !== undefined) console.error(words.what);
    return t(words.key, words);
  }

  const RECORD_VALUES = {
    notUtf8: ['line', 'column'],
    tooManyCharacters: ['count'],
    startFailed: ['what'],
    internal: ['what'],
    leftOut: ['line', 'column', 'code', 'count'],
    notInFace: ['code', 'family'],
    moreNotInFace: ['count'],
  };
  const RECORD_KEYS = { startFailed: 'notStarted', internal: 'internalError' };
  const GROUPED = ['count'];

  function sayRecord(record) {
    const [kind, ...fields] = record.split('\t');
    const values = {};
    (RECORD_VALUES[kind] || []).forEach((name, i) => {
      values[name] = GROUPED.includes(name) ? formatBytes(fields[i]) : fields[i];
    });
    if (values.what !== undefined) console.error(values.what);
    if (kind === 'leftOut') {
      const after = Number(fields[3]) - 1;
      const run = after === 1 ? t('leftOutRunOne') : after > 1 ? t('leftOutRun', { count: after }) : '';
      return t('leftOut', values) + run;
    }
    if (!(RECORD_KEYS[kind] || kind in self.VASTREME_STRINGS)) {
      return t('internalError', { what: record });
    }
    return t(RECORD_KEYS[kind] || kind, values);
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

  // The last text sent before the wall started: where the worker finds no
  // WebGL and the wall moves to this thread, it is sent again, or a link's
  // text would be lost with the worker.
  let textBeforeStart = null;

  function post(message, transfer) {
    if (!wall || stopped) return;
    if (message.type === 'text' && !state.started) textBeforeStart = message.bytes.slice();
    wall.postMessage(message, transfer || []);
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
      setMessage(t('internalError', { what }));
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
        textBeforeStart = null;
        state.contextMs = m.contextMs;
        registerWorker();
        break;
      case 'failed':
        if (m.kind === 'no-webgl' && state.thread === 'worker') startOnPage();
        else if (m.kind === 'no-webgl') noWebGL();
        else fail(new PageError(say(m.message)));
        break;
      case 'shown':
        setMessage(m.failed ? say(m.message) : '');
        setNotes(m.notes ? m.notes.split('\n').filter((r) => r).map(sayRecord).join('\n') : '');
        break;
      case 'frame':
        state.frames = m.frames;
        state.built = m.built;
        state.needed = m.needed;
        state.width = m.width;
        state.height = m.height;
        state.wasmBytes = m.wasmBytes;
        state.glNameSlots = m.glNameSlots;
        state.contextLosses = m.losses;
        break;
    }
  }

  function noWebGL() {
    stopped = true;
    if (wall) wall.terminate();
    loadingEl.hidden = true;
    setMessage(t('noWebgl'));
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
      if (event.message) console.error(event.message);
      fail(new PageError(!event.message ? t('workerNotLoaded')
        : t(thread === 'worker' ? 'workerStopped' : 'wallStopped', { what: event.message })));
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
    sizeAhead();
    startWall(pageThreadWall(), 'page', canvas, []);
    if (textBeforeStart) {
      const bytes = textBeforeStart;
      post({ type: 'text', bytes }, [bytes.buffer]);
    }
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
    sizeAhead();
    const offscreen = canvas.transferControlToOffscreen();
    startWall(new Worker('worker.js'), 'worker', offscreen, [offscreen]);
  }

  // The canvas at the wall's size before its context is made: the drawing
  // buffer is then made once, within the context's own long step, not made
  // again (tens of milliseconds on a software renderer) at the first size.
  function sizeAhead() {
    if (!bufferSize) sizeFromLayout();
    canvas.width = bufferSize[0];
    canvas.height = bufferSize[1];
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
    fullscreenButton.textContent = t(full ? 'leaveFullscreen' : 'fullscreen');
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
    if (event.target === canvas && canFullscreen &&
        event.timeStamp - touchToggledAt > DOUBLE_TAP_MS) toggleFullscreen();
  });

  // A double tap: two taps on the wall close in time and place. Phones
  // often send no dblclick for taps on a canvas that takes no gestures; a
  // tap's pointerup lets the page ask for full screen, as a click does.
  const DOUBLE_TAP_MS = 300;
  const DOUBLE_TAP_PX = 40;
  let lastTap = null;
  let touchToggledAt = -Infinity; // a browser that sends dblclick too toggles once
  document.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'touch' || !event.isPrimary || event.target !== canvas) return;
    const tap = { time: event.timeStamp, x: event.clientX, y: event.clientY };
    if (lastTap && tap.time - lastTap.time <= DOUBLE_TAP_MS &&
        Math.hypot(tap.x - lastTap.x, tap.y - lastTap.y) <= DOUBLE_TAP_PX) {
      lastTap = null;
      if (canFullscreen) {
        touchToggledAt = tap.time;
        toggleFullscreen();
      }
    } else {
      lastTap = tap;
    }
  });

  // An on-screen keyboard over a page that the browser does not shrink for
  // it (Safari, which ignores interactive-widget): only the visual viewport
  // shrinks, and the controls rise with its bottom edge. Not while zoomed in.
  if (window.visualViewport) {
    const view = window.visualViewport;
    const followKeyboard = () => {
      const covered = view.scale > 1.01 ? 0
        : Math.max(0, Math.round(window.innerHeight - view.height - view.offsetTop));
      root.style.setProperty('--keyboard', `${covered}px`);
    };
    view.addEventListener('resize', followKeyboard);
    view.addEventListener('scroll', followKeyboard);
  }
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
      setMessage(t('linkTooLong', { chars: formatBytes(MAX_LINK_CHARS) }));
      return;
    }
    if (location.hash !== hash) location.hash = hash;
    const url = location.href;
    linkUrlEl.value = url;
    try {
      await navigator.clipboard.writeText(url);
      linkUrlEl.hidden = true;
      linkButton.textContent = t('linkCopied');
      setTimeout(() => { linkButton.textContent = t('copyLink'); }, IDLE_MS);
    } catch (e) {
      // No clipboard here (an insecure address, or refused): the link is
      // left selected for the user to copy.
      linkUrlEl.hidden = false;
      linkUrlEl.focus();
      linkUrlEl.select();
    }
  }

  // A link's text decoded a slice per task: decodeURIComponent of a 2 MB
  // link in one go holds this thread for most of a second. Each slice ends
  // where a character ends: never inside an escape, nor before an escape of
  // a UTF-8 continuation byte, nor between two surrogates.
  const LINK_SLICE = 64 * 1024; // characters of the link per task
  let linkJob = 0; // the newest link's decoding; an older one gives up

  function sliceEnd(encoded, from) {
    const end = Math.min(encoded.length, from + LINK_SLICE);
    let j = end;
    // A character takes at most four escapes: further back, the bytes are
    // no UTF-8 anyway, and any end will do.
    while (j < encoded.length && j > end - 12 && j > from + 1) {
      const c = encoded.charCodeAt(j);
      if (encoded.charCodeAt(j - 1) === 37 || encoded.charCodeAt(j - 2) === 37) j--; // inside %XX
      else if (c === 37 && /[89ab]/i.test(encoded[j + 1])) j--; // a continuation byte
      else if (c >= 0xdc00 && c < 0xe000) j--; // a pair's second half
      else return j;
    }
    return end;
  }

  // The text, null when the link is not well-formed percent-encoded UTF-8,
  // undefined when a newer link came first.
  async function linkText(encoded) {
    const job = ++linkJob;
    const parts = [];
    for (let from = 0; from < encoded.length;) {
      if (from > 0) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (job !== linkJob) return undefined;
      }
      const to = sliceEnd(encoded, from);
      try {
        parts.push(decodeURIComponent(encoded.slice(from, to)));
      } catch (e) {
        return null;
      }
      from = to;
    }
    return parts.join('');
  }

  async function showFromHash() {
    const hash = location.hash;
    if (!hash.startsWith(HASH_KEY)) {
      linkJob++;
      return;
    }
    const encoded = hash.slice(HASH_KEY.length);
    // Every byte takes at most three characters encoded: past this the
    // decoded text is too large whatever it holds.
    if (encoded.length > 3 * MAX_TEXT_BYTES) {
      setMessage(tooLargeMessage(Math.ceil(encoded.length / 3)));
      return;
    }
    const text = await linkText(encoded);
    if (text === undefined) return;
    if (text === null) {
      setMessage(t('linkDamaged'));
      return;
    }
    if (text === shownText) return;
    const bytes = new TextEncoder().encode(text);
    if (bytes.length > MAX_TEXT_BYTES) {
      setMessage(tooLargeMessage(bytes.length));
      return;
    }
    shownText = text;
    // A long text stays out of the box, as a big dropped file does: laying
    // the box out would hold this thread (a quarter of a second for 200,000
    // characters). Show shows it again while the box is left empty.
    if (bytes.length <= BOX_MAX_BYTES) {
      textEl.value = text;
      textEl.placeholder = PLACEHOLDER;
      droppedBytes = null;
    } else {
      textEl.value = '';
      textEl.placeholder = t('linkPlaceholder', { bytes: formatBytes(bytes.length) });
      droppedBytes = bytes;
    }
    showBytes(bytes);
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
  // long as the box is left as the drop left it. The box's layout grows with
  // its text: 32 KiB (about 10,000 Chinese characters) lays out in a few
  // milliseconds, 200,000 characters in a quarter of a second.
  const BOX_MAX_BYTES = 32 * 1024;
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
      setMessage(t('onlyTxt', { name: file.name }));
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
      setMessage(t('couldNotRead', { name: file.name }));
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
      textEl.placeholder = t('droppedPlaceholder', { name: file.name, bytes: formatBytes(bytes.length) });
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
