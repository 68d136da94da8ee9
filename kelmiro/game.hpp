// This game: the quiz engine with its caption, session-log name and two option columns.
#pragma once

#include "choice_engine.hpp"
#include "sessions/session_name.hpp"

namespace kelmiro {

class Game : public ChoiceGame {
public:
    static constexpr const char* CAPTION = "Kelmiro";
    static constexpr const char* SESSION_NAME = session_name::GAME_KEY;
    static constexpr int OPTION_COLUMNS = 2;
    static constexpr const char* BUNDLE_ID = "norvik_39";

    explicit Game(media::Backend& backend, EngineOptions options = {})
        : ChoiceGame(backend, Identity{CAPTION, SESSION_NAME, OPTION_COLUMNS}, std::move(options)) {}
};

}  // namespace kelmiro
