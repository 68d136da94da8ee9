// The centre's password on Linux (credentials.hpp): one line of libpq's password file,
// host:port:dbname:user:password with ':' and '\' escaped by '\'. libpq reads the file
// itself and ignores it unless only its owner may read it, so it is always left 0600.
// The file is rewritten whole into a temporary file beside it and renamed over it: a
// crash leaves the old file or the new one, never half of either.
#include "system/credentials.hpp"

#include "system/install_layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kelmiro::credentials {
namespace {

namespace fs = std::filesystem;

fs::path password_file() {
    if (const char* file = std::getenv("PGPASSFILE"); file != nullptr && *file != '\0') return file;
    fs::path home;
    // As libpq finds the home folder: HOME where set, else the password database's.
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') home = env;
    if (home.empty()) home = password_database_home();
    if (home.empty()) return {};
    return home / ".pgpass";
}

// A field as libpq reads it: a lone '*' matches anything, so an empty field is written as
// one and a field that is '*' itself is escaped.
std::string escaped(std::string_view field) {
    if (field.empty()) return "*";
    std::string out;
    for (const char c : field) {
        if (c == ':' || c == '\\') out += '\\';
        out += c;
    }
    if (out == "*") return "\\*";
    return out;
}

// A field of the file written the one way escaped() writes it ("\a" and "a" alike), so
// that the target's own line is found however it was written.
std::string canonical(std::string_view raw) {
    if (raw == "*") return "*";
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) value += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
    return value.empty() ? std::string() : escaped(value);
}

// The first four fields of a line, canonical; nothing for a comment or a line with fewer
// than five fields.
std::optional<std::vector<std::string>> key_fields(std::string_view line) {
    if (line.empty() || line.front() == '#') return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size() && fields.size() < 4; ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == ':') {
            fields.push_back(canonical(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (fields.size() < 4) return std::nullopt;
    return fields;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string system_error_text(int code) { return std::strerror(code); }

}  // namespace

std::optional<std::string> saved_password(const Target&) { return std::nullopt; }

bool save_password(const Target& target, std::string_view password, std::string* error) {
    auto fail = [error](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    if (has_line_break(password) || has_line_break(target.host) || has_line_break(target.port) ||
        has_line_break(target.dbname) || has_line_break(target.user))
        return fail("비밀번호와 접속 정보에는 줄바꿈을 쓸 수 없습니다");
    const fs::path file = password_file();
    if (file.empty()) return fail("비밀번호 파일을 둘 홈 폴더를 찾지 못했습니다");

    const std::vector<std::string> key = {escaped(target.host), escaped(target.port), escaped(target.dbname),
                                          escaped(target.user)};
    std::string text = escaped(target.host) + ':' + escaped(target.port) + ':' + escaped(target.dbname) + ':' +
                       escaped(target.user) + ':' + escaped(password) + '\n';
    // libpq takes the first line that matches, so the target's own line goes first.
    if (std::ifstream in(file, std::ios::binary); in) {
        std::string line;
        while (std::getline(in, line)) {
            const auto fields = key_fields(line);
            if (fields && *fields == key) continue;
            text += line;
            text += '\n';
        }
        if (in.bad()) return fail(file.string() + ": 읽지 못했습니다");
    } else if (errno != ENOENT) {
        return fail(file.string() + ": " + system_error_text(errno));
    }

    const fs::path temporary = fs::path(file).concat(".kelmiro-part");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return fail(temporary.string() + ": " + system_error_text(errno));
    // The mode asked of open is narrowed by the umask only; a file left there before may
    // have any: set it outright.
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    const int cause = errno;
    written = written && ::fsync(fd) == 0;
    ::close(fd);
    // The old lines held passwords too: the temporary copy goes whatever happens.
    std::fill(text.begin(), text.end(), '\0');
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int why = written ? errno : cause;
        ::unlink(temporary.c_str());
        return fail(file.string() + ": " + system_error_text(why));
    }
    return true;
}

std::string keeping_place() { return password_file().string(); }

}  // namespace kelmiro::credentials
