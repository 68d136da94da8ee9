// libFuzzer target: the overlay's JSON encoder on arbitrary bytes. The first byte picks
// the mode: the bytes as one string, or a tree of values built from them (numbers from
// raw bits, NaN and infinities included, strings, arrays, objects). Either way the text
// must be one line of printable ASCII in the promised layout, read back by a strict
// reader of our own to the same value: strings as sent when they are valid UTF-8,
// otherwise with each stray byte as U+FFFD; doubles to the same value in the shortest
// digits that do so, NaN and infinities as null.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "json_reader.hpp"
#include "text/json_text.hpp"

namespace {

using kelmiro::JsonArray;
using kelmiro::JsonObject;
using kelmiro::JsonValue;

[[noreturn]] void broken(const std::string& what, std::string_view text) {
    std::fprintf(stderr, "JSON encoder broke its promise: %s\ntext: %.*s\n", what.c_str(),
                 static_cast<int>(std::min<std::size_t>(text.size(), 2000)), text.data());
    std::abort();
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    template <class T>
    T raw() {
        T value{};
        unsigned char buffer[sizeof(T)] = {};
        for (auto& b : buffer) b = byte();
        std::memcpy(&value, buffer, sizeof(T));
        return value;
    }
    std::string text(std::size_t length) {
        std::string s;
        while (length-- > 0 && !empty()) s += static_cast<char>(byte());
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

JsonValue build(Bytes& in, int depth) {
    const std::uint8_t op = in.byte();
    switch (depth > 8 ? op % 5 : op % 7) {
        case 0: return nullptr;
        case 1: return (op & 0x80) != 0;
        case 2: return in.raw<long long>();
        case 3: return in.raw<double>();
        case 4: return in.text(in.byte() % 64);
        case 5: {
            JsonArray items;
            for (int n = in.byte() % 6; n > 0 && !in.empty(); --n) items.push_back(build(in, depth + 1));
            return items;
        }
        default: {
            JsonObject members;
            for (int n = in.byte() % 6; n > 0 && !in.empty(); --n) {
                std::string key = in.text(in.byte() % 16);
                members.emplace_back(std::move(key), build(in, depth + 1));
            }
            return members;
        }
    }
}

// The significant digits of a number text: leading and trailing zeros (the padding of
// 12300.0) and the exponent left out.
int significant_digits(std::string_view number) {
    std::string digits;
    for (const char c : number) {
        if (c == 'e') break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return static_cast<int>(digits.size());
}

void same(const JsonValue& sent, const JsonValue& read, const std::string& text, const std::string& path) {
    const auto& a = sent.value;
    const auto& b = read.value;
    if (const double* d = std::get_if<double>(&a)) {
        if (!std::isfinite(*d)) {
            if (!std::holds_alternative<std::nullptr_t>(b)) broken(path + ": NaN or infinity not sent as null", text);
            return;
        }
        const double* r = std::get_if<double>(&b);
        if (r == nullptr) broken(path + ": a double that reads back as another kind", text);
        if (*r != *d || std::signbit(*r) != std::signbit(*d)) broken(path + ": a double that reads back changed", text);
        // Shortest: one digit fewer must not read back as the same value.
        const std::string alone = kelmiro::json_number_text(*d);
        const int digits = significant_digits(alone);
        if (digits > 1 && *d != 0) {
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, *d);
            if (std::strtod(shorter, nullptr) == *d) broken(path + ": " + alone + " is not the shortest form", text);
        }
        return;
    }
    if (a.index() != b.index()) broken(path + ": a value that reads back as another kind", text);
    if (const auto* s = std::get_if<std::string>(&a)) {
        if (std::get<std::string>(b) != kelmiro::fuzz::expected_text(*s)) broken(path + ": a string changed", text);
    } else if (const auto* items = std::get_if<JsonArray>(&a)) {
        const auto& back = std::get<JsonArray>(b);
        if (back.size() != items->size()) broken(path + ": an array changed length", text);
        for (std::size_t i = 0; i < items->size(); ++i) same((*items)[i], back[i], text, path + "[" + std::to_string(i) + "]");
    } else if (const auto* members = std::get_if<JsonObject>(&a)) {
        const auto& back = std::get<JsonObject>(b);
        if (back.size() != members->size()) broken(path + ": an object changed size", text);
        for (std::size_t i = 0; i < members->size(); ++i) {
            if (back[i].first != kelmiro::fuzz::expected_text((*members)[i].first))
                broken(path + ": a key changed or moved", text);
            same((*members)[i].second, back[i].second, text, path + "." + back[i].first);
        }
    } else if (const bool* flag = std::get_if<bool>(&a)) {
        if (*flag != std::get<bool>(b)) broken(path + ": a truth value changed", text);
    } else if (const long long* n = std::get_if<long long>(&a)) {
        if (*n != std::get<long long>(b)) broken(path + ": an integer changed", text);
    }
}

void check(const JsonValue& value) {
    const std::string text = kelmiro::to_json_text(value);
    const kelmiro::fuzz::ReadResult read = kelmiro::fuzz::read_json(text);
    if (!read.value) broken(read.error, text);
    same(value, *read.value, text, "$");
    // The same value always gives the same bytes: the page's comparison rests on it.
    if (kelmiro::to_json_text(value) != text) broken("a second encoding differs", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
        check(JsonValue(bytes));
        const std::string alone = kelmiro::json_string_text(bytes);
        if (alone != kelmiro::to_json_text(JsonValue(bytes))) broken("json_string_text differs from the string value", alone);
    } else {
        Bytes in(data + 1, size - 1);
        check(build(in, 0));
    }
    return 0;
}
