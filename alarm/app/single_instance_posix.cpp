// The single-instance socket. Its protocol is one line: a second start connects, writes "show\n"
// and closes. The running instance checks the peer's credentials before it reads anything, reads
// at most a few bytes, and gives a connection two seconds; everything happens on the main loop
// without ever blocking it.
#include "app/single_instance.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr guint CONNECTION_TIMEOUT_MS = 2000;
constexpr size_t MOST_CONNECTIONS = 8;
// A second start tries to get into a full queue for at most half a second.
constexpr int CONNECT_ATTEMPTS = 50;
constexpr useconds_t CONNECT_RETRY_US = 10000;

socklen_t abstract_address(const std::string& name, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // Abstract names start with a zero byte and live outside the file system.
    const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

} // namespace

InstanceClaim claim_single_instance(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {true, name, -1}; // no sockets at all: better to run twice than never
    sockaddr_un address;
    const socklen_t size = abstract_address(name, address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        close(fd);
        return {false, name, -1};
    }
    // Should listening fail, this is still the one instance; only a second start cannot reach it.
    // The socket is held open on purpose until the process exits.
    (void)listen(fd, static_cast<int>(MOST_CONNECTIONS));
    return {true, name, fd};
}

void release_instance_claim(InstanceClaim& claim) {
    if (claim.held >= 0)
        close(static_cast<int>(claim.held));
    claim.held = -1;
    claim.claimed = false;
}

namespace {

enum class InstanceConnection { Connected, QueueFull, Nobody };

// Connects a non-blocking socket to the name, trying again while the holder's queue is full, at
// most `attempts` times. Connected gives the socket in fd, for the caller to close.
InstanceConnection connect_to_instance(const std::string& name, int attempts, int& fd) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return InstanceConnection::Nobody;
    sockaddr_un address;
    const socklen_t size = abstract_address(name, address);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0)
            return InstanceConnection::Connected;
        if (errno != EAGAIN)
            break;
        if (attempt + 1 < attempts)
            usleep(CONNECT_RETRY_US);
    }
    const bool full = errno == EAGAIN;
    close(fd);
    fd = -1;
    return full ? InstanceConnection::QueueFull : InstanceConnection::Nobody;
}

} // namespace

bool ask_running_instance_to_show(const std::string& name) {
    // Never waits long: an instance that does not take the connection (its queue full, or hung)
    // must not keep a second start from ending.
    int fd = -1;
    if (connect_to_instance(name, CONNECT_ATTEMPTS, fd) != InstanceConnection::Connected)
        return false;
    const size_t length = strlen(SHOW_MAIN_WINDOW_REQUEST);
    const bool sent =
        send(fd, SHOW_MAIN_WINDOW_REQUEST, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    close(fd);
    return sent;
}

bool instance_running(const std::string& name) {
    // A full queue still means somebody holds the name.
    int fd = -1;
    const InstanceConnection connection = connect_to_instance(name, 1, fd);
    if (fd >= 0)
        close(fd);
    return connection != InstanceConnection::Nobody;
}

struct InstanceRequests;

namespace {

struct RequestConnection {
    InstanceRequests* owner = nullptr;
    int fd = -1;
    std::string received;
    guint watch = 0, timeout = 0;
};

} // namespace

struct InstanceRequests {
    int listen_fd = -1;
    guint watch = 0;
    guint pending_show = 0;
    std::function<void()> show_main_window;
    std::vector<RequestConnection*> connections;
};

namespace {

void drop_connection(RequestConnection* connection) {
    InstanceRequests* owner = connection->owner;
    owner->connections.erase(std::remove(owner->connections.begin(), owner->connections.end(), connection),
                             owner->connections.end());
    if (connection->watch != 0)
        g_source_remove(connection->watch);
    if (connection->timeout != 0)
        g_source_remove(connection->timeout);
    close(connection->fd);
    delete connection;
}

gboolean show_now(gpointer user_data) {
    auto* requests = static_cast<InstanceRequests*>(user_data);
    requests->pending_show = 0;
    if (requests->show_main_window)
        requests->show_main_window();
    return G_SOURCE_REMOVE;
}

// The window is shown from an idle callback of its own, after the connection is gone.
void request_show(InstanceRequests* requests) {
    if (requests->pending_show == 0)
        requests->pending_show = g_idle_add(show_now, requests);
}

gboolean on_connection_timeout(gpointer user_data) {
    auto* connection = static_cast<RequestConnection*>(user_data);
    connection->timeout = 0;
    drop_connection(connection);
    return G_SOURCE_REMOVE;
}

gboolean on_connection_readable(gint, GIOCondition, gpointer user_data) {
    auto* connection = static_cast<RequestConnection*>(user_data);
    char buffer[LONGEST_INSTANCE_REQUEST];
    const ssize_t got = recv(connection->fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return G_SOURCE_CONTINUE;
    if (got > 0)
        connection->received.append(buffer, static_cast<size_t>(got));
    const bool ended = got <= 0;
    const bool complete = connection->received.find('\n') != std::string::npos;
    if (!ended && !complete && connection->received.size() < LONGEST_INSTANCE_REQUEST)
        return G_SOURCE_CONTINUE;
    if (connection->received == SHOW_MAIN_WINDOW_REQUEST)
        request_show(connection->owner);
    connection->watch = 0; // removed by returning G_SOURCE_REMOVE
    drop_connection(connection);
    return G_SOURCE_REMOVE;
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials &&
           credentials.uid == getuid();
}

gboolean on_listen_readable(gint, GIOCondition, gpointer user_data) {
    auto* requests = static_cast<InstanceRequests*>(user_data);
    for (;;) {
        const int fd = accept4(requests->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return G_SOURCE_CONTINUE; // nothing more waiting (or a passing error)
        if (!peer_is_this_user(fd) || requests->connections.size() >= MOST_CONNECTIONS) {
            close(fd);
            continue;
        }
        auto* connection = new RequestConnection;
        connection->owner = requests;
        connection->fd = fd;
        connection->watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                          on_connection_readable, connection);
        connection->timeout = g_timeout_add(CONNECTION_TIMEOUT_MS, on_connection_timeout, connection);
        requests->connections.push_back(connection);
    }
}

} // namespace

InstanceRequests* listen_for_instance_requests(const InstanceClaim& claim,
                                               std::function<void()> show_main_window) {
    const int listen_fd = static_cast<int>(claim.held);
    if (!claim.claimed || listen_fd < 0)
        return nullptr;
    auto* requests = new InstanceRequests;
    requests->listen_fd = listen_fd;
    requests->show_main_window = std::move(show_main_window);
    requests->watch = g_unix_fd_add(listen_fd, G_IO_IN, on_listen_readable, requests);
    return requests;
}

void stop_listening_for_instance_requests(InstanceRequests*& requests) {
    if (requests == nullptr)
        return;
    while (!requests->connections.empty())
        drop_connection(requests->connections.back());
    if (requests->watch != 0)
        g_source_remove(requests->watch);
    if (requests->pending_show != 0)
        g_source_remove(requests->pending_show);
    delete requests;
    requests = nullptr;
}
