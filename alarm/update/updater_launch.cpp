// Updater launch. The web updater runs from a copy in the data directory, because the installer
// it starts replaces the program folder, the updater beside Tolvane included. The copy and the
// start are the platform's (updater_launch_posix.cpp, updater_launch_win.cpp); which programs
// are started with which arguments is decided here.
#include "update/updater_launch.h"

#include "update/update_check.h"

#include "context/instance_name.h"
#include "model/login_autostart.h"
#include "release_version.h"

#include "vemo_system/files.h"

#include <string>
#include <vector>

std::vector<std::string> updater_start_arguments(const std::wstring& program_dir,
                                                 const std::wstring& data_dir, int32_t tolvane_pid) {
    using engine::Files::make_valid_path;
    using engine::Files::to_utf8;
    // The installed build goes with the product key: an updater with the maker's key then runs no
    // release that is not newer than this program.
    std::vector<std::string> updater = {
        to_utf8(make_valid_path(data_dir, program_file_name(updater_copy_name))), "-p",
        to_utf8(update_product_key), "-b", std::to_string(TOLVANE_BUILD_NUMBER)};
    const std::wstring relaunch = make_valid_path(program_dir, program_file_name(relaunch_program_name));
    // An installation without the relaunch program (a copied or older folder) starts the updater
    // alone, as before: the user then starts Tolvane again.
    if (program_dir.empty() || !is_program_file(relaunch))
        return updater;
    std::vector<std::string> arguments = {to_utf8(relaunch),
                                          "--wait-pid",
                                          std::to_string(tolvane_pid),
                                          "--instance",
                                          TOLVANE_INSTANCE_NAME,
                                          "--program",
                                          to_utf8(watched_start_in(program_dir)),
                                          "--"};
    arguments.insert(arguments.end(), updater.begin(), updater.end());
    return arguments;
}
