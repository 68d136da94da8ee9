#include "senses/reading_script.hpp"

#include "text/korean_numbers.hpp"

namespace kelmiro {

namespace {

// The screen separates items by two spaces and the total by a line break; read aloud,
// those gaps are short pauses (a comma), other white space one space.
std::string spoken(const std::string& text) {
    const std::string words = money_texts_in_words(text);
    std::string out;
    std::size_t gap = 0;
    bool pause = false;
    for (const char c : words) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++gap;
            pause = pause || c != ' ' || gap > 1;
            continue;
        }
        if (gap > 0 && !out.empty()) out += pause ? ", " : " ";
        gap = 0;
        pause = false;
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> question_reading(const Trial& trial) {
    std::vector<std::string> utterances;
    if (const std::string prompt = spoken(trial.prompt); !prompt.empty()) utterances.push_back(prompt);
    for (const std::string& option : trial.options) {
        if (std::string words = spoken(option); !words.empty()) utterances.push_back(std::move(words));
    }
    return utterances;
}

std::string feedback_reading(const std::string& feedback_text) { return spoken(feedback_text); }

}  // namespace kelmiro
