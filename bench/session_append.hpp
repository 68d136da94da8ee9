// The session file's append, repair included, timed on files of several sizes, for the
// bench runner. Real files in a scratch folder, removed afterwards; no SDL.
#pragma once

namespace kelmiro::bench {

// Prints one JSON line: for each size in MB, the milliseconds of each of `appends` appends.
int time_session_appends(int appends);

}  // namespace kelmiro::bench
