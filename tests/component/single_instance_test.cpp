// The single-instance guard: one holder per name, and the one request a second start may send,
// heard only from the same user and never able to hold the program up. Linux: the abstract
// socket, answered on the main loop. Windows: the named mutex and the pipe, answered on the
// listener's thread.
#include "app/single_instance.h"

#include "main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
std::string process_id() {
    return std::to_string(GetCurrentProcessId());
}

// A raw client of the pipe: connects and writes the bytes; the connection stays open until the
// object goes.
class RawClient {
  public:
    RawClient(const std::string& name, const std::string& bytes) {
        const std::wstring pipe = L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end()) + L"-show";
        handle_ =
            CreateFileW(pipe.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        if (connected() && !bytes.empty())
            WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    ~RawClient() {
        if (connected())
            CloseHandle(handle_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
#else
std::string process_id() {
    return std::to_string(getpid());
}

// A raw client of the socket: connects and writes the bytes; the connection stays open until the
// object goes.
class RawClient {
  public:
    RawClient(const std::string& name, const std::string& bytes) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, name.data(), name.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        if (!bytes.empty())
            (void)send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    ~RawClient() {
        if (fd_ >= 0)
            close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
#endif

// A name of this test's own, so a Tolvane running on the machine is never involved.
std::string test_instance_name(const char* what) {
    return std::string("tolvane-test-") + what + "-" + process_id();
}

struct Holder {
    InstanceClaim claim;
    InstanceRequests* requests = nullptr;
    std::atomic<int> shown{0}; // Windows counts from the listener's thread
    explicit Holder(const std::string& name) : claim(claim_single_instance(name)) {
        requests = listen_for_instance_requests(claim, [this] { ++shown; });
    }
    ~Holder() {
        stop_listening_for_instance_requests(requests);
        release_instance_claim(claim);
    }
};

} // namespace

TEST(SingleInstance, OneHolderPerNameAndTheNameIsFreeAgainWhenItCloses) {
    const std::string name = test_instance_name("claim");
    {
        Holder first(name);
        ASSERT_TRUE(first.claim.claimed);
        EXPECT_NE(first.claim.held, -1);
        EXPECT_NE(first.requests, nullptr);
        EXPECT_TRUE(instance_running(name));
        InstanceClaim second = claim_single_instance(name);
        EXPECT_FALSE(second.claimed);
        EXPECT_EQ(second.held, -1);
        EXPECT_EQ(listen_for_instance_requests(second, [] {}), nullptr) << "nothing to listen on";
        release_instance_claim(second); // releasing a failed claim leaves the holder's alone
        EXPECT_TRUE(instance_running(name));
    }
    EXPECT_FALSE(instance_running(name));
    Holder again(name);
    EXPECT_TRUE(again.claim.claimed) << "a closed (or crashed) holder leaves the name free";
}

TEST(SingleInstance, ASecondStartShowsTheWindowOfTheRunningOne) {
    const std::string name = test_instance_name("show");
    Holder holder(name);
    ASSERT_TRUE(holder.claim.claimed);
    EXPECT_TRUE(ask_running_instance_to_show(name));
    EXPECT_TRUE(spin_main_loop_until([&] { return holder.shown == 1; }, 5s));
    EXPECT_TRUE(ask_running_instance_to_show(name));
    EXPECT_TRUE(spin_main_loop_until([&] { return holder.shown == 2; }, 5s));
    EXPECT_FALSE(ask_running_instance_to_show(test_instance_name("nobody")))
        << "no instance: nothing was told";
}

TEST(SingleInstance, AnythingButTheOneRequestIsDropped) {
    const std::string name = test_instance_name("garbage");
    Holder holder(name);
    ASSERT_TRUE(holder.claim.claimed);
    const std::vector<std::string> sent = {"",
                                           "SHOW\n",
                                           "show",
                                           "show\nshow\n",
                                           "hello world\n",
                                           std::string(4096, 'x'),
                                           std::string("show\0\n", 6)};
    for (const std::string& bytes : sent) {
        // One connection at a time: the Windows pipe has a single instance, which a connection
        // holds until the holder has read it.
        bool connected = false;
        for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
            RawClient client(name, bytes);
            connected = client.connected();
            if (!connected)
                spin_main_loop_for(20ms);
        }
        ASSERT_TRUE(connected);
    }
    spin_main_loop_for(300ms);
    EXPECT_EQ(holder.shown, 0);
    // It still answers a real request afterwards.
    EXPECT_TRUE(ask_running_instance_to_show(name));
    EXPECT_TRUE(spin_main_loop_until([&] { return holder.shown == 1; }, 5s));
}

TEST(SingleInstance, SilentConnectionsNeitherBlockTheLoopNorARealRequest) {
    const std::string name = test_instance_name("silent");
    Holder holder(name);
    ASSERT_TRUE(holder.claim.claimed);
    // More silent peers than the holder keeps at once: the extra ones are closed at the door.
    // (The Windows pipe lets one in at a time; the others find it busy.)
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(std::make_unique<RawClient>(name, "sh"));
        spin_main_loop_for(10ms); // the holder takes them in, as its main loop would
    }
    EXPECT_TRUE(silent[0]->connected());
    // Each silent connection is given two seconds; a request after that is heard.
    const auto deadline = std::chrono::steady_clock::now() + 6s;
    while (holder.shown == 0 && std::chrono::steady_clock::now() < deadline) {
        ask_running_instance_to_show(name);
        spin_main_loop_until([&] { return holder.shown > 0; }, 200ms);
    }
    EXPECT_GT(holder.shown, 0);
}

TEST(SingleInstance, ARequestFromAnotherUserIsIgnored) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a second Windows account to send from (Wine runs everything as one user); "
                    "PipeAdmitsItsUserAlone checks the pipe's access list instead";
#else
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    const std::string name = test_instance_name("user");
    Holder holder(name);
    ASSERT_TRUE(holder.claim.claimed);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(ask_running_instance_to_show(name) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's request reached the socket";
    spin_main_loop_for(300ms);
    EXPECT_EQ(holder.shown, 0);
#endif
}

#ifdef _WIN32
TEST(SingleInstance, PipeAdmitsItsUserAlone) {
    const std::string name = test_instance_name("acl");
    Holder holder(name);
    ASSERT_NE(holder.requests, nullptr);
    RawClient client(name, "");
    ASSERT_TRUE(client.connected());
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(client.handle(), SE_KERNEL_OBJECT,
                              DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null access list would admit everybody";
    // One rule: this user may read and write; nobody else is named (the default list would let
    // everyone read).
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    unsigned char buffer[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
    CloseHandle(token);
    PSID me = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), me));
    LocalFree(descriptor);
}

TEST(SingleInstance, TheClaimIsTheMachineWideMutexOfTheName) {
    const std::string name = test_instance_name("global");
    Holder holder(name);
    ASSERT_TRUE(holder.claim.claimed);
    const std::wstring global = L"Global\\" + std::wstring(name.begin(), name.end());
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, global.c_str());
    EXPECT_NE(mutex, nullptr) << "the claim is the mutex Global\\<name>";
    if (mutex != nullptr)
        CloseHandle(mutex);
}
#endif
