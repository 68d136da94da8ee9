// See report_program.hpp. Every path goes through path_from_utf8 and utf8_of, so that a
// profile folder or a player's name in Hangul reaches the file system and the console
// unharmed on Windows as on Linux.
#include "report_program.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "centre.hpp"
#include "centre_setting.hpp"
#include "system/install_layout.hpp"
#include "system/local_time.hpp"
#include "household/player_session.hpp"
#include "household/player_store.hpp"
#include "report_html.hpp"
#include "sessions/answer_report.hpp"
#include "sessions/session_name.hpp"
#include "sessions/session_report.hpp"
#include "sessions/shared_session_logger.hpp"

namespace kelmiro::report_program {

namespace fs = std::filesystem;

namespace {

// Turns a list of UTF-8 arguments into either a centre command or a written HTML report. run has
// parse_options settle the whole command line first, so a refused one has touched no file. Most
// centre commands end inside run's switch; the local report and the centre's report both fill the
// same list of player reports and then share the building, writing and opening of the page. For a
// local report, choose_sources names the files and source_records turns each into JSON, with the
// answers file joined in. A failure on the way returns its exit status before the earlier page is
// replaced.
const char* USAGE =
    "사용법: kelmiro-report [--out 파일] [--no-open] [--now YYYY-MM-DDTHH:MM:SS] [--player 이름] [세션 파일]\n"
    "  세션 파일이 없으면 게임이 기록을 쓰는 곳의 파일을 읽습니다 (사용자가 있으면 모든 사용자의 파일).\n"
    "  세션 파일 옆의 답 기록 파일(..._answers.csv)도 함께 읽습니다.\n"
    "  --out 파일     보고서를 쓸 곳 (기본: 사용자 데이터 폴더의 kelmiro_report.html)\n"
    "  --no-open      보고서를 브라우저로 열지 않습니다\n"
    "  --now 시각     '지금'으로 삼을 현지 시각 (기본: 이 컴퓨터의 현재 시각)\n"
    "  --player 이름  그 사용자의 기록만 보여 줍니다\n"
    "  --folder 폴더  게임의 기록 폴더 대신 이 폴더의 기록을 읽습니다\n"
    "기관(PostgreSQL) 명령 (연결문자열: libpq 연결 문자열 또는 service=이름):\n"
    "  kelmiro-report --init-centre 연결문자열           기관 데이터베이스를 한 번 만듭니다\n"
    "  kelmiro-report --add-device 연결문자열 이름 pc|tablet  기기를 더합니다\n"
    "  kelmiro-report --keep-password 연결문자열          표준 입력의 비밀번호를 확인하고 이 계정에 보관합니다\n"
    "  kelmiro-report --residents 연결문자열 [merge 주민 주민 | split 기기 사용자]\n"
    "  kelmiro-report --centre 연결문자열                 기관 연결 문자열을 저장합니다 (암호는 넣지 않습니다)\n"
    "  kelmiro-report --push [연결문자열] [--folder 폴더] 이 기기의 새 기록을 기관으로 보냅니다 (없으면 저장된 것)\n"
    "  kelmiro-report --import 파일.zip --push [연결문자열]  태블릿이 만든 ZIP 파일의 새 기록을 보냅니다\n"
    "  kelmiro-report --from 연결문자열 [--out 파일] [--no-open] [--now 시각]  기관 전체의 보고서\n";

// The name a guest's rows are shown under beside the players': the game's own.
constexpr std::string_view GUEST_NAME = players::player_text("guest");

// YYYY-MM-DDTHH:MM:SS, the form of the session file's own times.
bool is_local_time(std::string_view text) {
    // A 'd' stands for one digit and the rest for itself: "2024-05-01 10:00:00" fails at index 10,
    // where the form has T. Digits are judged by place, not by the range of a month or an hour.
    constexpr std::string_view FORM = "dddd-dd-ddTdd:dd:dd";
    // Equal lengths first, so that the loop may index both texts by the same `i`.
    if (text.size() != FORM.size()) return false;
    for (std::size_t i = 0; i < FORM.size(); ++i) {
        if (FORM[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != FORM[i]) return false;
    }
    return true;
}


// Written beside its place first and moved over it, so that a page open in a browser is
// never seen half written.
bool write_page(const fs::path& out, const std::string& page, std::string& error) {
    std::error_code ec;
    // The result is not looked at: a folder that could not be made shows as the failed open below.
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    // concat adds to the name itself, so kelmiro_report.html becomes kelmiro_report.html.part in
    // the same folder, and the rename stays within one directory.
    const fs::path temporary = fs::path(out).concat(".part");
    {
        // The block closes the file before the rename; Windows would not move it while it is open.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        // The flush belongs to the test: a full disk may show only there, and in the destructor
        // the error would be lost.
        if (!file || !file.write(page.data(), static_cast<std::streamsize>(page.size())) || !file.flush()) {
            // Taken before the close and the remove, which may change errno.
            error = std::strerror(errno);
            file.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, out, ec);
    if (ec) {
        // The message is copied first because the remove reuses `ec`.
        error = ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Never gives Command::report, so parse_options can read that value as "no command yet".
std::optional<Command> centre_command(std::string_view arg) {
    if (arg == "--init-centre") return Command::init_centre;
    if (arg == "--add-device") return Command::add_device;
    if (arg == "--keep-password") return Command::keep_password;
    if (arg == "--residents") return Command::residents;
    if (arg == "--push") return Command::push;
    if (arg == "--from") return Command::from;
    if (arg == "--centre") return Command::keep_centre;
    return std::nullopt;
}

}  // namespace

// Each option consumes its value by advancing `i`. An option that lacks its value, or a --now of
// the wrong form, matches no branch and ends in the last one, which refuses the whole line. A
// repeated --out, --now, --player or --folder replaces the earlier value.
std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "--no-open") {
            options.open = false;
        } else if (arg == "--out" && has_value) {
            options.out = path_from_utf8(args[++i]);
        } else if (arg == "--now" && has_value && is_local_time(args[i + 1])) {
            options.now = args[++i];
        } else if (arg == "--player" && has_value) {
            options.player = args[++i];
        } else if (arg == "--folder" && has_value) {
            options.folder = path_from_utf8(args[++i]);
        } else if (arg == "--import" && has_value && !options.import_zip) {
            options.import_zip = path_from_utf8(args[++i]);
        } else if (const auto command = centre_command(arg);
                   command && options.command == Command::report &&
                   (has_value || *command == Command::push)) {
            // Reached only while no command has been taken, so a second one falls through to the
            // refusal. All but --push need a value after them.
            options.command = *command;
            // --push alone (or before its other options) pushes to the kept centre.
            if (*command != Command::push || (has_value && !args[i + 1].starts_with("--")))
                options.conninfo = args[++i];
            // These two take further words up to the next "--" option: `--add-device service=x
            // desk tablet` gives the words "desk" and "tablet". For residents the words are passed
            // on uncounted.
            if (*command == Command::add_device || *command == Command::residents) {
                while (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.words.push_back(args[++i]);
            }
        } else if (!arg.empty() && arg[0] != '-' && !options.session_file) {
            // Only the first bare word is a session file; a second one, or an empty argument, is
            // refused.
            options.session_file = path_from_utf8(arg);
        } else {
            return std::nullopt;
        }
    }
    // A named file is one file: it has no players to choose among.
    if (options.player && options.session_file) return std::nullopt;
    // A tablet's ZIP is only ever pushed, and it stands in for the folder.
    if (options.import_zip && (options.command != Command::push || options.folder)) return std::nullopt;
    if (options.command == Command::report) return options;
    // The centre's commands take only their own options.
    const bool report_options = options.out || !options.open || !options.now.empty();
    // A stray word after `--push service=x` was taken as a session file above, and is refused
    // through this flag.
    const bool files = options.player || options.session_file;
    // --from makes a page, so it keeps the report options but reads no local files; --push reads a
    // folder but makes no page; the others take neither. add_device needs exactly a name and a
    // kind, which run indexes without another check, and then shares the default's test.
    switch (options.command) {
        case Command::from:
            if (files || options.folder) return std::nullopt;
            break;
        case Command::push:
            if (files || report_options) return std::nullopt;
            break;
        case Command::add_device:
            if (options.words.size() != 2) return std::nullopt;
            [[fallthrough]];
        default:
            if (files || report_options || options.folder) return std::nullopt;
    }
    return options;
}

// Three outcomes: the bytes; an empty text with `missing` set when there is no file; nothing when
// the file is there but cannot be read. An empty file gives an empty text with `missing` false.
std::optional<std::string> read_bytes(const fs::path& path, bool& missing) {
    std::error_code ec;
    // When exists itself fails, the file does not count as missing; the open below then decides
    // whether it can be read.
    missing = !fs::exists(path, ec) && !ec;
    if (missing) return std::string();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in one piece when the size is known (an answers file of years is tens of
    // megabytes); a stream's copy of a copy was a good part of the program's time.
    const auto size = fs::file_size(path, ec);
    if (!ec) {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (in.bad()) return std::nullopt;
        // A file that shrank after its size was taken gives fewer bytes: with 100 expected and 80
        // read, the 20 trailing zeros are cut off.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        // A file that grew while it was read: the rest too.
        if (in.peek() == std::char_traits<char>::eof()) return bytes;
        std::ostringstream rest;
        rest << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return bytes + std::move(rest).str();
    }
    std::ostringstream bytes;
    // With nothing to copy, the failbit is set on `bytes` and not on `in`, so an empty file still
    // passes the test below.
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

// char8_t tells the path that the text is UTF-8; from plain char, Windows would read it in the
// ANSI code page.
fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The same form that is_local_time asks of --now, so run can use either one. Its 19 characters and
// the ending zero fit the buffer.
std::string local_now() {
    const std::tm local = local_calendar(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Decides which files are read and under which names: the named file, else the chosen player, else
// every player and the guest. Either `problem` is set or there is at least one source, never both.
Choice choose_sources(const Options& options, const fs::path& session_dir) {
    Choice choice;
    if (options.session_file) {
        // The empty name on a lone source makes report_page give the single report, without an
        // overview of players.
        choice.sources.push_back({"", fs::absolute(*options.session_file)});
        return choice;
    }
    const fs::path guest_file = fs::absolute(session_dir / session_name::file_name(session_name::GAME_KEY));
    // The store reads the list as the game does: players whose list line was lost come
    // back from their folders, and what it skipped it says on standard error.
    players::PlayerStore store(session_dir);
    const std::vector<players::Player> list = store.load().players;
    auto file_of = [&](const players::Player& p) {
        return fs::absolute(players::player_session_file(session_dir, p.id, session_name::GAME_KEY));
    };

    if (options.player) {
        // Both sides are compared by name_key, never by the names as typed or stored.
        const std::string wanted = players::name_key(*options.player);
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const players::Player& p) { return players::name_key(p.name) == wanted; });
        if (list.empty()) {
            choice.problem = "사용자가 아직 없습니다. --player 없이 실행하면 이 컴퓨터의 기록을 보여 줍니다.";
        } else if (found == list.end() && wanted == players::name_key(GUEST_NAME)) {
            // Only when no player matches, so a player who bears the guest's name comes first. The
            // file need not exist; source_records reports that.
            choice.sources.push_back({std::string(GUEST_NAME), guest_file});
        } else if (found == list.end()) {
            std::string names;
            for (const players::Player& p : list) names += (names.empty() ? "" : ", ") + p.name;
            choice.problem = wanted.empty() ? "--player 뒤에 사용자 이름을 주세요 (있는 사용자: " + names + ")"
                                            : "이 이름의 사용자가 없습니다: " + players::tidy_name(*options.player) +
                                                  " (있는 사용자: " + names + ")";
        } else {
            choice.sources.push_back({found->name, file_of(*found)});
        }
        return choice;
    }

    // A game without players has just the one file, shown unnamed.
    if (list.empty()) {
        choice.sources.push_back({"", guest_file});
        return choice;
    }
    for (const players::Player& p : list) choice.sources.push_back({p.name, file_of(p)});
    std::error_code ec;
    // The guest comes last, and only with a file, so a household without guest games gets no empty
    // part.
    if (fs::exists(guest_file, ec)) choice.sources.push_back({std::string(GUEST_NAME), guest_file});
    return choice;
}

// Gives one source's records JSON, or nothing when the session file cannot be read, which ends the
// run. `alone` only decides whether a missing file is worth a message.
std::optional<std::string> source_records(const Source& source, std::string_view now, bool alone, std::ostream& err) {
    bool missing = false;
    const auto bytes = read_bytes(source.file, missing);
    if (!bytes) {
        err << "kelmiro-report: 세션 파일을 읽을 수 없습니다: " << utf8_of(source.file) << "\n";
        return std::nullopt;
    }
    // Among several players, one who never played is no news.
    if (missing && alone) err << "kelmiro-report: 세션 파일이 아직 없습니다: " << utf8_of(source.file) << "\n";
    // A missing file goes through here too, as an empty text, so its player still gets a part in
    // the page.
    std::string records = session_report::file_records_json(*bytes, session_name::GAME_KEY, now);
    // The answers file beside it adds the answer times; without one (older history, or
    // a file copied alone) the report is what the session file says.
    const fs::path answers_file = answer_report::answers_file_beside(source.file);
    bool no_answers = false;
    // Trouble with the answers costs only the answer times: an unreadable file is reported and the
    // records go on without them, a missing one is passed over silently.
    if (const auto answers = read_bytes(answers_file, no_answers); !answers) {
        err << "kelmiro-report: 답 기록 파일을 읽을 수 없어 답하는 시간 없이 씁니다: " << utf8_of(answers_file) << "\n";
    } else if (!no_answers) {
        records = answer_report::with_answers(std::move(records), answer_report::answers_json(*answers));
    }
    return records;
}

// Returns the program's exit status; the streams, the browser and the password prompt come from
// `host`, which keeps this function the same on every platform.
int run(const std::vector<std::string>& args, const Host& host) {
    const auto options = parse_options(args);
    if (!options) {
        host.err << USAGE;
        return EXIT_USAGE;
    }
    const fs::path session_dir = options->folder ? fs::absolute(*options->folder) : default_session_dir();
    switch (options->command) {
        case Command::init_centre: return centre::init_centre(options->conninfo, host);
        case Command::add_device: return centre::add_device(options->conninfo, options->words[0], options->words[1], host);
        case Command::keep_password: return centre::keep_password(options->conninfo, host);
        case Command::residents: return centre::residents(options->conninfo, options->words, host);
        case Command::keep_centre: return centre::keep_setting(options->conninfo, user_data_dir(), host);
        case Command::push: {
            // What is returned if kept_setting gives no string and leaves `status` alone.
            int status = EXIT_USAGE;
            const auto conninfo = options->conninfo.empty() ? centre::kept_setting(user_data_dir(), host, status)
                                                            : std::optional<std::string>(options->conninfo);
            if (!conninfo) return status;
            // parse_options refuses --import together with --folder, so the ZIP never hides a
            // folder that was asked for.
            return options->import_zip ? centre::push_zip(*conninfo, fs::absolute(*options->import_zip), host)
                                       : centre::push(*conninfo, session_dir, host);
        }
        case Command::report:
        case Command::from: break;
    }

    // Taken once, so that all players' reports are made for the same moment even if reading takes
    // a while.
    const std::string now = options->now.empty() ? local_now() : options->now;
    std::vector<report_view::PlayerReport> reports;
    if (options->command == Command::from) {
        int status = EXIT_FAILED;
        auto centre_reports = centre::centre_reports(options->conninfo, now, host, status);
        if (!centre_reports) return status;
        reports = std::move(*centre_reports);
    } else {
        const Choice choice = choose_sources(*options, session_dir);
        if (!choice.problem.empty()) {
            host.err << "kelmiro-report: " << choice.problem << "\n";
            // A problem here is a wrong choice of player, not a failed read, hence the usage
            // status.
            return EXIT_USAGE;
        }
        for (const Source& source : choice.sources) {
            auto records = source_records(source, now, choice.sources.size() == 1, host.err);
            // One unreadable file stops the whole report, rather than leaving a player out of the
            // page unnoticed.
            if (!records) return EXIT_FAILED;
            reports.push_back({source.name, std::move(*records)});
        }
    }
    const std::string page = report_view::report_page(reports);

    const fs::path out = fs::absolute(options->out.value_or(user_data_dir() / "kelmiro_report.html"));
    std::string error;
    if (!write_page(out, page, error)) {
        host.err << "kelmiro-report: 보고서를 쓸 수 없습니다: " << utf8_of(out) << ": " << error << "\n";
        return EXIT_FAILED;
    }
    // Flushed before the browser is started, so that the path is already on screen if opening
    // fails and the next message points to it.
    host.out << "보고서를 썼습니다: " << utf8_of(out) << "\n" << std::flush;
    if (options->open && !host.open_in_browser(out)) {
        host.err << "kelmiro-report: 브라우저로 열지 못했습니다. 위 파일을 직접 열어 주세요.\n";
        // The page is already written at this point; the separate status tells a caller that only
        // the opening failed.
        return EXIT_NOT_OPENED;
    }
    return EXIT_WRITTEN;
}

}  // namespace kelmiro::report_program
