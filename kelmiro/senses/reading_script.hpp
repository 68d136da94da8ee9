// What is read aloud, as plain text: the question on the screen (its prompt, then its
// options in display order) and the feedback sentence after an answer, with every money
// text turned into the words a person says ("5,200원" → "오천이백 원"). The game's own
// texts are never changed; this works on copies. Portable: no platform, no voice.
#pragma once

#include <string>
#include <vector>

#include "levels.hpp"

namespace kelmiro {

// The utterances of a question, in the order they are read: the prompt, then each option.
std::vector<std::string> question_reading(const Trial& trial);

// The utterance of the feedback sentence shown after an answer.
std::string feedback_reading(const std::string& feedback_text);

}  // namespace kelmiro
