// The platform-free part of starting an installer: how Windows command lines are written.
#include "installer_process.h"

namespace engine {

std::wstring quote_windows_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each stands for two, and the
        // quote itself is escaped with one more.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote must not be escaped by backslashes the argument ends with.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L'"';
}

} // namespace engine
