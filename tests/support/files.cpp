/*
 * Moves whole files through binary streams, so no line ending is translated, and a write replaces
 * the old contents.
 */
#include "files.hpp"

#include <fstream>
#include <sstream>

namespace kelmiro {

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    // A bare file name has no parent path, hence no folder to make.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace kelmiro
