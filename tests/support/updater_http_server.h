// Starts tests/support/updater_http_server.py on 127.0.0.1 for one test and stops it after.
// Routes are written to a JSON file that the server reads on every request; every request's
// path is appended to a log the test can read back. Under Wine the server is a host program
// (host_program.h): it is given host paths, reports its ports in files and ends when the
// control connection closes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "host_program.h"

#include <cstdlib>
#include <memory>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

// A path as the server reads it, for the routes' "file" entries.
inline std::string served_path(const std::filesystem::path& path) {
#ifdef _WIN32
    return host_path(path);
#else
    return path.string();
#endif
}

class UpdaterHttpServer {
  public:
    explicit UpdaterHttpServer(const std::filesystem::path& folder)
        : routes_(folder / "routes.json"), log_(folder / "requests.log") {
        set_routes("{}");
        std::ofstream(log_).flush();
#ifdef _WIN32
        const char* python = std::getenv("TOLVANE_PYTHON");
        const std::filesystem::path port_file = folder / "server.port";
        const std::filesystem::path control_file = folder / "server.control";
        if (python == nullptr ||
            !start_host_program({python, host_path(TOLVANE_TEST_SUPPORT_DIR "/updater_http_server.py"),
                                 host_path(routes_), host_path(log_), host_path(port_file),
                                 host_path(control_file)}))
            return;
        const int control_port = wait_for_port_file(control_file);
        if (control_port > 0)
            control_ = std::make_unique<ControlLink>(control_port);
        if (control_ != nullptr && control_->connected())
            port_ = wait_for_port_file(port_file);
    }
    ~UpdaterHttpServer() = default;
#else
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(TOLVANE_TEST_SUPPORT_DIR) + "/updater_http_server.py";
        std::vector<std::string> args = {"python3", script, routes_.string(), log_.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* from_server = fdopen(out[0], "r");
        if (from_server != nullptr && fscanf(from_server, "%d", &port_) != 1)
            port_ = 0;
        if (from_server != nullptr)
            fclose(from_server);
    }
    ~UpdaterHttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
#endif
    UpdaterHttpServer(const UpdaterHttpServer&) = delete;
    UpdaterHttpServer& operator=(const UpdaterHttpServer&) = delete;

    bool running() const {
        return port_ > 0;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void set_routes(const std::string& json) const {
        const auto temp = routes_.string() + ".new";
        std::ofstream(temp) << json;
        // Replaced whole, so the server never reads half a table.
        std::filesystem::rename(temp, routes_);
    }
    // The paths requested so far, in order.
    std::vector<std::string> requests() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    std::filesystem::path routes_;
    std::filesystem::path log_;
#ifdef _WIN32
    std::unique_ptr<ControlLink> control_; // the server runs while this is open
#else
    pid_t pid_ = -1;
#endif
    int port_ = 0;
};
