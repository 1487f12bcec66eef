// The history on disk: history.xml in the data folder, read at start and written whenever an
// entry is added or removed or the history cleared, so that it outlives a restart or a crash.
#pragma once

#include <string>

#include "vemo_system/files.h"

struct AppContext;
struct RecentLog;

// Appends the entries of the file at path to log (the last RECENT_LOG_LIMIT of them), without
// calling its `changed`. No file: nothing, true. A file that cannot be read at all adds nothing;
// one with unreadable entries adds the others; either way the file is copied aside first
// (keep_backup_of_damaged_file) and false is given.
bool load_history(engine::FileSystem_t* fs, const std::wstring& path, RecentLog* log);
// Writes the whole log atomically (temporary file and rename); false when it could not.
bool save_history(engine::FileSystem_t* fs, const std::wstring& path, const RecentLog* log);
// Loads history.xml from the data folder into context->recent_log and saves it there after every
// change from now on. Entries read back name no alarm (alarm_id -1): ids last one run only.
void keep_history_in_data_folder(AppContext* context);
