// Path helpers of the updater: joining its folder with an installer name, checking that a
// name from a release description is a plain file name, choosing the per-user folder.
#pragma once

#include <string>

namespace engine {

// Directory and file name joined with "/", both trimmed of spaces, every "\" turned into "/"
// and doubled separators collapsed. A directory that is empty or a single non-letter adds
// nothing.
std::wstring join_path(const std::wstring& directory, const std::wstring& file_name);

// True when `file_name`, trimmed of spaces, names a file inside a folder and nothing else:
// not empty, not "." or "..", and without "/", "\" or ":".
bool is_plain_file_name(const std::wstring& file_name);

// The folder that keeps downloaded installers: "QuarrowWebUpdater" in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config), created for the user alone. Falls back to
// `current_directory` when the configuration folder does not exist or the folder cannot be had.
// `xdg_config_home` and `home` are the environment's values; empty when unset.
std::wstring choose_updater_directory(const std::string& xdg_config_home, const std::string& home,
                                      const std::wstring& current_directory);

// The folder that keeps downloaded installers on this system: on Linux the one above, from the
// environment; on Windows "QuarrowWebUpdater" in the user's local application-data folder (else
// the roaming one), made for the user alone. `current_directory` when neither can be had.
std::wstring updater_directory_of_user(const std::wstring& current_directory);

// Text conversions for file-system calls: the updater's texts are wide, file names UTF-8.
std::string narrow_path(const std::wstring& path);
std::wstring widen_path(const std::string& path);

} // namespace engine
