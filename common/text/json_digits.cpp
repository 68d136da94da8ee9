#include "text/json_digits.hpp"

#include <cstdio>
#include <cstdlib>

namespace kelmiro {

// The %e text and strtod share the current locale, so the read-back test holds whatever
// its decimal point is; only the digits are kept.
std::pair<std::string, int> shortest_digits(double value) {
    char text[40];
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return digits_of_exponent_text(text);
}

}  // namespace kelmiro
