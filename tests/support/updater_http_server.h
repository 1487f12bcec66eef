// Starts tests/support/updater_http_server.py on 127.0.0.1 for one test and stops it after.
// Routes are written to a JSON file that the server reads on every request; every request's
// path is appended to a log the test can read back.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class UpdaterHttpServer {
  public:
    explicit UpdaterHttpServer(const std::filesystem::path& folder)
        : routes_(folder / "routes.json"), log_(folder / "requests.log") {
        set_routes("{}");
        std::ofstream(log_).flush();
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
    UpdaterHttpServer(const UpdaterHttpServer&) = delete;
    UpdaterHttpServer& operator=(const UpdaterHttpServer&) = delete;

    bool running() const { return port_ > 0; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void set_routes(const std::string& json) const {
        const auto temp = routes_.string() + ".new";
        std::ofstream(temp) << json;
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
    pid_t pid_ = -1;
    int port_ = 0;
};
