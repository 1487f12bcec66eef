// A program folder for one test: the committed built-in picture and sound copied into
// <folder>/data, and that folder made the working directory, as the program makes its own folder
// the working directory at start so that "data/..." resolves. The old working directory comes
// back at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class ProgramFolder {
  public:
    explicit ProgramFolder(const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        const fs::path source = committed_data_folder();
        fs::create_directories(folder / "data");
        for (const char* name : {"alarm_picture.png", "alarm_sound.wav"})
            fs::copy_file(source / name, folder / "data" / name, fs::copy_options::overwrite_existing);
        previous_ = fs::current_path();
        fs::current_path(folder);
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // alarm/resources/data of the source tree (ctest sets TOLVANE_FIXTURES to tests/fixtures).
    static std::filesystem::path committed_data_folder() {
        const char* fixtures = std::getenv("TOLVANE_FIXTURES");
        return std::filesystem::path(fixtures != nullptr ? fixtures : "tests/fixtures") / ".." / ".." /
               "alarm" / "resources" / "data";
    }

  private:
    std::filesystem::path previous_;
};
