// A folder of the program's file system that outlives the page: each change to it is
// committed to the browser's IndexedDB as it is made (a row appended as that row alone),
// one tab or window at a time, and the others follow it; the page loading again finds it.
// Browser build only.
#pragma once

#include <functional>
#include <string>

namespace media {

// Makes `folder` persistent and calls `ready` once its saved files are back in place
// (also when the browser refuses storage: the folder then lasts as long as the page).
// The saved copy lives under a fixed name, so rebuilding the program elsewhere finds it.
// `refused` is called once, the first time the browser refuses to store a change (or
// the folder at all); the change stays in the folder in memory, and what is stored
// stays as it was. A refused change, and every change after it, wait in order (in
// localStorage too) and are stored with the next change the browser takes, or by the
// next page, each once.
//
// For a page whose change must see what every tab has stored (a list that each tab
// writes whole), the folder offers one call in JavaScript:
// Module.kelSaved.changeFreshly(paths, change) runs `change` (a call into the program,
// which changes the folder at once) under the lock every tab commits under, after the
// files at `paths` (and whatever stored under one of them this copy lacks) are read
// again from IndexedDB, and commits what it changed before the lock is let go. It
// answers with a promise of what `change` returned.
void open_persistent_folder(const std::string& folder, std::function<void()> ready, std::function<void()> refused);

// For a page that is going away and gets no further turns for a transaction: the
// changes not committed yet (a row or two, never the whole history) are kept at once,
// and the next page opening the folder commits them, each once.
void save_persistent_folder_now();

}  // namespace media
