// The game's one bridge to its host page. Every call between the two is here, on one
// object, Module.kelmiro, and every piece of data is JSON text: the page passes
// JSON.stringify(value) and reads an answer with JSON.parse. The one exception is a
// file's bytes, handed over as they are (a Uint8Array), because the downloads save them
// byte for byte. Before the game runs, and for a call it cannot answer, the answer is
// "null".
//
//   Module.kelmiro.       direction      JSON in                            JSON out
//   wake()                page -> game   -                                  -   (an action is waiting)
//   players(request)      page -> game   {"call": "state"}                  {"players": [{"id", "name"}], "current": id or 0}
//                                        {"call": "add", "name"}            a promise of {"ok", "problem", "id"}
//                                        {"call": "rename", "id", "name"}   a promise of {"ok", "problem", "id"}
//                                        {"call": "remove", "id"}           a promise of {"ok", "problem", "id"}
//                                        {"call": "choose", "id"}           {"ok", "problem", "id": who plays}
//                                        {"call": "files"}                  {"zipName", "files": [{"name", "path"}]}:
//                                                                           each one's session file, then their answers file
//                                        {"call": "centreFiles", "name": uuid}  a promise of {"zipStem", "files": [{"name",
//                                                                           "path"}]}: the folder as the centre's import reads
//                                                                           it, the device's UUID kept first if new
//   sessionFile()         page -> game   -                                  {"path", "name": the download's name}
//   answersFile()         page -> game   -                                  {"path", "name"} of the answers file beside it
//   readFile(path)        page -> game   "path"                             the file's bytes, or null
//   senses()              page -> game   -                                  {"values": {key: value}, "settings": [...]}
//   changeSenses(values)  page -> game   {key: value}, only those changed   a promise of true once kept in the
//                                                                           player's folder
// A change (a promise) is made on what every tab has stored, under the stored folder's
// lock (Module.kelSaved.changeFreshly); the other calls answer at once.
//   onReading(json)       game -> page   {"on", "question"}                 -   (set by the page: its "다시 듣기" button)
//   onStoreRefused()      game -> page   -                                  -   (set by the page: once, when the browser
//                                                                           first refuses to store the rows; they stay
//                                                                           in memory, in the download)
//   wakesGame()           game -> page   -                                  true (set by the page: it calls wake() with
//                                                                           every action it queues, so the game may sleep
//                                                                           while nothing changes; a host without it gets
//                                                                           a frame, and a consumeAction(), every frame)
// The game also follows the page's window: a resize or a change of visibility wakes the
// loop, leaving the page closes the session, a page back from the back-forward cache
// reloads; an error that ends the loop is thrown in the browser.
//
// Channels that live elsewhere, and why:
//   window.__tamberGameUi (focusCanvas, consumeAction, setState: the JSON state) and
//   window.__tamberCanvasMetrics: the fixed contract of every host page, set by app.js
//   and read by the backend (common/media/web/host_page.cpp, canvas_metrics.cpp).
//   The canvas, the fonts, the sounds, speech and the stored folder (Module.kelCanvas,
//   kelText, kelmiroAudio, kelSaved): the backend's own use of the browser, in
//   common/media/web/ and common/speech/, the same for any game.
//   Module.onAbort and instantiateWasm: Emscripten's loader, set by app.js.
//   The report's reader is a program of its own with its own calls
//   (kelmiro/report/report_reader_web.cpp).
//   Between the page's own scripts: 'kelmiro-state' on the document (app.js tells
//   players.js of each new state) and window.KelmiroPage (their shared helpers).
//   The page's attributes for whoever looks from outside, the browser tests: the page's
//   data-korean-voice (whether the browser has a Korean voice) and the report's
//   data-report-now (the day the report counts from); neither reaches the game.
#include "web/page_bridge.hpp"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "web/players_web.hpp"

