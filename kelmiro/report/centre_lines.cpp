// See centre_lines.hpp. SHA-256 as FIPS 180-4 gives it: written out here so that the report
// program needs no crypto library of its own beside libpq (the Windows build ships libpq alone
// where it can).
#include "centre_lines.hpp"

#include <cstring>
#include <random>
#include <string_view>
#include <unordered_map>

namespace kelmiro::centre {

namespace {

constexpr std::array<std::uint32_t, 64> K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(std::array<std::uint32_t, 8>& h, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

}  // namespace

Digest sha256(std::string_view bytes) {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64) compress(h, data + at);
    // The tail, the 0x80 byte and the length in bits, in one or two blocks.
    std::uint8_t tail[128] = {};
    const std::size_t rest = bytes.size() - whole;
    if (rest > 0) std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
    const std::uint64_t bits = std::uint64_t(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = std::uint8_t(bits >> (8 * i));
    for (std::size_t b = 0; b < blocks; ++b) compress(h, tail + 64 * b);
    Digest digest;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = std::uint8_t(h[i] >> (24 - 8 * j));
    }
    return digest;
}

FileLines complete_lines(std::string_view file, std::string_view header) {
    FileLines out;
    std::size_t at = 0;
    while (at < file.size()) {
        // memchr twice rather than find_first_of, which asks for each byte in turn.
        std::size_t end = file.find('\n', at);
        const std::size_t cr = file.substr(0, end == std::string_view::npos ? file.size() : end).find('\r', at);
        if (cr != std::string_view::npos) end = cr;
        if (end == std::string_view::npos) {
            out.torn = true;
            break;
        }
        std::size_t next = end + 1;
        if (file[end] == '\r') {
            // A CR that ends the file may be the first half of a CR LF still being written.
            if (next == file.size()) {
                out.torn = true;
                break;
            }
            if (file[next] == '\n') ++next;
        }
        std::string_view text = file.substr(at, end - at);
        if (at == 0 && text.starts_with(BOM)) text.remove_prefix(BOM.size());
        if (!text.empty() && text != header) out.lines.push_back(file.substr(at, next - at));
        at = next;
    }
    return out;
}

std::vector<std::uint32_t> occurrences(const std::vector<std::string_view>& lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    std::unordered_map<std::string_view, std::uint32_t> seen;
    seen.reserve(lines.size());
    for (std::string_view line : lines) out.push_back(seen[line]++);
    return out;
}

std::uint32_t occurrence_of(const std::vector<std::string_view>& lines, std::size_t i) {
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < i; ++j) n += lines[j] == lines[i];
    return n;
}

bool leaves_the_machine(std::string_view host_list) {
    std::size_t at = 0;
    while (at <= host_list.size()) {
        std::size_t end = host_list.find(',', at);
        if (end == std::string_view::npos) end = host_list.size();
        const std::string_view host = host_list.substr(at, end - at);
        const bool local = host.empty() || host.front() == '/' || host.front() == '@' || host == "localhost" ||
                           host == "127.0.0.1" || host == "::1";
        if (!local) return true;
        at = end + 1;
    }
    return false;
}

std::string random_uuid() {
    std::random_device source;
    std::array<std::uint8_t, 16> bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (int j = 0; j < 4; ++j) bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 15];
    }
    return text;
}

bool is_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace kelmiro::centre
