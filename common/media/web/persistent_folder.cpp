// IDBFS mounted at a fixed mount point, with the game's own folder a link to it.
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
    Module.kelSaved = { mount: mount, busy: false, again: false };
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
        done();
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
// clang-format on

void open_persistent_folder(const std::string& folder, std::function<void()> ready) {
    pending_ready = std::move(ready);
    kel_open_persistent_folder(folder.c_str());
}

void save_persistent_folder() { kel_save_persistent_folder(); }

}  // namespace media
