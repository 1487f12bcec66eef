// The single-instance socket: one holder per name, and the one request a second start may send,
// heard only from the same user and never able to hold the main loop up.
#include "app/single_instance.h"

#include "main_loop.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A name of this test's own, so a Tolvane running on the machine is never involved.
std::string test_instance_name(const char* what) {
    return std::string("tolvane-test-") + what + "-" + std::to_string(getpid());
}

// A raw client: connects to the name and writes the bytes; the socket is left to the caller.
int connect_and_send(const std::string& name, const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        close(fd);
        return -1;
    }
    if (!bytes.empty())
        (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
}

struct Holder {
    InstanceClaim claim;
    InstanceRequests* requests = nullptr;
    int shown = 0;
    explicit Holder(const std::string& name) : claim(claim_single_instance(name)) {
        requests = listen_for_instance_requests(claim.listen_fd, [this] { ++shown; });
    }
    ~Holder() {
        stop_listening_for_instance_requests(requests);
        if (claim.listen_fd >= 0)
            close(claim.listen_fd);
    }
};

} // namespace

TEST(SingleInstance, OneHolderPerNameAndTheNameIsFreeAgainWhenItCloses) {
    const std::string name = test_instance_name("claim");
    {
        Holder first(name);
        ASSERT_TRUE(first.claim.claimed);
        EXPECT_GE(first.claim.listen_fd, 0);
        const InstanceClaim second = claim_single_instance(name);
        EXPECT_FALSE(second.claimed);
        EXPECT_EQ(second.listen_fd, -1);
    }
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
        const int fd = connect_and_send(name, bytes);
        ASSERT_GE(fd, 0);
        close(fd);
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
    std::vector<int> silent;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(connect_and_send(name, "sh"));
        spin_main_loop_for(10ms); // the holder takes them in, as its main loop would
    }
    // Each silent connection is given two seconds; a request after that is heard.
    const auto deadline = std::chrono::steady_clock::now() + 6s;
    while (holder.shown == 0 && std::chrono::steady_clock::now() < deadline) {
        ask_running_instance_to_show(name);
        spin_main_loop_until([&] { return holder.shown > 0; }, 200ms);
    }
    EXPECT_GT(holder.shown, 0);
    for (int fd : silent)
        if (fd >= 0)
            close(fd);
}

TEST(SingleInstance, ARequestFromAnotherUserIsIgnored) {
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
}
