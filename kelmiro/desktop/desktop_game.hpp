// The desktop game as the program puts it together: the game with its window, and the
// sounds on SDL's audio beside it, following the guest's sense settings.
#pragma once

#include <memory>

#include "choice_engine.hpp"
#include "media/backend.hpp"

namespace kelmiro {

std::unique_ptr<ChoiceGame> make_desktop_game(media::Backend& backend, EngineOptions options = {});

}  // namespace kelmiro
