// See centre_lines.hpp. SHA-256 is OpenSSL's, which libpq's TLS brings on every system the
// report program runs on: it uses the processor's own SHA instructions where there are
// some, and a first push hashes every line a device has ever written (600,000 lines took
// 0.6 s with a SHA-256 written out here, a tenth of the whole push).
#include "centre_lines.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <unordered_map>

namespace kelmiro::centre {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

}  // namespace

std::optional<Digest> sha256(std::string_view bytes) {
    // The digest fetched once, and one context for each thread that hashes, used again for
    // each line: fetching and making them is most of the cost of hashing a short line.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                     &EVP_MD_free);
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                      &EVP_MD_CTX_free);
    Digest digest;
    unsigned int size = 0;
    if (!md || !context || EVP_DigestInit_ex2(context.get(), md.get(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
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

}  // namespace kelmiro::centre
