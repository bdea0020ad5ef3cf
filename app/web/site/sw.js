// The page's service worker: keeps every file of the site in a cache at
// install, so that after one visit the wall opens with no network at all.
'use strict';

// The build writes a hash of the site's other files here
// (app/web/stamp_cache.cmake): a new build with any file changed makes a new
// install fetch them all again, and activate drops the old copies.
const VERSION = 'built';
const PREFIX = 'vastreme-';
// One cache per scope, so that two copies of the site on one origin keep
// their own files and do not delete each other's.
const CACHE = PREFIX + VERSION + ' ' + self.registration.scope;

const FILES = [
  './',
  'index.html',
  'page.js',
  'strings.js',
  'page.css',
  'worker.js',
  'wall.js',
  'vastreme.js',
  'vastreme.wasm',
  'UnicodeGB.txt',
  'face.ttf',
  'FACE-LICENSE.txt',
  'LICENSE.txt',
  'LIBTESS-LICENSE.txt',
  'manifest.webmanifest',
  'icon-128.png',
  'icon-256.png',
  'icon.svg',
];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // 'no-cache' revalidates with the server: an unchanged file costs a
    // short answer, and a changed one never comes stale from the HTTP cache
    // beside new files it does not match (the glue and its .wasm).
    await cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const scope = ' ' + self.registration.scope;
    const names = await caches.keys();
    await Promise.all(names
      .filter((n) => n.startsWith(PREFIX) && n.endsWith(scope) && n !== CACHE)
      .map((n) => caches.delete(n)));
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    // The page's own address carries test switches in its query
    // (?ui=0, ?freeze=…): any of them is the one cached page.
    const hit = await caches.match(request, {
      cacheName: CACHE,
      ignoreSearch: request.mode === 'navigate',
    });
    return hit || fetch(request);
  })());
});
