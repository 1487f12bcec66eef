// Runs tools/loopback_http_server.py on 127.0.0.1 for the length of a test: files from a folder,
// plus misbehaving paths chosen by rules ("/meta/x.xml=stall"). The server ends with the object,
// and also when the test process dies, since it quits when its standard input closes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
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
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};
