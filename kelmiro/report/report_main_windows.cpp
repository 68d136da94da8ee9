// kelmiro-report on Windows: the arguments read as UTF-16 from the command line (a narrow
// argv would have gone through the ANSI code page), the page handed to the default
// browser by ShellExecuteW, the messages written to the console it was started from
// (console.hpp), and a password read from that console with its echo off. Started from
// the Start menu there is no console: a failure is then shown in a message box, since
// nobody would see it otherwise.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "system/console.hpp"
#include "report_program.hpp"

namespace {

std::string utf8_of(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string text(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    return text;
}

std::wstring wide_of(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::vector<std::string> arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(utf8_of(wide[i]));
    LocalFree(wide);
    return args;
}

// The page opened as a double click in Explorer would: the user's default browser.
bool open_in_browser(const std::filesystem::path& page) {
    // The shell asks for COM on this thread; a failure here leaves ShellExecuteW to try anyway.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    return result > 32;
}

// The standard input we were given (a pipe, a file, a console), else the console of the
// terminal we were started from: a windowed program has none of its own.
HANDLE input_handle() {
    const HANDLE given = GetStdHandle(STD_INPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) return given;
    if (!kelmiro::console_err_reachable()) return INVALID_HANDLE_VALUE;
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// A console line as UTF-16 without its echo, then back to UTF-8; a pipe's line as its bytes.
std::optional<std::string> read_password(const std::string& prompt) {
    const HANDLE in = input_handle();
    if (in == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string line;
    bool got = false;
    DWORD shown = 0;
    if (GetConsoleMode(in, &shown)) {
        kelmiro::console_err() << prompt << std::flush;
        SetConsoleMode(in, (shown | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
        std::wstring wide;
        wchar_t part[128];
        DWORD count = 0;
        while (wide.find(L'\n') == std::wstring::npos && ReadConsoleW(in, part, 128, &count, nullptr) && count > 0) {
            wide.append(part, count);
        }
        SetConsoleMode(in, shown);
        kelmiro::console_err() << "\n" << std::flush;
        got = !wide.empty();
        if (const std::size_t end = wide.find_first_of(L"\r\n"); end != std::wstring::npos) wide.erase(end);
        line = utf8_of(wide.c_str());
        SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    } else {
        // One byte at a time: nothing after the line is taken from whoever feeds us.
        char byte = 0;
        DWORD count = 0;
        while (ReadFile(in, &byte, 1, &count, nullptr) && count == 1) {
            got = true;
            if (byte == '\n') break;
            line += byte;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (!got) return std::nullopt;
    return line;
}

// Everything written to the error stream, also kept for the message box.
class KeepingBuffer : public std::streambuf {
public:
    explicit KeepingBuffer(std::ostream& to) : to_(to) {}
    const std::string& kept() const { return kept_; }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            kept_.push_back(static_cast<char>(c));
            to_.put(static_cast<char>(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        kept_.append(text, static_cast<std::size_t>(count));
        to_.write(text, count);
        return count;
    }
    int sync() override { return to_.flush() ? 0 : -1; }

private:
    std::ostream& to_;
    std::string kept_;
};

}  // namespace

int main() {
    using namespace kelmiro;
    // The players' list says on the C runtime's stderr what it skipped.
    connect_c_stderr();
    KeepingBuffer kept(console_err());
    std::ostream err(&kept);
    err.setf(std::ios::unitbuf);
    const int status = report_program::run(arguments(), report_program::Host{console_out(), err, open_in_browser, read_password});
    if (status != report_program::EXIT_WRITTEN && !console_err_reachable()) {
        std::string text = kept.kept();
        if (text.rfind("kelmiro-report: ", 0) == 0) text.erase(0, 16);
        MessageBoxW(nullptr, wide_of(text).c_str(), L"켈미로 기록", MB_OK | MB_ICONWARNING);
    }
    return status;
}
