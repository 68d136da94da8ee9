// The portable half of the program's entry: the start banner, and running one game
// with the clean-up that follows however it ends. Knows no platform: the program's
// main (main.cpp) brings the backend and the game.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "choice_engine.hpp"
#include "media/backend.hpp"

namespace kelmiro {

// Five lines: a rule of 60 "=", the title, the subtitle, the rule again, the platform.
void print_banner(std::ostream& out);
// The same five lines as text, for the browser build, which prints them without
// iostreams: those would bring a quarter of its WebAssembly along.
std::string banner_text();

using GameFactory = std::function<std::unique_ptr<ChoiceGame>(media::Backend&)>;

// Banner, construction and frame loop, then the clean-up: an open session is closed as
// "stopped", pending session rows are written and the backend is shut down. Returns 0
// after a normal quit; 1 when an error escaped or session rows could not be written by
// then, which is named in one line on err.
int run_desktop(media::Backend& backend, const GameFactory& make_game, std::ostream& out, std::ostream& err);

}  // namespace kelmiro
