// A small JSON value and its one-line text form: ", " between items, ": " after keys,
// object keys in the order given, pure ASCII (everything else escaped as \uXXXX).
// No platform, no locale: the same value always gives the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelmiro {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;  // keys keep their order

struct JsonValue {
    using Storage = std::variant<std::nullptr_t, bool, long long, double, std::string, JsonArray, JsonObject>;

    JsonValue() : value(nullptr) {}
    JsonValue(std::nullptr_t) : value(nullptr) {}
    JsonValue(bool b) : value(b) {}
    JsonValue(int n) : value(static_cast<long long>(n)) {}
    JsonValue(long long n) : value(n) {}
    JsonValue(double d) : value(d) {}
    JsonValue(const char* s) : value(std::string(s)) {}
    JsonValue(std::string s) : value(std::move(s)) {}
    JsonValue(std::string_view s) : value(std::string(s)) {}
    JsonValue(JsonArray a) : value(std::move(a)) {}
    JsonValue(JsonObject o) : value(std::move(o)) {}

    Storage value;
};

// The whole value on one line.
std::string to_json_text(const JsonValue& value);

// A UTF-8 text as a quoted JSON string. A byte that does not start a valid UTF-8
// sequence becomes \ufffd, so the result is always ASCII.
std::string json_string_text(std::string_view utf8);

// The shortest decimal text that reads back as the same double, laid out as 1.25,
// 2.0, 1e-05 or 1e+16. JSON has no NaN or infinity: those become null.
std::string json_number_text(double value);

}  // namespace kelmiro
