// What every platform's file layer shares: handing the open file on, closing it at
// the end, and reading its tail. The calls themselves are in durable_file_posix.cpp and
// durable_file_windows.cpp; -1 means no file there (also as a Windows handle).
#include "files/durable_file.hpp"

namespace kelmiro::durable_file {

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(other.handle_), readable_(other.readable_) {
    other.handle_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close_now();
        handle_ = other.handle_;
        readable_ = other.readable_;
        other.handle_ = -1;
    }
    return *this;
}

AppendFile::~AppendFile() { close_now(); }

std::optional<std::string> AppendFile::read_tail(std::uint64_t end, std::size_t max_bytes) const {
    if (!readable_) return std::nullopt;
    const std::uint64_t start = end > max_bytes ? end - max_bytes : 0;
    std::string bytes(static_cast<std::size_t>(end - start), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long got = read_at(start + done, bytes.data() + done, bytes.size() - done);
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

bool write_whole_file(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
    const std::filesystem::path fresh = std::filesystem::path(file).concat(".new");
    const auto written = [&] {
        Origin origin;
        OpenError open_error;
        std::optional<AppendFile> out = AppendFile::open(fresh, origin, open_error);
        if (!out) {
            error = open_error.message;
            return false;
        }
        // A file left by a copy that stopped half way holds nothing we want.
        if (!out->truncate(0, error)) return false;
        if (out->append(bytes, error) != static_cast<long long>(bytes.size())) {
            if (error.empty()) error = "the write was cut short";
            return false;
        }
        return out->flush_to_disk(error);
    };
    if (!written() || !replace_file(fresh, file, error)) {
        // Nothing half made is left beside the file.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(fresh, ignored)) std::filesystem::remove(fresh, ignored);
        return false;
    }
    sync_folder(file.parent_path());
    return true;
}

}  // namespace kelmiro::durable_file
