// The entries of a tablet's ZIP for the centre, read in memory: exactly what the page's
// zip.js writes (stored entries, UTF-8 names, no data descriptor, no ZIP64) and nothing
// else, so that nothing of the file is ever written to the disk. Names are relative and
// plain: a `..`, an empty or `.` part, an absolute path, a drive letter or a backslash
// refuses the whole file. Pure: no files.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kelmiro::centre {

struct ZipRead {
    std::map<std::string, std::string> entries;  // name -> bytes
    std::string problem;                         // one Korean sentence when the file is refused
};

ZipRead read_zip(std::string_view file);

}  // namespace kelmiro::centre
