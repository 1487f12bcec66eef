// The updater's file-system calls on Windows, with the wide Win32 calls. "For the user alone"
// is a protected access list that grants the current user everything and nobody else anything,
// so an installer cannot be swapped by another account between its check and its run.
#include "updater_files.h"

#include "paths.h"

#include <windows.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <random>
#include <vector>

namespace engine {

namespace {

// A security descriptor that lets only the current user in; freed with the object.
class private_security {
  public:
    private_security() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        wchar_t* sid = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            // Protected (no inherited entries), full access for the user, inherited by what is made inside.
            const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                 nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~private_security() { LocalFree(descriptor_); }
    private_security(const private_security&) = delete;
    private_security& operator=(const private_security&) = delete;

    // Null when no descriptor could be made: then nothing is created.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

HANDLE as_handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

path_kind look_at_path(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return path_kind::none;
    // A link (a reparse point), a folder or a device is never opened or run.
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return path_kind::other;
    return path_kind::regular;
}

std::wstring updater_directory_of_user(const std::wstring& current_directory) {
    // Installers are large and belong to this machine: the local folder is preferred, so that
    // they do not travel with a roaming profile.
    for (const KNOWNFOLDERID& id : {FOLDERID_LocalAppData, FOLDERID_RoamingAppData}) {
        wchar_t* found = nullptr;
        const bool known = SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found));
        const std::wstring base = known ? found : L"";
        CoTaskMemFree(found);
        if (!is_directory(base))
            continue;
        // Nobody else may place or swap a program here that the user will run.
        const std::wstring folder = base + L"\\QuarrowWebUpdater";
        if (make_private_directory(folder))
            return folder;
    }
    return current_directory;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_absolute_path(const std::wstring& path) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z')) &&
        path[1] == L':' && separator(path[2]))
        return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

bool make_private_directory(const std::wstring& path) {
    private_security security;
    if (security.attributes() == nullptr)
        return false;
    return CreateDirectoryW(path.c_str(), security.attributes()) ||
           (GetLastError() == ERROR_ALREADY_EXISTS && is_directory(path));
}

bool remove_file(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != 0;
}

bool rename_file(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool read_file_blocks(const std::wstring& path,
                      const std::function<void(const unsigned char*, std::size_t)>& take) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<unsigned char> block(1 << 20);
    bool read_whole = false;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
            break;
        if (got == 0) {
            read_whole = true;
            break;
        }
        take(block.data(), got);
    }
    CloseHandle(file);
    return read_whole;
}

private_file::~private_file() {
    close();
}

bool private_file::create(const std::wstring& prefix) {
    private_security security;
    if (security.attributes() == nullptr)
        return false;
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters / sizeof letters[0] - 1)];
        // CREATE_NEW fails on any name that exists, a link included.
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(file);
            path_ = name;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool private_file::write(const void* bytes, std::size_t count) {
    const auto* from = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD piece = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
        DWORD wrote = 0;
        if (!WriteFile(as_handle(handle_), from, piece, &wrote, nullptr) || wrote == 0)
            return false;
        from += wrote;
        count -= wrote;
    }
    return true;
}

bool private_file::close() {
    if (handle_ == -1)
        return true;
    const bool closed = CloseHandle(as_handle(handle_)) != 0;
    handle_ = -1;
    return closed;
}

} // namespace engine
