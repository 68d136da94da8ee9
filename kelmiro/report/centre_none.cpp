// The centre's commands in a build without libpq (the Windows build until libpq is built
// for it): each says so and does nothing.
#include <ostream>

#include "centre.hpp"

namespace kelmiro::centre {

namespace {

int missing(const report_program::Host& host) {
    host.err << "kelmiro-report: 이 kelmiro-report에는 기관 서버 기능이 들어 있지 않습니다.\n";
    return report_program::EXIT_USAGE;
}

}  // namespace

int init_centre(const std::string&, const report_program::Host& host) { return missing(host); }

int add_device(const std::string&, const std::string&, const std::string&, const report_program::Host& host) {
    return missing(host);
}

int residents(const std::string&, const std::vector<std::string>&, const report_program::Host& host) {
    return missing(host);
}

int push(const std::string&, const std::filesystem::path&, const report_program::Host& host) { return missing(host); }

int push_zip(const std::string&, const std::filesystem::path&, const report_program::Host& host) {
    return missing(host);
}

std::optional<std::vector<report_view::PlayerReport>> centre_reports(const std::string&, const std::string&,
                                                                     const report_program::Host& host, int& status) {
    status = missing(host);
    return std::nullopt;
}

}  // namespace kelmiro::centre
