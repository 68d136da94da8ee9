// Puts a real game into each of its six states by the player's own inputs, and runs
// frames of it as the desktop loop does, without the wait for the frame clock. Shared
// by the benchmarks and the probes; knows no platform beyond media::Backend.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "choice_engine.hpp"

namespace kelmiro::bench {

enum class Scene { Menu, Playing, Feedback, LevelComplete, GameComplete, License };

inline const std::vector<Scene> ALL_SCENES = {Scene::Menu,          Scene::Playing,      Scene::Feedback,
                                              Scene::LevelComplete, Scene::GameComplete, Scene::License};

// The state name the scene puts the game in.
std::string scene_state(Scene scene);

// Session files in the given folder, and questions from a fixed seed, so that every run
// draws the same texts and the instruction counts repeat.
EngineOptions scene_options(const std::filesystem::path& session_dir);

// From a game just constructed (on the menu) into the scene, by key presses and updates only.
void enter(ChoiceGame& game, Scene scene);

// The same questions, each level opening with a study screen of a title and 13 lines
// (the engine's longest kind of screen); a game made with them starts on it after Enter.
EngineOptions study_options(const std::filesystem::path& session_dir);
void enter_study(ChoiceGame& game);

// One pass of the frame loop without the clock's wait: events, update, draw and present.
void frame(ChoiceGame& game);
// The same, but a feedback that would run out is wound back first, so the scene holds
// over any number of frames without changing what a frame costs.
void held_frame(ChoiceGame& game);

// A folder of its own for session files, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kelmiro::bench
