// See zip_entries.hpp. The central directory names the entries; each local header must say
// the same of its entry, and each entry's bytes must match their CRC-32.
#include "zip_entries.hpp"

#include <array>
#include <cstdint>

namespace kelmiro::centre {

namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
// The fixed part of each record; names, extra fields and comments follow it and are counted
// separately.
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t END_SIZE = 22;
constexpr std::uint16_t UTF8_NAME = 0x0800;  // the only flag zip.js sets

// The table is built once, on the first call. Empty input gives 0, because the starting value and
// the last exclusive-or cancel out.
std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (const char b : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(b)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// Lowest byte first, whatever the machine's own order: the bytes 50 4b give 0x4b50. Without the
// uint8_t cast a byte above 0x7f could turn negative and fill the upper bits. The caller must know
// that at + 1 lies within the file.
std::uint32_t get16(std::string_view file, std::size_t at) {
    return static_cast<std::uint8_t>(file[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at + 1])) << 8;
}

std::uint32_t get32(std::string_view file, std::size_t at) { return get16(file, at) | get16(file, at + 2) << 16; }

// A relative name of plain parts, the same on every system.
bool plain_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string_view::npos) return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    // Each part between slashes is checked whole, so "a..b" passes while "a/../b" does not. A name
    // ending in a slash has an empty last part, so directory entries are refused too.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

ZipRead read_zip(std::string_view file) {
    ZipRead read;
    // Drops what was read so far, so that a refused file never yields some of its entries.
    auto refuse = [&](std::string sentence) {
        read.entries.clear();
        read.problem = std::move(sentence);
        return read;
    };
    constexpr const char* NOT_OURS = "이 파일은 게임이 만든 기관용 ZIP 파일이 아닙니다.";
    // The end record, found from the end: zip.js writes no comment, another writer may.
    std::size_t end = std::string_view::npos;
    // Starts one past the last place where the record fits, because the condition lowers `at`
    // before the body runs: a file of 22 bytes gets one try, at 0, and a shorter one none.
    for (std::size_t at = file.size() >= END_SIZE ? file.size() - END_SIZE + 1 : 0; at-- > 0;) {
        // The comment's length is a 16-bit number, so the record cannot start farther back.
        if (file.size() - at > END_SIZE + 0xffff) break;
        // The comment must reach exactly to the file's end, since the signature alone could also
        // turn up inside a comment.
        if (get32(file, at) == END_SIGNATURE && at + END_SIZE + get16(file, at + 20) == file.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) return refuse(NOT_OURS);
    const std::uint32_t count = get16(file, end + 10);
    const std::uint32_t directory_size = get32(file, end + 12);
    const std::uint32_t directory_at = get32(file, end + 16);
    // One disk only, and the directory must run right up to the end record. directory_at is tested
    // before the subtraction, which could otherwise wrap around.
    if (get16(file, end + 4) != 0 || get16(file, end + 6) != 0 || get16(file, end + 8) != count ||
        directory_at > end || directory_size != end - directory_at) {
        return refuse(NOT_OURS);
    }
    std::size_t at = directory_at;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + CENTRAL_SIZE > end || get32(file, at) != CENTRAL_SIGNATURE) return refuse(NOT_OURS);
        const std::uint32_t flags = get16(file, at + 8);
        const std::uint32_t method = get16(file, at + 10);
        const std::uint32_t crc = get32(file, at + 16);
        const std::uint32_t size = get32(file, at + 20);
        const std::uint32_t name_size = get16(file, at + 28);
        const std::size_t next = at + CENTRAL_SIZE + name_size + get16(file, at + 30) + get16(file, at + 32);
        const std::uint32_t local = get32(file, at + 42);
        // Tested before the name is taken, so that the name lies within the directory.
        if (next > end || get16(file, at + 34) != 0) return refuse(NOT_OURS);
        const std::string_view name = file.substr(at + CENTRAL_SIZE, name_size);
        // A stored entry has two equal sizes; 0xffffffff is how ZIP64 says that the size is kept
        // elsewhere.
        if ((flags & ~std::uint32_t(UTF8_NAME)) != 0 || method != 0 || get32(file, at + 24) != size ||
            size == 0xffffffffu) {
            return refuse("압축되었거나 암호가 걸린 항목은 읽지 않습니다: " + std::string(name));
        }
        if (!plain_name(name)) return refuse("ZIP 파일 안의 이름이 올바르지 않아 읽지 않습니다: " + std::string(name));
        // The local header says the same, and the bytes follow it within the file.
        if (local + LOCAL_SIZE > directory_at || get32(file, local) != LOCAL_SIGNATURE) return refuse(NOT_OURS);
        // Counted with the local header's own lengths, since its extra field may differ from the
        // directory's.
        const std::size_t data = local + LOCAL_SIZE + get16(file, local + 26) + get16(file, local + 28);
        if (get16(file, local + 6) != flags || get16(file, local + 8) != method || get32(file, local + 14) != crc ||
            get32(file, local + 18) != size || get32(file, local + 22) != size || get16(file, local + 26) != name_size ||
            file.substr(local + LOCAL_SIZE, name_size) != name || data + size > directory_at) {
            return refuse(NOT_OURS);
        }
        const std::string_view bytes = file.substr(data, size);
        if (crc32(bytes) != crc) return refuse("ZIP 파일이 망가졌습니다: " + std::string(name));
        // On a second equal name emplace keeps the first and returns false. The map holds copies,
        // so the result does not depend on `file` staying alive.
        if (!read.entries.emplace(name, bytes).second) {
            return refuse("ZIP 파일에 같은 이름이 두 번 있습니다: " + std::string(name));
        }
        at = next;
    }
    // The counted entries must fill the directory, with no bytes left over before the end record.
    if (at != end) return refuse(NOT_OURS);
    return read;
}

}  // namespace kelmiro::centre