namespace kelmiro::page_bridge {

namespace {

// Lives as long as the page: the browser calls in after run_web has returned.
Loop* loop = nullptr;
std::string reply;  // the last answer, alive until the next call

// clang-format off
EM_JS(void, kel_bridge_open, (), {
    var game = Module.kelmiro = Module.kelmiro || {};
    // A text goes in as a copy that the C++ side frees; the answer is JSON text.
    var copy = function(text) { return text === undefined ? 0 : allocateUTF8(String(text)); };
    var call = function(name) {
        var args = Array.prototype.slice.call(arguments, 1);
        return UTF8ToString(Module['_kelmiro_page_' + name].apply(null, args));
    };
    game.wake = function() { Module['_kelmiro_page_wake'](); };
    // A change of the players' list or of the settings is made on the stored copy as it
    // is now, which another tab may have changed a moment ago: under the stored folder's
    // lock, with its files read again, and committed before the next tab's change.
    var afresh = function(what, change) {
        var saved = Module.kelSaved;
        var paths = JSON.parse(call('fresh_paths', copy(what)));
        if (!saved || typeof saved.changeFreshly !== 'function') return Promise.resolve().then(change);
        return saved.changeFreshly(paths, change);
    };
    var changes = { add: true, rename: true, remove: true };
    game.players = function(request) {
        var r = JSON.parse(request);
        var answer = function() { return call('players', copy(r.call), r.id | 0, copy(r.name)); };
        if (r.call === 'centreFiles') return afresh('centre', answer);
        return changes[r.call] === true ? afresh('players', answer) : answer();
    };
    game.sessionFile = function() { return call('session_file'); };
    game.answersFile = function() { return call('answers_file'); };
    game.readFile = function(path) {
        try { return FS.readFile(JSON.parse(path)); } catch (e) { return null; }
    };
    game.senses = function() { return call('senses'); };
    game.changeSenses = function(values) {
        return afresh('senses', function() { return call('change_senses', copy(values)); });
    };

    window.addEventListener('resize', game.wake);
    document.addEventListener('visibilitychange', game.wake);
    window.addEventListener('pagehide', function() { Module['_kelmiro_page_hidden'](); });
    // A page restored from the back-forward cache has no running game any more.
    window.addEventListener('pageshow', function(e) { if (e.persisted) location.reload(); });
});

EM_JS(void, kel_bridge_reading, (const char* json), {
    var game = Module.kelmiro;
    if (game && typeof game.onReading === 'function') game.onReading(UTF8ToString(json));
});

EM_JS(void, kel_bridge_store_refused, (), {
    var game = Module.kelmiro;
    if (game && typeof game.onStoreRefused === 'function') game.onStoreRefused();
});

EM_JS(int, kel_bridge_page_wakes, (), {
    try {
        var game = Module.kelmiro;
        return game && typeof game.wakesGame === 'function' && JSON.parse(game.wakesGame()) === true ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, kel_bridge_throw, (const char* message), {
    throw new Error('kelmiro: ' + UTF8ToString(message));
});
// clang-format on

// A text that the page handed over with allocateUTF8: taken over and freed here.
std::string take_text(char* text) {
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text != nullptr ? std::string(text) : std::string();
}

const char* answer(const JsonValue& value) {
    reply = to_json_text(value);
    return reply.c_str();
}

JsonValue players_call(std::string_view call, int id, const std::string& name) {
    if (call == "state") return players_web::state();
    if (call == "add") return players_web::add(name);
    if (call == "rename") return players_web::rename(id, name);
    if (call == "remove") return players_web::remove(id);
    if (call == "choose") return players_web::choose(id);
    if (call == "files") return players_web::files();
    if (call == "centreFiles") return players_web::centre_files(name);
    return nullptr;
}

}  // namespace

void open(Loop next) {
    loop = new Loop(std::move(next));
    kel_bridge_open();
}

void tell_reading(bool on, bool question) {
    kel_bridge_reading(to_json_text(JsonObject{{"on", on}, {"question", question}}).c_str());
}

void tell_store_refused() { kel_bridge_store_refused(); }

bool page_wakes_game() { return kel_bridge_page_wakes() != 0; }

void throw_error(const char* message) { kel_bridge_throw(message); }

// The page's calls, as Module.kelmiro makes them (the table above).
extern "C" EMSCRIPTEN_KEEPALIVE void kelmiro_page_wake() {
    if (loop) loop->wake();
}

extern "C" EMSCRIPTEN_KEEPALIVE void kelmiro_page_hidden() {
    if (loop) loop->page_hidden();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_page_players(char* call, int id, char* name) {
    const std::string which = take_text(call);
    return answer(players_call(which, id, take_text(name)));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_page_session_file() { return answer(players_web::session_file()); }

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_page_answers_file() { return answer(players_web::answers_file()); }

// The files a change of `what` reads and writes ("players" or "senses"), to be read
// again from the store before it: ["path", ...].
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_page_fresh_paths(char* what) {
    const std::string which = take_text(what);
    if (which == "players") return answer(players_web::stored_list_paths());
    if (which == "centre") return answer(players_web::centre_paths());
    if (which == "senses" && loop != nullptr) return answer(JsonArray{loop->senses_file()});
    return answer(JsonArray{});
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_page_senses() { return answer(loop ? loop->senses() : nullptr); }

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_page_change_senses(char* values) {
    const std::string text = take_text(values);
    return answer(loop != nullptr && loop->change_senses(text));
}

}  // namespace kelmiro::page_bridge
