// A folder in memory whose every change is committed to IndexedDB as it is made: a row
// appended goes as a record of its own, a file replaced, cut, renamed or removed goes
// whole. One tab commits at a time (navigator.locks) and tells the others
// (BroadcastChannel), which apply the change to their copy at once. A page that closes
// leaves what is not committed yet in localStorage for the next one. A browser that
// refuses to store (a full quota, storage blocked, a private window that throws) is told
// to the program once; the folder in memory keeps every change all the same, and a
// refused change waits, in order, in localStorage too, until a later commit takes it.
#include "media/web/persistent_folder.hpp"

#include <emscripten.h>

#include <utility>

namespace media {

namespace {

std::function<void()> pending_ready;
std::function<void()> on_refused;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void kel_persistent_folder_ready() {
    auto ready = std::move(pending_ready);
    pending_ready = nullptr;
    if (ready) ready();
}

extern "C" EMSCRIPTEN_KEEPALIVE void kel_persistent_folder_refused() {
    if (on_refused) on_refused();
}

// clang-format off
EM_JS(void, kel_open_persistent_folder, (const char* folder_ptr), {
    var folder = UTF8ToString(folder_ptr);
    // The database is named after this folder, as in earlier builds, whose files it keeps.
    var mount = '/kelmiro-saved/session_logs';
    var done = function() { Module['_kel_persistent_folder_ready'](); };
    // Told once: what follows a refusal is refused too, and the program says so once.
    var refused = function(why) {
        console.warn('kelmiro: ' + why);
        if (s.refused) return;
        s.refused = true;
        Module['_kel_persistent_folder_refused']();
    };
    var s = Module.kelSaved = {
        mount: mount, pendingPrefix: 'kelmiro-unsaved:' + mount, lockName: 'kelmiro-saved:' + mount,
        tab: Date.now().toString(36) + Math.random().toString(36).slice(2, 8), seq: 0,
        queue: [], changed: {}, busy: false, quiet: false, refused: false, lost: false, held: false,
        versions: {}, restored: {}, db: null, channel: null
    };
    var under = function(path) { return path === mount || path.indexOf(mount + '/') === 0; };
    var realPath = function(path) {
        try { return FS.getPath(FS.lookupPath(path).node); } catch (e) { return null; }
    };
    var unbinary = function(text) {
        var bytes = new Uint8Array(text.length);
        for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        return bytes;
    };
    // The stored name of one of the program's paths, which may not exist yet.
    var storedPath = function(path) {
        if (path === folder || path.indexOf(folder + '/') === 0) return mount + path.substring(folder.length);
        return realPath(path) || path;
    };
    var exists = function(path) {
        try { FS.lookupPath(path); return true; } catch (e) { return false; }
    };
    // What a closing page, or a refused change, leaves for a later page: a row or two.
    var keepPending = function(op) {
        if (op.kind === 'compact') return;
        var kept = { id: op.id, kind: op.kind, path: op.path, mode: op.mode };
        if (op.bytes) {
            var text = "";
            for (var i = 0; i < op.bytes.length; i += 8192)
                text += String.fromCharCode.apply(null, op.bytes.subarray(i, i + 8192));
            kept.bytes = text;
        }
        localStorage.setItem(s.pendingPrefix + op.id, JSON.stringify(kept));
    };
    // In order, and none after one that does not fit: the next page finds no gap.
    s.keepPending = function() {
        try {
            s.queue.forEach(keepPending);
        } catch (e) {
            console.warn('kelmiro: a change to the session files could not be kept for later: ' + e);
        }
    };

    // ---- Applying a change to the folder in memory: loading, and another tab's change ----
    var apply = function(op) {
        // A file sent whole by another tab may come after this tab read a newer copy.
        if (op.time) {
            if (s.versions[op.path] > op.time) return;
            s.versions[op.path] = op.time;
        }
        s.quiet = true;
        try {
            var parent = op.path.substring(0, op.path.lastIndexOf('/'));
            if (op.kind === 'dir') { FS.mkdirTree(op.path); return; }
            if (op.kind === 'gone') {
                try { if (!FS.isDir(FS.stat(op.path).mode)) FS.unlink(op.path); } catch (e) {}
                return;
            }
            FS.mkdirTree(parent);
            if (op.kind === 'append') {
                var stream = FS.open(op.path, 'a');
                try { FS.write(stream, op.bytes, 0, op.bytes.length); } finally { FS.close(stream); }
            } else if (op.kind === 'whole') {
                FS.writeFile(op.path, op.bytes);
            }
        } finally {
            s.quiet = false;
        }
    };

    // ---- Committing: one change a transaction, one tab at a time ----
    var removeAppends = function(appends, path, keys) {
        if (keys) { keys.forEach(function(key) { appends.delete(key); }); return; }
        appends.index('path').openCursor(IDBKeyRange.only(path)).onsuccess = function(e) {
            var cursor = e.target.result;
            if (cursor) { cursor.delete(); cursor.continue(); }
        };
    };
    var commit = function(op) {
        return new Promise(function(resolve) {
            var tx;
            try {
                tx = s.db.transaction(['FILE_DATA', 'APPENDS'], 'readwrite');
            } catch (e) { resolve(e); return; }
            var files = tx.objectStore('FILE_DATA');
            var appends = tx.objectStore('APPENDS');
            // Commits follow one another under the lock, so a later one never has an older time.
            var time = Math.max(Date.now(), (s.lastTime || 0) + 1);
            if (op.kind === 'append') {
                // The same change handed over twice (a closing page's copy, or a refused
                // one that another page stored meanwhile) is stored, and told, once.
                var added = appends.add({ id: op.id, path: op.path, bytes: op.bytes });
                added.onerror = function(e) {
                    if (added.error && added.error.name === 'ConstraintError') {
                        op.stored = true;
                        e.preventDefault();
                        e.stopPropagation();
                    }
                };
            } else if (op.kind === 'whole' || op.kind === 'compact') {
                files.put({ timestamp: new Date(time), mode: op.mode, contents: op.bytes }, op.path);
                removeAppends(appends, op.path, op.keys);
            } else if (op.kind === 'dir') {
                files.put({ timestamp: new Date(time), mode: op.mode }, op.path);
            } else if (op.kind === 'gone') {
                files.delete(op.path);
                removeAppends(appends, op.path);
            }
            tx.oncomplete = function() {
                if (op.kind !== 'append') {
                    op.time = s.versions[op.path] = time;
                    s.lastTime = time;
                }
                resolve(null);
            };
            tx.onabort = function() { resolve(tx.error || new Error('aborted')); };
        });
    };
    // Commits the queue in order; only under the lock. A refused change stays first in
    // the queue, and what follows it waits behind it, so that the stored files never get
    // a later row without an earlier one: the next change tries them again.
    var drain = function() {
        if (!s.queue.length) { s.held = false; return Promise.resolve(); }
        var op = s.queue[0];
        return commit(op).then(function(err) {
            if (err && op.kind !== 'compact') {
                s.held = true;
                s.keepPending();
                refused('a change to the session files could not be saved: ' + err);
                return;
            }
            s.queue.shift();
            // A whole copy of a file already stored in parts loses nothing when refused.
            if (err) console.warn('kelmiro: a session file could not be stored whole: ' + err);
            else {
                try { localStorage.removeItem(s.pendingPrefix + op.id); } catch (e) {}
                if (s.channel && op.kind !== 'compact' && !op.stored) s.channel.postMessage(op);
            }
            return drain();
        });
    };
    var underLock = function(run) {
        return navigator.locks ? navigator.locks.request(s.lockName, run) : Promise.resolve().then(run);
    };
    var pump = function() {
        if (s.running) return;
        if (!s.queue.length || s.held || !s.db) { s.busy = !!s.queue.length && !s.held && !s.lost; return; }
        s.running = true;
        var over = function() { s.running = false; pump(); };
        underLock(drain).then(over, over);
    };
    var enqueue = function(op) {
        if (s.lost) return;
        op.id = s.tab + ':' + String(++s.seq).padStart(9, '0');
        s.queue.push(op);
        // A new change is the moment to try a refused one again: the quota may be back.
        s.held = false;
        s.busy = true;
        pump();
    };
    // Files replaced, cut, renamed or removed go whole, once the program's turn is over.
    s.flushChanged = function() {
        var paths = Object.keys(s.changed);
        s.changed = {};
        paths.sort().forEach(function(path) {
            var stat = null;
            try { stat = FS.stat(path); } catch (e) {}
            if (!stat) enqueue({ kind: 'gone', path: path });
            else if (FS.isDir(stat.mode)) enqueue({ kind: 'dir', path: path, mode: stat.mode });
            else enqueue({ kind: 'whole', path: path, mode: stat.mode, bytes: FS.readFile(path) });
        });
    };
    var markChanged = function(path) {
        if (!path || !under(path) || path === mount || s.quiet || s.lost) return;
        var first = !Object.keys(s.changed).length;
        s.changed[path] = true;
        s.busy = true;
        if (first) Promise.resolve().then(s.flushChanged);
    };

    // ---- A change made on the freshest copy: what every tab has stored ----
    // Each of `paths` (the program's), and whatever stored under one of them this copy
    // lacks, read again from the store; a file with a change of this tab's not yet
    // committed keeps this tab's copy.
    var refresh = function(paths) {
        return new Promise(function(resolve) {
            var tx;
            try { tx = s.db.transaction(['FILE_DATA', 'APPENDS'], 'readonly'); } catch (e) { resolve(); return; }
            var files = tx.objectStore('FILE_DATA');
            var appendsOf = tx.objectStore('APPENDS').index('path');
            var got = [];
            var read = function(path) {
                files.get(path).onsuccess = function(e) {
                    if (!e.target.result) return;
                    var found = { path: path, entry: e.target.result, appends: [] };
                    got.push(found);
                    if (!exists(path)) appendsOf.getAll(IDBKeyRange.only(path)).onsuccess = function(e) { found.appends = e.target.result; };
                };
            };
            paths.map(storedPath).forEach(function(path) {
                if (!under(path)) return;
                read(path);
                files.getAllKeys(IDBKeyRange.bound(path + '/', path + '/' + String.fromCharCode(0xffff))).onsuccess = function(e) {
                    e.target.result.forEach(function(key) { if (!exists(key)) read(key); });
                };
            });
            tx.oncomplete = function() {
                var mine = {};
                s.queue.forEach(function(op) { mine[op.path] = true; });
                got.sort(function(a, b) { return a.path < b.path ? -1 : 1; });
                got.forEach(function(found) {
                    if (mine[found.path] || found.path === mount) return;
                    try {
                        if (FS.isDir(found.entry.mode)) apply({ kind: 'dir', path: found.path });
                        else apply({ kind: 'whole', path: found.path, bytes: found.entry.contents, time: +found.entry.timestamp });
                        found.appends.forEach(function(row) { apply({ kind: 'append', path: found.path, bytes: row.bytes }); });
                    } catch (e) {
                        console.warn('kelmiro: a stored file could not be read again: ' + e);
                    }
                });
                resolve();
            };
            // Nothing fresher to be had: the change is made on this tab's copy.
            tx.onabort = function() { resolve(); };
        });
    };
    // Runs `change` (the program's, which changes files of the folder at once) under the
    // lock, on `paths` read afresh, and commits what it changed before letting the lock
    // go: two tabs changing one file at the same moment both keep their change.
    s.changeFreshly = function(paths, change) {
        var made = function() {
            var answer = change();
            s.flushChanged();
            return answer;
        };
        if (!s.db || s.lost) return Promise.resolve().then(made);
        return underLock(function() {
            return drain().then(function() { return refresh(paths); }).then(function() {
                var answer = made();
                return drain().then(function() { return answer; });
            });
        });
    };

    // ---- Following the program's file calls under the folder ----
    var install = function() {
        var write = FS.write;
        FS.write = function(stream, buffer, offset, length, position, canOwn) {
            var n = write.apply(null, arguments);
            if (s.quiet || n <= 0) return n;
            var path = FS.getPath(stream.node);
            if (!under(path)) return n;
            // A row appended goes as it is, unless its file is sent whole anyway.
            if ((stream.flags & 1024) && !s.changed[path]) enqueue({ kind: 'append', path: path, bytes: buffer.slice(offset, offset + n) });
            else markChanged(path);
            return n;
        };
        var truncate = FS.truncate;
        FS.truncate = function(path, len) {
            truncate.apply(null, arguments);
            markChanged(typeof path === 'string' ? realPath(path) : FS.getPath(path));
        };
        var rename = FS.rename;
        FS.rename = function(from, to) {
            var old = realPath(from);
            rename.apply(null, arguments);
            markChanged(old);
            markChanged(realPath(to));
        };
        var unlink = FS.unlink;
        FS.unlink = function(path) {
            var old = realPath(path);
            unlink.apply(null, arguments);
            markChanged(old);
        };
        var mkdir = FS.mkdir;
        FS.mkdir = function(path, mode) {
            var made = mkdir.apply(null, arguments);
            markChanged(realPath(path));
            return made;
        };
    };

    // ---- Opening: what a closing page left, then what is stored ----
    var restoreLeftOver = function() {
        var ops = [];
        try {
            for (var i = 0; i < localStorage.length; ++i) {
                var key = localStorage.key(i);
                if (key.indexOf(s.pendingPrefix) !== 0) continue;
                var op = JSON.parse(localStorage.getItem(key));
                if (op.bytes !== undefined) op.bytes = unbinary(op.bytes);
                op.key = key;
                ops.push(op);
            }
        } catch (e) {
            console.warn('kelmiro: session files of the last page could not be put back: ' + e);
        }
        ops.sort(function(a, b) { return a.key < b.key ? -1 : 1; });
        // In order, and none after one refused: what is left is put back after loading.
        var left = [];
        var run = function() {
            return ops.reduce(function(chain, op) {
                return chain.then(function() {
                    s.restored[op.id] = true;
                    if (left.length) { left.push(op); return; }
                    return commit(op).then(function(err) {
                        if (!err) { localStorage.removeItem(op.key); return; }
                        left.push(op);
                        refused('session files of the last page could not be stored: ' + err);
                    });
                });
            }, Promise.resolve());
        };
        return underLock(run).then(function() { return left; });
    };
    // The changes of a last page that the store refused: in the folder, first in the queue.
    var putBack = function(left) {
        left.forEach(function(op) {
            try { apply(op); } catch (e) { console.warn('kelmiro: a change of the last page could not be put back: ' + e); }
        });
        if (left.length) {
            s.queue = left.map(function(op) { delete op.key; return op; }).concat(s.queue);
            s.held = true;
        }
    };
    var load = function() {
        return new Promise(function(resolve, reject) {
            var tx = s.db.transaction(['FILE_DATA', 'APPENDS'], 'readonly');
            var got = {};
            var files = tx.objectStore('FILE_DATA');
            files.getAllKeys().onsuccess = function(e) { got.fileKeys = e.target.result; };
            files.getAll().onsuccess = function(e) { got.files = e.target.result; };
            var appends = tx.objectStore('APPENDS');
            appends.getAllKeys().onsuccess = function(e) { got.appendKeys = e.target.result; };
            appends.getAll().onsuccess = function(e) { got.appends = e.target.result; };
            tx.oncomplete = function() { resolve(got); };
            tx.onabort = function() { reject(tx.error); };
        }).then(function(got) {
            var order = got.fileKeys.map(function(path, i) { return i; });
            order.sort(function(a, b) { return got.fileKeys[a] < got.fileKeys[b] ? -1 : 1; });
            order.forEach(function(i) {
                var path = got.fileKeys[i];
                var entry = got.files[i];
                if (!under(path) || path === mount) return;
                try {
                    if (FS.isDir(entry.mode)) apply({ kind: 'dir', path: path });
                    else apply({ kind: 'whole', path: path, bytes: entry.contents, time: +entry.timestamp });
                } catch (e) {
                    console.warn('kelmiro: a saved session file could not be read back: ' + e);
                }
            });
            var keysOf = {};
            got.appends.forEach(function(row, i) {
                try { apply({ kind: 'append', path: row.path, bytes: row.bytes }); } catch (e) { return; }
                (keysOf[row.path] = keysOf[row.path] || []).push(got.appendKeys[i]);
            });
            // A file of many rows is stored whole again once, so that the next opening
            // reads one record for it rather than thousands.
            Object.keys(keysOf).forEach(function(path) {
                if (keysOf[path].length < 64) return;
                enqueue({ kind: 'compact', path: path, mode: FS.stat(path).mode, bytes: FS.readFile(path), keys: keysOf[path] });
            });
        });
    };
    var openDatabase = function() {
        return new Promise(function(resolve, reject) {
            var request = indexedDB.open(mount, 22);
            request.onupgradeneeded = function() {
                var db = request.result;
                if (!db.objectStoreNames.contains('FILE_DATA'))
                    db.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
                if (!db.objectStoreNames.contains('APPENDS')) {
                    var appends = db.createObjectStore('APPENDS', { autoIncrement: true });
                    appends.createIndex('id', 'id', { unique: true });
                    appends.createIndex('path', 'path', { unique: false });
                }
            };
            request.onsuccess = function() { resolve(request.result); };
            request.onerror = function() { reject(request.error); };
            request.onblocked = function() { reject(new Error('blocked by an older page')); };
        });
    };

    try {
        FS.mkdirTree(mount);
        var parent = folder.substring(0, folder.lastIndexOf('/'));
        if (parent) FS.mkdirTree(parent);
        FS.symlink(mount, folder);
    } catch (e) {
        refused('session files cannot be kept in this browser: ' + e);
        done();
        return;
    }
    var opened;
    try { opened = openDatabase(); } catch (e) { opened = Promise.reject(e); }
    opened.then(function(db) {
        s.db = db;
        // Another page of a newer build takes over the database: this one lets go.
        db.onversionchange = function() { db.close(); s.db = null; };
        return restoreLeftOver().then(function(left) { return load().then(function() { putBack(left); }); });
    }).catch(function(e) {
        // Nothing of this page reaches the store, nor the next page: its copy may lack
        // what is stored, and a file of it sent whole would replace the stored one.
        s.db = null;
        s.lost = true;
        s.queue = [];
        refused('saved session files could not be read back: ' + e);
    }).then(function() {
        if (typeof BroadcastChannel === 'function') {
            s.channel = new BroadcastChannel(s.lockName);
            s.channel.onmessage = function(e) {
                // A row this copy has already: one of its own that waited, refused, in
                // localStorage and that another page stored, or one put back from there.
                var op = e.data;
                if (op.kind === 'append' && (op.id.indexOf(s.tab + ':') === 0 || s.restored[op.id])) return;
                try { apply(op); } catch (err) { console.warn('kelmiro: a change made by another page could not be followed: ' + err); }
            };
        }
        install();
        pump();
        done();
    });
});

// A closing page gets no further turns for a transaction: what is not committed yet goes
// to localStorage, which writes at once, and the next page commits it, once.
EM_JS(void, kel_save_persistent_folder_now, (), {
    var s = Module.kelSaved;
    if (!s || !s.flushChanged) return;
    try {
        s.flushChanged();
        s.keepPending();
    } catch (e) {
        console.warn('kelmiro: session files could not be saved: ' + e);
    }
});
// clang-format on

void open_persistent_folder(const std::string& folder, std::function<void()> ready, std::function<void()> refused) {
    pending_ready = std::move(ready);
    on_refused = std::move(refused);
    kel_open_persistent_folder(folder.c_str());
}

void save_persistent_folder_now() { kel_save_persistent_folder_now(); }

}  // namespace media
