// A whole file's bytes, read and written in one call, for tests that compare what the
// program wrote byte for byte or stage the file it is to find.
#pragma once

#include <filesystem>
#include <string>

namespace kelmiro {

// Every byte of the file; empty when there is none or it cannot be read.
std::string read_bytes(const std::filesystem::path& file);

// The file holds exactly these bytes afterwards; its folder is made when missing.
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace kelmiro
