// The console on Windows; see console.hpp. The program is built as a windowed one (no
// console of its own): it writes to the console it was started from, in UTF-16 so that
// Korean reads right, or the raw UTF-8 bytes where the output is a pipe or a file. The C
// runtime's text mode is left out on purpose: it turns UTF-8 into the console's code
// page and garbles Hangul.
#include "system/console.hpp"

#include <windows.h>

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

#include "text/utf8.hpp"

namespace kelmiro {
namespace {

// The console of the parent process (a terminal), attached once for both streams.
HANDLE parent_console() {
    static const HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE;
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}

// A handle given by whoever started us (a pipe, a file, a console), else the parent's console.
HANDLE output_handle(DWORD which) {
    const HANDLE given = GetStdHandle(which);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) return given;
    return parent_console();
}

class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(DWORD which) : which_(which) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending_.push_back(static_cast<char>(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override {
        // A character cut between two writes would reach the console as two bad ones.
        const std::size_t ready = utf8::whole_characters_length(pending_);
        if (ready == 0) return 0;
        const bool written = write(pending_.substr(0, ready));
        pending_.erase(0, ready);
        return written ? 0 : -1;
    }

private:
    bool write(const std::string& text) {
        const HANDLE out = output_handle(which_);
        if (out == INVALID_HANDLE_VALUE) return true;  // nobody to tell: started from Explorer
        DWORD mode = 0;
        if (GetConsoleMode(out, &mode)) {
            const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
            DWORD done = 0;
            return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr) != 0;
        }
        std::size_t sent = 0;
        while (sent < text.size()) {
            DWORD done = 0;
            if (!WriteFile(out, text.data() + sent, static_cast<DWORD>(text.size() - sent), &done, nullptr) ||
                done == 0)
                return false;
            sent += done;
        }
        return true;
    }

    DWORD which_;
    std::string pending_;
};

}  // namespace

bool console_err_reachable() { return output_handle(STD_ERROR_HANDLE) != INVALID_HANDLE_VALUE; }

void connect_c_stderr() {
    const HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) return;
    if (parent_console() == INVALID_HANDLE_VALUE) return;
    if (_wfreopen(L"CONOUT$", L"w", stderr) != nullptr) setvbuf(stderr, nullptr, _IONBF, 0);
}

std::ostream& console_out() {
    static ConsoleBuffer buffer(STD_OUTPUT_HANDLE);
    static std::ostream stream(&buffer);
    return stream;
}

std::ostream& console_err() {
    static ConsoleBuffer buffer(STD_ERROR_HANDLE);
    static std::ostream stream(&buffer);
    stream.setf(std::ios::unitbuf);
    return stream;
}

}  // namespace kelmiro
