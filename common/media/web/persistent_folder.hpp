// A folder of the program's file system that outlives the page: its files are kept
// in the browser's IndexedDB and copied back when the page loads again.
// Browser build only.
#pragma once

#include <functional>
#include <string>

namespace media {

// Makes `folder` persistent and calls `ready` once its saved files are back in place
// (also when the browser refuses storage: the folder then lasts as long as the page).
// The saved copy lives under a fixed name, so rebuilding the program elsewhere finds it.
void open_persistent_folder(const std::string& folder, std::function<void()> ready);

// Copies the folder's current files to IndexedDB in the background; calls made while
// one copy runs are folded into a single further copy.
void save_persistent_folder();

// For a page that is going away and gets no further turns for a copy in the
// background: the files are kept at once, and the next page opening the folder
// saves them to IndexedDB.
void save_persistent_folder_now();

}  // namespace media
