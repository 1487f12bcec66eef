// The single-instance guard on Windows. The claim is the named mutex "Global\<name>": created not
// owned and never waited on, it only exists while a Tolvane holds it, machine-wide across users
// and sessions, and the system closes it when the process ends, however it ends. Another user's
// Tolvane makes CreateMutexW fail with access denied (the mutex carries its creator's default
// access rules), which also means "taken".
//
// A second start reaches the running one through the named pipe "\\.\pipe\<name>-show", one line
// "show\n" per connection. The pipe admits its creator's user alone (its access list names that
// user only; the default list would let everyone read), refuses remote clients, and has exactly
// one instance, made with FILE_FLAG_FIRST_PIPE_INSTANCE, so nobody can sit on the name beside it.
// Each client is checked once more by the user of its process's token. The pipe is served by a
// thread of its own with overlapped I/O, so a connection that says nothing is dropped after two
// seconds and stopping is immediate; the program's own threads never wait on it.
#include "app/single_instance.h"

#include "engine/text_conversion_win.h"

#include <windows.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr DWORD CONNECTION_TIMEOUT_MS = 2000;
// A second start waits for a busy pipe for at most about half a second.
constexpr int CONNECT_ATTEMPTS = 5;
constexpr DWORD CONNECT_WAIT_MS = 100;

std::wstring mutex_name(const std::string& name) {
    return L"Global\\" + engine::utf8_to_wide(name);
}

std::wstring pipe_name(const std::string& name) {
    return L"\\\\.\\pipe\\" + engine::utf8_to_wide(name) + L"-show";
}

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user of a process's token, as a copy of its SID; empty when it cannot be read.
std::vector<unsigned char> token_user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    Handle token_owner(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const SID* sid = static_cast<const SID*>(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    const DWORD length = GetLengthSid(const_cast<SID*>(sid));
    const auto* bytes = reinterpret_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + length);
}

} // namespace

InstanceClaim claim_single_instance(const std::string& name) {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name(name).c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        if (error == ERROR_ACCESS_DENIED)
            return {false, name, -1}; // another user's Tolvane holds it
        return {true, name, -1};      // no way to hold it: better to run twice than never
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return {false, name, -1};
    }
    // Held on purpose until the process ends.
    return {true, name, reinterpret_cast<std::intptr_t>(mutex)};
}

void release_instance_claim(InstanceClaim& claim) {
    if (claim.held != -1)
        CloseHandle(reinterpret_cast<HANDLE>(claim.held));
    claim.held = -1;
    claim.claimed = false;
}

bool instance_running(const std::string& name) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name(name).c_str());
    if (mutex != nullptr) {
        CloseHandle(mutex);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

namespace {

// Waits for an overlapped operation on handle for at most timeout_ms; cancels it if it is still
// under way. True when it completed with success.
bool wait_for_io(HANDLE handle, OVERLAPPED& io, BOOL started, DWORD timeout_ms) {
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    DWORD bytes = 0;
    if (WaitForSingleObject(io.hEvent, timeout_ms) != WAIT_OBJECT_0)
        CancelIoEx(handle, &io);
    return GetOverlappedResult(handle, &io, &bytes, TRUE) != 0;
}

} // namespace

bool ask_running_instance_to_show(const std::string& name) {
    const std::wstring pipe = pipe_name(name);
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
        // Identification only: the running instance may learn who asks, never act as the asker.
        HANDLE handle =
            CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            Handle connection(handle);
            Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            if (!event)
                return false;
            OVERLAPPED io{};
            io.hEvent = event.get();
            const DWORD length = static_cast<DWORD>(strlen(SHOW_MAIN_WINDOW_REQUEST));
            if (!wait_for_io(handle, io, WriteFile(handle, SHOW_MAIN_WINDOW_REQUEST, length, nullptr, &io),
                             CONNECTION_TIMEOUT_MS))
                return false;
            // Closing at once could drop the line before the instance has read it (Wine does), so
            // this waits until the instance hangs up (it never writes), for a moment at most.
            char nothing = 0;
            io = OVERLAPPED{};
            io.hEvent = event.get();
            wait_for_io(handle, io, ReadFile(handle, &nothing, 1, nullptr, &io), CONNECTION_TIMEOUT_MS);
            return true;
        }
        if (GetLastError() != ERROR_PIPE_BUSY)
            return false;
        // Busy with another connection (at most two seconds each): wait a little for it.
        WaitNamedPipeW(pipe.c_str(), CONNECT_WAIT_MS);
    }
    return false;
}

struct InstanceRequests {
    Handle pipe;
    Handle stop;                     // manual-reset event: set once, ends the thread
    Handle io_done;                  // the overlapped operations' event
    std::vector<unsigned char> user; // this process's user, the only one heard
    std::function<void()> show_main_window;
    std::thread thread;
};

