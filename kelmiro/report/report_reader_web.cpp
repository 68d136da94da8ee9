// The browser build's reader of the session file for the report: the same C++ reader as
// the desktop program, as a small WebAssembly module of its own that the page loads only
// when the report is opened. No game, no SDL.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>

#include "game.hpp"
#include "session_report.hpp"

namespace {
std::string last_json;
}

// The records of `size` bytes at `bytes` as JSON text; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_report_records(const char* bytes, int size) {
    using namespace kelmiro;
    last_json = session_report::file_records_json(std::string_view(bytes, static_cast<std::size_t>(size)),
                                                  Game::SESSION_NAME, {});
    return last_json.c_str();
}
