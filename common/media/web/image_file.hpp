// Picture files (PNG, as in the Windows build) decoded in the program itself, so loading
// is synchronous in the browser too; the other decoders would add a tenth to the first
// visit's download. Portable: plain file reading and stb_image.
#pragma once

#include <optional>
#include <string>

#include "media/image.hpp"

namespace media {

// The picture with per-pixel transparency, or nothing when the file is missing or unreadable.
std::optional<Image> decode_image_file(const std::string& path);

}  // namespace media
