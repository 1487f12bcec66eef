// Runs tools/loopback_http_server.py on 127.0.0.1 for the length of a test: files from a folder,
// plus misbehaving paths chosen by rules ("/meta/x.xml=stall"). The server ends with the object,
// and also when the test process dies, since it quits when its standard input closes (under
// Wine, when the control connection of host_program.h closes).
#pragma once

#ifdef _WIN32
#include "host_program.h"

#include <memory>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
  public:
    // With tls_pem (certificate and key in one PEM file) the server speaks HTTPS.
    LoopbackServer(const std::filesystem::path& root, const std::vector<std::string>& rules = {},
                   const std::filesystem::path& tls_pem = {})
        : log_(root.parent_path() / (root.filename().string() + "-requests.log")),
          scheme_(tls_pem.empty() ? "http" : "https") {
        const char* python = std::getenv("TOLVANE_PYTHON");
        const char* script = std::getenv("TOLVANE_HTTP_SERVER");
        if (python == nullptr || script == nullptr) {
            std::fprintf(stderr,
                         "TOLVANE_PYTHON and TOLVANE_HTTP_SERVER must be set (see tests/update.cmake)\n");
            std::abort();
        }
#ifdef _WIN32
        // The server is a host program: it reads and writes host paths, and reports its ports
        // in files beside the request log.
        const std::filesystem::path port_file = log_.string() + ".port";
        const std::filesystem::path control_file = log_.string() + ".control";
        std::vector<std::string> args = {python,
                                         host_path(script),
                                         host_path(root),
                                         "--log",
                                         host_path(log_),
                                         "--port-file",
                                         host_path(port_file),
                                         "--control-port-file",
                                         host_path(control_file)};
        if (!tls_pem.empty()) {
            args.push_back("--tls-cert");
            args.push_back(host_path(tls_pem));
        }
        for (const std::string& rule : rules) {
            args.push_back("--rule");
            args.push_back(rule);
        }
        if (!start_host_program(args)) {
            std::fprintf(stderr, "the loopback server could not be started with %s\n", python);
            std::abort();
        }
        const int control_port = wait_for_port_file(control_file);
        port_ = wait_for_port_file(port_file);
        if (control_port > 0)
            control_ = std::make_unique<ControlLink>(control_port);
        if (port_ <= 0 || control_ == nullptr || !control_->connected()) {
            std::fprintf(stderr, "the loopback server did not start\n");
            std::abort();
        }
    }

    ~LoopbackServer() = default;
#else
        std::vector<std::string> args = {python,  script,        root.string(),
                                         "--log", log_.string(), "--exit-on-stdin-eof"};
        if (!tls_pem.empty()) {
            args.push_back("--tls-cert");
            args.push_back(tls_pem.string());
        }
        for (const std::string& rule : rules) {
            args.push_back("--rule");
            args.push_back(rule);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        int to_server[2], from_server[2];
        if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
        if (posix_spawn(&pid_, python, &actions, nullptr, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(to_server[0]);
        close(from_server[1]);
        stdin_ = to_server[1];

        std::string line;
        char c;
        while (read(from_server[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(from_server[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            std::fprintf(stderr, "the loopback server did not start: %s\n", line.c_str());
            std::abort();
        }
    }

    ~LoopbackServer() {
        close(stdin_);
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
#endif

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const {
        return port_;
    }
    std::string url(const std::string& path) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::wstring wurl(const std::string& path) const {
        std::string narrow = url(path);
        return std::wstring(narrow.begin(), narrow.end());
    }

    // Every request path the server has seen, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> paths;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            paths.push_back(line);
        return paths;
    }

    // Waits (up to 20 s) until the server has seen at least `count` requests.
    bool wait_for_requests(std::size_t count) const {
        for (int i = 0; i < 2000; ++i) {
            if (requests().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    std::filesystem::path log_;
    std::string scheme_;
#ifdef _WIN32
    std::unique_ptr<ControlLink> control_; // the server runs while this is open
#else
    pid_t pid_ = -1;
    int stdin_ = -1;
#endif
    int port_ = 0;
};
