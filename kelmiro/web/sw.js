// Keeps the browser game's files so that it starts and plays without a network.
// Every request goes to the network first, so a new version is taken on the next visit
// that has one; the kept copy answers only when the network does not. The list below
// holds the parts the page loads only when first wanted (the players, the settings, the
// report) as well, so that each works the first time without a network; other files
// (the PNG icons an install fetches) are kept the first time they load.
'use strict';

var CACHE = 'kelmiro';
// Written by the build from the page's one list of files (kelmiro/web/CMakeLists.txt).
var FILES = [@KELMIRO_CACHE_FILES@];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.put(request, copy); }));
    }
    return response;
  }, function (error) {
    return caches.match(request, { ignoreSearch: true }).then(function (kept) {
      if (kept) return kept;
      if (request.mode === 'navigate') return caches.match('./');
      throw error;
    });
  }));
});
