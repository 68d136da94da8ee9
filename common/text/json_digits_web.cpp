#include "text/json_digits.hpp"

#include <emscripten.h>

namespace kelmiro {

namespace {

// clang-format off
// With no count of digits named, toExponential gives the fewest that read back as the
// value, the closest of them where several do.
EM_JS(void, kel_exponent_text, (double value, char* out, int size), {
    stringToUTF8(value.toExponential(), out, size);
});
// clang-format on

}  // namespace

std::pair<std::string, int> shortest_digits(double value) {
    char text[40];
    kel_exponent_text(value, text, sizeof text);
    return digits_of_exponent_text(text);
}

}  // namespace kelmiro
