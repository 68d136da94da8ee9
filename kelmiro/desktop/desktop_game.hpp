// The desktop game as the program puts it together: the game with its window, the
// players' screens over it, the sounds on SDL's audio and the reading aloud beside it,
// following the sense settings of whoever plays, which the settings screen's rows change.
#pragma once

#include <memory>

#include "choice_engine.hpp"
#include "media/backend.hpp"

namespace kelmiro {

std::unique_ptr<ChoiceGame> make_desktop_game(media::Backend& backend, EngineOptions options = {});

}  // namespace kelmiro
