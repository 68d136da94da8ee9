// The centre database's password, kept for the account that pushes and never by the game:
// on Linux in libpq's own password file (~/.pgpass, 0600), which libpq reads itself; on
// Windows protected with DPAPI for the current user, since libpq checks no file
// permissions there, and handed to libpq in memory. Nothing here logs or prints a
// password, nor puts one into an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmiro::credentials {

// The connection a password is kept for, as libpq resolves it. On Linux an empty field
// matches any value of it; on Windows the four fields, each ended by a NUL, are DPAPI's
// extra entropy, binding the kept password to its target.
struct Target {
    std::string host, port, dbname, user;
};

// Windows: the password kept for this target by this account, decrypted in memory; nothing
// when none is kept or it cannot be decrypted (another account's, a damaged file). Linux:
// always nothing, since libpq finds it in ~/.pgpass itself.
std::optional<std::string> saved_password(const Target& target);

// Keeps the password for this target, replacing the one kept before. Windows: protected
// with DPAPI under %APPDATA%\Kelmiro\centre\. Linux: the target's line of the password
// file (PGPASSFILE where set, else ~/.pgpass), written first, every other line kept, the
// file made 0600. False with a reason in *error (never the password) when it could not.
bool save_password(const Target& target, std::string_view password, std::string* error);

// Where save_password keeps them, in UTF-8, for a sentence that tells the user: the
// password file on Linux, the folder of the protected files on Windows. Empty when there
// is no such place (no home folder).
std::string keeping_place();

}  // namespace kelmiro::credentials
