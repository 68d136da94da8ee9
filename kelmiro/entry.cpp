// Banner and the desktop run with its clean-up; see entry.hpp.
#include "entry.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "language.hpp"
#include "platform_utils.hpp"

namespace kelmiro {

namespace {

// Runs one clean-up step; a failure is remembered but never stops the steps after it.
template <typename Step>
void guarded(std::optional<std::string>& failure, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        if (!failure) failure = e.what();
    } catch (...) {
        if (!failure) failure = "unknown error";
    }
}

std::string single_line(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

std::string banner_text() {
    const std::string rule(60, '=');
    return rule + '\n' + std::string(GAME_TITLE) + '\n' + std::string(GAME_SUBTITLE) + '\n' + rule + '\n' +
           "현재 플랫폼: " + get_platform() + '\n';
}

void print_banner(std::ostream& out) {
    out << banner_text();
    // Whoever watches a piped console sees the banner before the window opens.
    out.flush();
}

int run_desktop(media::Backend& backend, const GameFactory& make_game, std::ostream& out, std::ostream& err) {
    print_banner(out);

    std::optional<std::string> failure;
    std::unique_ptr<ChoiceGame> game;
    guarded(failure, [&] {
        game = make_game(backend);
        game->run();
    });

    std::size_t unwritten_sessions = 0;
    std::size_t unwritten_answers = 0;
    if (game) {
        guarded(failure, [&] { game->_finish_session("stopped"); });
        guarded(failure, [&] { game->session_logger->flush_pending(); });
        unwritten_sessions = game->session_logger->pending_session_rows();
        unwritten_answers = game->session_logger->pending_answer_rows();
        // Fonts and the window surface go before the platform that made them.
        game.reset();
    }
    guarded(failure, [&] { backend.shutdown(); });

    // A failure must not look like success to whoever started the program, and rows
    // that never reached the file are such a failure.
    if (!failure && unwritten_sessions + unwritten_answers > 0) {
        const auto rows = [](std::size_t n, const char* kind) {
            return std::to_string(n) + " " + kind + (n == 1 ? " row" : " rows");
        };
        std::string what;
        if (unwritten_sessions > 0) what = rows(unwritten_sessions, "session");
        if (unwritten_answers > 0) what += (what.empty() ? "" : " and ") + rows(unwritten_answers, "answer");
        failure = what + " could not be written";
    }
    if (failure) {
        err << "kelmiro: " << single_line(*failure) << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

}  // namespace kelmiro
