// The centre's connection string kept as this account's setting, so that a scheduled push
// or a caregiver's click runs `kelmiro-report --push` with nothing to type. The setting is
// an ordinary file and no secret, so it may hold no password: a string that does is
// refused (the password belongs in .pgpass, or in the system's protected store on
// Windows). Replaced whole through durable_file; no libpq here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "report_program.hpp"

namespace kelmiro::centre {

// The setting's file in the program's user data folder (install_layout.hpp).
inline constexpr std::string_view SETTING_FILE_NAME = "kelmiro_centre.txt";

// Whether a libpq connection string carries a password: a `password` keyword, or in the
// URI form a password after the user name or a `password` parameter.
bool holds_password(std::string_view conninfo);

// Keeps `conninfo` as the setting in `data_dir`, and says so on host.out; refused, with
// the reason on host.err, when it holds a password or is not one line.
int keep_setting(const std::string& conninfo, const std::filesystem::path& data_dir,
                 const report_program::Host& host);

// The kept string; nothing when none is kept or it cannot be used (said on host.err,
// with `status` the exit status to give).
std::optional<std::string> kept_setting(const std::filesystem::path& data_dir, const report_program::Host& host,
                                        int& status);

}  // namespace kelmiro::centre
