// UTF-8 text: decoding, encoding and the longest valid prefix, shared by every caller.
// Plain C++: no platform, no SDL.
#pragma once

namespace kelmiro::utf8 {}
