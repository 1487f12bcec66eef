// A dbus-daemon of the test's own, started with the given bus option (--session, or
// --config-file=...) and ended with the test program; DBUS_SESSION_BUS_ADDRESS names it, so what
// the test creates afterwards connects to it.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class PrivateDbusDaemon {
  public:
    // Call from a void function (ASSERT): fails the test when the daemon does not start.
    void start(const std::string& bus_option) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", bus_option.c_str(), "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* reader = fdopen(out[0], "r");
        char line[512] = {};
        ASSERT_NE(fgets(line, sizeof line, reader), nullptr)
            << "dbus-daemon did not start (Debian: dbus-daemon)";
        fclose(reader);
        address_ = line;
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// A connection of the test's own to the bus at that address, as a peer on the bus sees it; null
// (with a test failure) when it cannot connect.
inline GDBusConnection* connect_to_bus(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    return connection;
}
