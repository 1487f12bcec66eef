// A damaged alarms.xml or settings.xml is rewritten from what could be read; before that the
// original is copied aside so that nothing the user had is lost for good.
#include "model/file_backup.h"

#include "vemo_system/files.h"
#include "vemo_system/misc.h"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::wstring keep_backup_of_damaged_file(const std::wstring& path) {
    const fs::path original(engine::Files::to_utf8(path));
    std::error_code error;
    if (!fs::is_regular_file(original, error))
        return L"";

    const time_t now = time(nullptr);
    tm local{};
    char stamp[32] = "00000000-000000";
    if (localtime_r(&now, &local) != nullptr)
        strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = original.string() + ".bak-" + stamp;
    std::string name = base;
    for (int n = 2; fs::exists(name, error) && n < 1000; ++n)
        name = base + "-" + std::to_string(n);

    if (!fs::copy_file(original, name, fs::copy_options::none, error)) {
        engine::SystemLog::write(L"Unable to keep a copy of the damaged file " + path + L".", true);
        return L"";
    }
    const std::wstring copy = engine::Files::from_utf8(name);
    engine::SystemLog::write(L"Kept a copy of the damaged file as " + copy + L".", true);
    return copy;
}
