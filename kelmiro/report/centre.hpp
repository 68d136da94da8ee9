// The centre's commands of kelmiro-report: a centre's PostgreSQL database that every
// device pushes its players' rows to, and the report of every resident read back from it.
// The rows stay exactly the bytes the game wrote; the database keeps them once each,
// keyed by (device, local player, the row's SHA-256, its occurrence). Built with libpq
// (centre_admin.cpp, centre_push.cpp, centre_read.cpp), which the game itself never links.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "report_html.hpp"
#include "report_program.hpp"

namespace kelmiro::centre {

// The schema, the read-only report role and the group of the devices' roles, made once
// by whoever runs the server.
int init_centre(const std::string& conninfo, const report_program::Host& host);

// A device's own login role, allowed only to add rows for that device; prints what the
// device must be given. `kind` is "pc" or "tablet".
int add_device(const std::string& conninfo, const std::string& label, const std::string& kind,
               const report_program::Host& host);

// The password of the connection's user, read once through host.read_password, checked
// by logging in with it, then kept for the account that runs this (credentials.hpp), so
// that every later command finds it. Says in Korean for whom and where, never the password.
int keep_password(const std::string& conninfo, const report_program::Host& host);

// The residents and which device's players they are; with `words` "merge A B" or
// "split DEVICE PLAYER", a change of that mapping, said in Korean.
int residents(const std::string& conninfo, const std::vector<std::string>& words, const report_program::Host& host);

// Every local player's session and answer rows, and the guest's, that the centre does not
// hold yet, in one transaction. `session_dir` is the folder of the guest's session file.
int push(const std::string& conninfo, const std::filesystem::path& session_dir, const report_program::Host& host);

// The same push from a tablet's ZIP (the page's file for the centre), read in memory: its
// entries stand for the tablet's folder, its device UUID is the one the page keeps.
int push_zip(const std::string& conninfo, const std::filesystem::path& zip_file, const report_program::Host& host);

// Every resident's part of the report, from the centre's rows, in the order of the
// residents; nothing when the database could not be read (said on host.err, with
// `status` the exit status to give).
std::optional<std::vector<report_view::PlayerReport>> centre_reports(const std::string& conninfo,
                                                                     const std::string& now,
                                                                     const report_program::Host& host, int& status);

}  // namespace kelmiro::centre
