// Keeps the browser game's files so that it starts and plays without a network.
// Every request goes to the network first, so a new version is taken on the next visit
// that has one; the kept copy answers only when the network does not. The list below
// holds the parts the page loads only when first wanted (the players, the settings, the
// report) as well, so that each works the first time without a network; other files
// (the PNG icons an install fetches) are kept the first time they load.
//
// Each version keeps its files in a cache of its own, named from that list: the build
// names files by their content, so a new version has a new list. This worker takes over
// open pages at once, and a page of an older version still loads its later parts by
// their old names, so an older cache stays while such a page may be open. The worker
// knows its own pages by the navigations it answered; any other open page (loaded before
// it took over, or not through it) may be older. When every open page is one of its own,
// at a navigation or a request of such a page, the older caches are deleted. A stopped
// worker forgets its pages (the browser stops idle ones), which only puts that off until
// the next visit.
'use strict';

// Written by the build from the page's one list of files (kelmiro/web/CMakeLists.txt).
var FILES = [@KELMIRO_CACHE_FILES@];
var CACHE = 'kelmiro-' + versionOf(FILES);
var OWN_FILES = FILES.map(function (f) { return new URL(f, self.location).href; });
// Ids of the pages this worker's navigations made.
var ownPages = new Set();

// FNV-1a of the list, in eight hex digits.
function versionOf(list) {
  var text = list.join('\n');
  var h = 0x811c9dc5;
  for (var i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return ('0000000' + h.toString(16)).slice(-8);
}

// This version's copy first: an older cache may hold the same address (the page itself).
function kept(request) {
  return caches.open(CACHE).then(function (cache) { return cache.match(request, { ignoreSearch: true }); })
    .then(function (found) { return found || caches.match(request, { ignoreSearch: true }); });
}

function keep(request, response, ownPage) {
  return caches.open(CACHE).then(function (cache) {
    if (ownPage || OWN_FILES.indexOf(request.url) >= 0) return cache.put(request, response);
    return Promise.all([cache.match(request), caches.match(request)]).then(function (found) {
      // Kept by an older version alone: an older page's file, not this version's.
      if (found[1] && !found[0]) return;
      return cache.put(request, response);
    });
  });
}

// Older versions' caches (this worker's family only), once no open page may need them.
function pruneWhenAlone() {
  return self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then(function (pages) {
    if (pages.some(function (p) { return !ownPages.has(p.id); })) return;
    return caches.keys().then(function (names) {
      return Promise.all(names.filter(function (n) { return n !== CACHE && /^kelmiro(-|$)/.test(n); })
        .map(function (n) { return caches.delete(n); }));
    });
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim().then(pruneWhenAlone));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  var navigation = request.mode === 'navigate';
  if (navigation && event.resultingClientId) ownPages.add(event.resultingClientId);
  var ownPage = navigation || ownPages.has(event.clientId);
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      event.waitUntil(keep(request, copy, ownPage));
    }
    return response;
  }, function (error) {
    return kept(request).then(function (found) {
      if (found) return found;
      if (navigation) return kept('./');
      throw error;
    });
  }));
  if (ownPage) event.waitUntil(pruneWhenAlone());
});
