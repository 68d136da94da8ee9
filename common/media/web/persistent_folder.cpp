// IDBFS mounted at a fixed mount point, with the game's own folder a link to it; a
// page that closes leaves its files in localStorage for the next one.
#include "media/web/persistent_folder.hpp"

#include <emscripten.h>

#include <utility>

namespace media {

namespace {

std::function<void()> pending_ready;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void kel_persistent_folder_ready() {
    auto ready = std::move(pending_ready);
    pending_ready = nullptr;
    if (ready) ready();
}

// clang-format off
EM_JS(void, kel_open_persistent_folder, (const char* folder_ptr), {
    var folder = UTF8ToString(folder_ptr);
    // IndexedDB names its database after the mount point; a fixed one keeps the rows
    // of earlier builds, wherever those were built.
    var mount = '/kelmiro-saved/session_logs';
    var done = function() { Module['_kel_persistent_folder_ready'](); };
    Module.kelSaved = { mount: mount, pendingPrefix: 'kelmiro-unsaved:' + mount, busy: false, again: false };
    try {
        FS.mkdirTree(mount);
        FS.mount(IDBFS, {}, mount);
        var parent = folder.substring(0, folder.lastIndexOf('/'));
        if (parent) FS.mkdirTree(parent);
        FS.symlink(mount, folder);
    } catch (e) {
        console.warn('kelmiro: session files cannot be kept in this browser: ' + e);
        done();
        return;
    }
    FS.syncfs(true, function(err) {
        if (err) console.warn('kelmiro: saved session files could not be read back: ' + err);
        // Files that a closing page left in localStorage are newer than the saved ones.
        var restored = [];
        try {
            var prefix = Module.kelSaved.pendingPrefix;
            for (var i = 0; i < localStorage.length; ++i) {
                var key = localStorage.key(i);
                if (key.indexOf(prefix) !== 0) continue;
                var text = localStorage.getItem(key);
                var bytes = new Uint8Array(text.length);
                for (var j = 0; j < text.length; ++j) bytes[j] = text.charCodeAt(j);
                var path = mount + key.substring(prefix.length);
                FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
                FS.writeFile(path, bytes);
                restored.push(key);
            }
        } catch (e) {
            console.warn('kelmiro: session files of the last page could not be put back: ' + e);
        }
        if (!restored.length) { done(); return; }
        FS.syncfs(false, function(err) {
            if (err) console.warn('kelmiro: session files could not be saved: ' + err);
            else restored.forEach(function(key) { localStorage.removeItem(key); });
            done();
        });
    });
});

EM_JS(void, kel_save_persistent_folder, (), {
    var s = Module.kelSaved;
    if (!s) return;
    if (s.busy) { s.again = true; return; }
    var run = function() {
        s.busy = true;
        s.again = false;
        FS.syncfs(false, function(err) {
            s.busy = false;
            if (err) console.warn('kelmiro: session files could not be saved: ' + err);
            if (s.again) run();
        });
    };
    run();
});

// A closing page aborts IndexedDB's transactions, so the files go to localStorage,
// which writes at once; the next page puts them back and saves them properly.
EM_JS(void, kel_save_persistent_folder_now, (), {
    var s = Module.kelSaved;
    if (!s) return;
    try {
        var save = function(dir) {
            FS.readdir(dir).forEach(function(name) {
                if (name === '.' || name === '..') return;
                var path = PATH.join2(dir, name);
                if (FS.isDir(FS.stat(path).mode)) { save(path); return; }
                var bytes = FS.readFile(path);
                var text = '';
                for (var i = 0; i < bytes.length; i += 8192)
                    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
                localStorage.setItem(s.pendingPrefix + path.substring(s.mount.length), text);
            });
        };
        save(s.mount);
    } catch (e) {
        console.warn('kelmiro: session files could not be saved: ' + e);
    }
});
// clang-format on

void open_persistent_folder(const std::string& folder, std::function<void()> ready) {
    pending_ready = std::move(ready);
    kel_open_persistent_folder(folder.c_str());
}

void save_persistent_folder() { kel_save_persistent_folder(); }

void save_persistent_folder_now() { kel_save_persistent_folder_now(); }

}  // namespace media
