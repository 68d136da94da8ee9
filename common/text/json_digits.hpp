// The shortest significant digits of a double, for the JSON encoder (json_text.cpp):
// one implementation per build, json_digits.cpp on the C library and json_digits_web.cpp
// on the browser's own number text, which is the same shortest, closest round trip and
// spares the browser build the C library's long-double reading of numbers.
#pragma once

#include <string>
#include <utility>

namespace kelmiro {

// Shortest significant digits of a finite, positive value and its decimal exponent:
// value = d.ddd x 10^exponent.
std::pair<std::string, int> shortest_digits(double value);

// The digits and the exponent of a number's text in exponent form ("1.35e+00",
// "1.35e+0", "5e-324"), whatever its decimal point.
std::pair<std::string, int> digits_of_exponent_text(const char* text);

}  // namespace kelmiro
