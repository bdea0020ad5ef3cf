// The wall's own thread: the wall (wall.js) on the canvas the page hands
// over, an OffscreenCanvas. Creating a context, building glyphs and
// converting a text all take time the page's own thread must not lose: its
// input, its controls and its frames stay smooth while the wall is made
// here. A dedicated worker needs no cross-origin isolation, so any static
// host serves it. The messages are wall.js's.
'use strict';

importScripts('wall.js');

const receive = self.vastremeWall(
  (message) => self.postMessage(message),
  async (name) => importScripts(name));

self.onmessage = (event) => receive(event.data);