namespace {

enum class Wait { done, stopped, timed_out, failed };

// Waits for the pending overlapped operation; cancels it unless it completed.
Wait finish_io(InstanceRequests* requests, OVERLAPPED& io, DWORD timeout_ms, DWORD& bytes) {
    HANDLE events[2] = {requests->stop.get(), requests->io_done.get()};
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, timeout_ms);
    if (woke == WAIT_OBJECT_0 + 1) {
        return GetOverlappedResult(requests->pipe.get(), &io, &bytes, FALSE) ? Wait::done : Wait::failed;
    }
    CancelIoEx(requests->pipe.get(), &io);
    GetOverlappedResult(requests->pipe.get(), &io, &bytes, TRUE); // the operation may no longer use io
    if (woke == WAIT_OBJECT_0)
        return Wait::stopped;
    return woke == WAIT_TIMEOUT ? Wait::timed_out : Wait::failed;
}

bool client_is_this_user(InstanceRequests* requests) {
    ULONG pid = 0;
    if (!GetNamedPipeClientProcessId(requests->pipe.get(), &pid))
        return false;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return false;
    const std::vector<unsigned char> user = token_user_of(process.get());
    return !user.empty() && user == requests->user;
}

// Reads at most LONGEST_INSTANCE_REQUEST bytes: until a line ends, the client closes, or the
// connection's time is up. False when stopping.
bool read_request(InstanceRequests* requests, std::string& received) {
    const ULONGLONG deadline = GetTickCount64() + CONNECTION_TIMEOUT_MS;
    while (received.size() < LONGEST_INSTANCE_REQUEST && received.find('\n') == std::string::npos) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return true;
        char buffer[LONGEST_INSTANCE_REQUEST];
        OVERLAPPED io{};
        io.hEvent = requests->io_done.get();
        DWORD bytes = 0;
        const DWORD wanted = static_cast<DWORD>(LONGEST_INSTANCE_REQUEST - received.size());
        if (!ReadFile(requests->pipe.get(), buffer, wanted, nullptr, &io) &&
            GetLastError() != ERROR_IO_PENDING)
            return true; // the client has gone (ERROR_BROKEN_PIPE) or the read failed
        const Wait wait = finish_io(requests, io, static_cast<DWORD>(deadline - now), bytes);
        if (wait == Wait::stopped)
            return false;
        if (wait != Wait::done || bytes == 0)
            return true;
        received.append(buffer, bytes);
    }
    return true;
}

void serve(InstanceRequests* requests) {
    while (WaitForSingleObject(requests->stop.get(), 0) != WAIT_OBJECT_0) {
        OVERLAPPED io{};
        io.hEvent = requests->io_done.get();
        bool connected = ConnectNamedPipe(requests->pipe.get(), &io) != 0;
        if (!connected) {
            const DWORD error = GetLastError();
            if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) {
                // A client came between two waits, and may have gone again: what it wrote is
                // still there to read.
                connected = true;
            } else if (error == ERROR_IO_PENDING) {
                DWORD ignored = 0;
                const Wait wait = finish_io(requests, io, INFINITE, ignored);
                if (wait == Wait::stopped)
                    return;
                connected = wait == Wait::done;
            }
        }
        std::string received;
        if (connected && client_is_this_user(requests) && !read_request(requests, received))
            return;
        DisconnectNamedPipe(requests->pipe.get());
        if (received == SHOW_MAIN_WINDOW_REQUEST && requests->show_main_window)
            requests->show_main_window();
        if (!connected)
            Sleep(10); // a failing pipe must not spin
    }
}

// An access list that admits the given user alone, to read and write the pipe.
std::vector<unsigned char> access_list_for(std::vector<unsigned char>& user) {
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(user.size());
    std::vector<unsigned char> acl(size);
    if (!InitializeAcl(reinterpret_cast<ACL*>(acl.data()), size, ACL_REVISION) ||
        !AddAccessAllowedAce(reinterpret_cast<ACL*>(acl.data()), ACL_REVISION, GENERIC_READ | GENERIC_WRITE,
                             user.data()))
        return {};
    return acl;
}

} // namespace

InstanceRequests* listen_for_instance_requests(const InstanceClaim& claim,
                                               std::function<void()> show_main_window) {
    if (!claim.claimed || claim.held == -1)
        return nullptr;
    auto requests = std::make_unique<InstanceRequests>();
    requests->user = token_user_of(GetCurrentProcess());
    if (requests->user.empty())
        return nullptr;
    std::vector<unsigned char> acl = access_list_for(requests->user);
    SECURITY_DESCRIPTOR descriptor;
    if (acl.empty() || !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE))
        return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    requests->pipe.reset(
        CreateNamedPipeW(pipe_name(claim.name).c_str(),
                         PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                         LONGEST_INSTANCE_REQUEST, 0, &attributes));
    if (requests->pipe.get() == INVALID_HANDLE_VALUE) {
        requests->pipe.release();
        return nullptr;
    }
    requests->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    requests->io_done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!requests->stop || !requests->io_done)
        return nullptr;
    requests->show_main_window = std::move(show_main_window);
    InstanceRequests* raw = requests.get();
    try {
        requests->thread = std::thread([raw] { serve(raw); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return requests.release();
}

void stop_listening_for_instance_requests(InstanceRequests*& requests) {
    if (requests == nullptr)
        return;
    SetEvent(requests->stop.get());
    if (requests->thread.joinable())
        requests->thread.join();
    delete requests;
    requests = nullptr;
}
