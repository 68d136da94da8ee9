#include "media/web/image_file.hpp"

namespace media {

// A program built without picture files: whatever is asked for is missing.
std::optional<Image> decode_image_file(const std::string&) { return std::nullopt; }

}  // namespace media
