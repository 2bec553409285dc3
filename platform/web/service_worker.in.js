// Keeps the page's files so that it starts without a network, without slowing the first
// visit: nothing is taken until the panel has shown its first frame. Then the page asks
// for its own files and its program's (the groups 'panel' and the program's name), taken
// from the browser's HTTP cache, where the page's own download left them. Another page of
// the folder (the studio, group 'pages') and the files fetched on demand are kept as they
// pass. The build fills in the manifest: each file's SHA-256 and group, and a cache name
// made from them (precache.py). A file is kept only with the manifest's bytes, and a group
// all or nothing: a server caught half-way through a deploy is never kept as a build.
// A new build is a new cache, filled at the new worker's install with what the old cache
// held (unchanged files copied from it) and taken on the next visit; the old caches go
// then. A page whose program cannot start asks for a check: a kept file without its
// hash drops the cache, and the page loads again from the network.
'use strict';

const CACHE = '@CACHE@';
const FILES = @FILES@;
const NAMES = Object.keys(FILES);
const KEPT_AS_THEY_PASS = ['pages', 'on-demand'];

// The file's name in the page folder, or null for anything outside it.
function nameOf(url) {
  const { origin, pathname } = new URL(url);
  const scope = new URL(self.registration.scope).pathname;
  if (origin !== self.location.origin || !pathname.startsWith(scope)) return null;
  const name = pathname.slice(scope.length) || 'index.html';
  return Object.hasOwn(FILES, name) ? name : null;
}

async function hasItsHash(name, response) {
  if (!response || response.status !== 200) return false;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') === FILES[name].hash;
}

// The file `name` as this build made it, from `address`: as `cache` mode finds it, else
// asked of the server again; null when the server holds other bytes.
async function fetchOfThisBuild(address, name, cache) {
  const attempt = (mode) => fetch(address, { cache: mode }).catch(() => null);
  let response = await attempt(cache);
  if (await hasItsHash(name, response)) return response;
  if (cache === 'no-cache') return null;
  response = await attempt('no-cache');
  return (await hasItsHash(name, response)) ? response : null;
}

// Keeps `names` not kept yet, all or none (the cache is made only once they are all at
// hand); `older` is a cache of another build whose copies are taken where they have this
// build's bytes; `fetchedAs` the addresses the page fetched files under (index.html with
// its query), so that the browser's cache finds them.
async function keep(names, { older = null, cache: mode = 'force-cache', fetchedAs = {} } = {}) {
  const taken = await Promise.all(names.map(async (name) => {
    if (await caches.match(name, { cacheName: CACHE })) return null;
    const copy = older ? await older.match(name) : null;
    if (await hasItsHash(name, copy)) return [name, copy];
    const response = await fetchOfThisBuild(fetchedAs[name] || name, name, mode);
    if (!response) throw new Error(`${name} on the server is not this build's`);
    return [name, response];
  }));
  const cache = await caches.open(CACHE);
  await Promise.all(taken.filter(Boolean).map(([name, response]) => cache.put(name, response)));
}

const inGroups = (groups) => NAMES.filter((name) => groups.includes(FILES[name].group));

// On a first visit nothing; after a new build, what the last build's cache held: its
// groups whole, its files fetched on demand one by one. A file the server holds in
// other bytes fails the install, and the browser tries again on a later visit.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const older = (await caches.keys()).filter((name) => name.startsWith('lamp-panel-') && name !== CACHE);
    for (const name of older) {
      const cache = await caches.open(name);
      const held = (await cache.keys()).map((request) => nameOf(request.url)).filter(Boolean);
      const groups = [...new Set(held.map((file) => FILES[file].group))].filter((group) => group !== 'on-demand');
      const onDemand = held.filter((file) => FILES[file].group === 'on-demand');
      await keep([...inGroups(groups), ...onDemand], { older: cache, cache: 'no-cache' });
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('lamp-panel-') && name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache, whatever their query (the page takes its settings
// from the address); what is not kept yet from the network; anything else is not ours.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = nameOf(event.request.url);
  if (!name) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(name);
    if (kept) return kept;
    const response = await fetch(event.request);
    if (KEPT_AS_THEY_PASS.includes(FILES[name].group)) {
      const copy = response.clone();
      event.waitUntil(hasItsHash(name, copy).then((ok) => ok && cache.put(name, copy)).catch(() => {}));
    }
    return response;
  })());
});

// A kept file without its hash (a store damaged, or filled by an older worker): the
// cache is dropped, and true answered.
async function dropIfDamaged() {
  if (!(await caches.has(CACHE))) return false;
  const cache = await caches.open(CACHE);
  for (const request of await cache.keys()) {
    const name = nameOf(request.url);
    if (!name || !(await hasItsHash(name, await cache.match(request)))) {
      await caches.delete(CACHE);
      return true;
    }
  }
  return false;
}

// { type: 'keep', groups, address } after the panel's first frame -> { kept, reason };
// { type: 'check' } after a start that failed -> { dropped }. The answer goes to the port
// sent along.
self.addEventListener('message', (event) => {
  const { type, groups, address } = event.data || {};
  const [port] = event.ports;
  if (!port) return;
  if (type === 'keep' && Array.isArray(groups)) {
    const fetchedAs = typeof address === 'string' && nameOf(address) ? { [nameOf(address)]: address } : {};
    event.waitUntil(keep(inGroups(groups.filter((group) => !KEPT_AS_THEY_PASS.includes(group))), { fetchedAs })
      .then(() => port.postMessage({ kept: true }), (error) => port.postMessage({ kept: false, reason: error.message })));
  } else if (type === 'check') {
    event.waitUntil(dropIfDamaged().then((dropped) => port.postMessage({ dropped }), () => port.postMessage({ dropped: false })));
  }
});
