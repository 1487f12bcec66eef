// history.xml holds the history window's entries, oldest first:
//
//   <history>
//     <entry name="Wake up" description="Weekdays" error_text="" time_text="12/14/2026 07:30 AM"
//            snoozed="false" unanswered="false"/>
//   </history>
//
// Alarm ids are not stored: they are given afresh at each start, so an id from the file could
// name another alarm. An entry read back therefore names none (the history window's "show the
// alarm" then opens the main window with no row selected), and keeps its own copies of the texts.
//
// A file that cannot be read, wholly or in part, is copied aside before the next change rewrites
// it, as alarms.xml and settings.xml are.
#include "scheduler/history_file.h"

#include "context/app_context.h"
#include "model/file_backup.h"
#include "scheduler/recent_log.h"

#include "vemo_system/config.h"
#include "vemo_system/misc.h"

#include <cerrno>
#include <cstring>

using namespace engine;

namespace {

const wchar_t* const ROOT = L"history";
const wchar_t* const ENTRY = L"entry";

bool read_entry(const ConfigNode_t* node, HistoryEntry& entry) {
    for (const wchar_t* name :
         {L"name", L"description", L"error_text", L"time_text", L"snoozed", L"unanswered"})
        if (!ConfigNode::check_value_exists(node, name))
            return false;
    return ConfigNode::get_value_string(node, L"name", entry.name) &&
           ConfigNode::get_value_string(node, L"description", entry.description) &&
           ConfigNode::get_value_string(node, L"error_text", entry.error_text) &&
           ConfigNode::get_value_string(node, L"time_text", entry.time_text) &&
           ConfigNode::get_value_bool(node, L"snoozed", entry.snoozed) &&
           ConfigNode::get_value_bool(node, L"unanswered", entry.unanswered);
}

} // namespace

bool load_history(FileSystem_t* fs, const std::wstring& path, RecentLog* log) {
    if (!Files::does_file_exist(path))
        return true;
    ConfigFile_t* file = ConfigFile::load_xml(fs, path);
    ConfigNode_t* root = file != nullptr ? ConfigFile::get_root(file) : nullptr;
    if (root == nullptr || ConfigNode::get_name(root) != ROOT) {
        ConfigFile::release(file);
        SystemLog::write(L"Unable to read the alarm history; it starts empty.", true);
        keep_backup_of_damaged_file(path);
        return false;
    }
    const int32_t count = ConfigNode::get_child_count_by_name(root, ENTRY);
    int32_t skipped = 0;
    // Only the newest entries fit; older ones would be pushed out at once.
    const int32_t first = count > static_cast<int32_t>(RECENT_LOG_LIMIT) ? count - RECENT_LOG_LIMIT : 0;
    for (int32_t i = first; i < count; ++i) {
        auto* entry = new HistoryEntry;
        if (read_entry(ConfigNode::get_child_by_name(root, ENTRY, i), *entry)) {
            entry->alarm_id = -1;
            log->entries.push_back(entry);
        } else {
            delete entry;
            ++skipped;
        }
    }
    ConfigFile::release(file);
    if (skipped == 0 && first == 0)
        return true;
    if (skipped > 0)
        SystemLog::write(
            L"Skipped " + std::to_wstring(skipped) + L" unreadable entries of the alarm history.", true);
    if (first > 0)
        SystemLog::write(L"Dropped the " + std::to_wstring(first) + L" oldest entries of the alarm history.",
                         true);
    keep_backup_of_damaged_file(path);
    return false;
}

bool save_history(FileSystem_t* fs, const std::wstring& path, const RecentLog* log) {
    ConfigFile_t* file = ConfigFile::create_empty();
    ConfigNode_t* root = ConfigFile::get_root(file);
    ConfigNode::rename(root, ROOT);
    for (const HistoryEntry* entry : log->entries) {
        ConfigNode_t* node = ConfigNode::create_child(root, ENTRY);
        ConfigNode::set_value_string(node, L"name", entry->name);
        ConfigNode::set_value_string(node, L"description", entry->description);
        ConfigNode::set_value_string(node, L"error_text", entry->error_text);
        ConfigNode::set_value_string(node, L"time_text", entry->time_text);
        ConfigNode::set_value_bool(node, L"snoozed", entry->snoozed);
        ConfigNode::set_value_bool(node, L"unanswered", entry->unanswered);
    }
    errno = 0;
    const bool saved = ConfigFile::save_xml(fs, file, path);
    const int reason = errno;
    ConfigFile::release(file);
    if (!saved)
        SystemLog::write(L"Unable to save the alarm history to " + path + L": " +
                             Files::from_utf8(reason != 0 ? std::strerror(reason) : "nothing to write") +
                             L".",
                         true);
    return saved;
}

void keep_history_in_data_folder(AppContext* context) {
    if (context->recent_log == nullptr || context->file_system == nullptr)
        return;
    const std::wstring path = data_file_path(context, L"history.xml");
    load_history(context->file_system, path, context->recent_log);
    engine::FileSystem_t* fs = context->file_system;
    context->recent_log->changed = [fs, path](const RecentLog* log) { save_history(fs, path, log); };
}
