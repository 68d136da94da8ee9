// What a push to a centre's database takes from a device's files, as pure text: the
// complete lines of a session or answers file, each line's SHA-256 and its occurrence
// (how many identical lines stand before it in the same file), and whether a connection
// must check the server's certificate. No libpq, no files: centre_push.cpp does those.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/uuid_text.hpp"

namespace kelmiro::centre {

using Digest = std::array<std::uint8_t, 32>;

// None only when the system's OpenSSL cannot hash (none should be without SHA-256).
std::optional<Digest> sha256(std::string_view bytes);

// The lines of a file that a push sends, each with its own line end (CR LF, LF, or a lone
// CR that is not the file's last byte), in file order. A last line without its line end
// is torn (the game may be writing it) and waits for the next push; `torn` says so.
// Header lines (`header`, with or without a byte-order mark) and empty lines are left
// out: the report passes them over uncounted.
struct FileLines {
    std::vector<std::string_view> lines;
    bool torn = false;
};
FileLines complete_lines(std::string_view file, std::string_view header);

// For each line, how many lines equal to it stand before it: with the device, the player
// and the line's SHA-256 it makes the row's key, so that repeated identical rows are all
// kept while a row pushed twice is kept once.
std::vector<std::uint32_t> occurrences(const std::vector<std::string_view>& lines);
// The same for line `i` alone, without a table of every line: a push that finds nothing
// new checks one line only.
std::uint32_t occurrence_of(const std::vector<std::string_view>& lines, std::size_t i);

// Whether a connection to the hosts of `host_list` (libpq's comma-separated host list;
// empty for the default) goes over a network: then TLS with a checked certificate is the
// default. A socket path, the default socket, localhost, 127.0.0.1 and ::1 stay local.
bool leaves_the_machine(std::string_view host_list);

// A fresh random UUID (version 4), in its usual lower-case text.
std::string random_uuid();

}  // namespace kelmiro::centre
