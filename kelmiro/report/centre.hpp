// The centre's commands of kelmiro-report: a centre's PostgreSQL database that every
// device pushes its players' rows to, and the report of every resident read back from it.
// The rows stay exactly the bytes the game wrote; the database keeps them once each,
// keyed by (device, local player, the row's SHA-256, its occurrence). Built with libpq
// where the build has it (centre_admin.cpp, centre_push.cpp, centre_read.cpp), else every command says it is missing
// (centre_none.cpp); the game itself never links libpq.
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
