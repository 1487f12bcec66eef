// alarms.xml holds the alarm list in list order under an "alarms" root:
//
//   <alarms>
//     <alarm version="1" name="Wake up" type="clock" ...> <effect> ... </effect> </alarm>
//     <alarm ...> ... </alarm>
//   </alarms>
//
// The file is rebuilt from the list at every save, so an alarm that could not be read would be
// gone after the next save; the unreadable original is therefore copied aside at load.
#include "model/alarm_store.h"

#include "model/alarm.h"
#include "model/file_backup.h"

#include "vemo_system/config.h"
#include "vemo_system/misc.h"

using namespace engine;

bool load_alarms(FileSystem_t* fs, const std::wstring& path, std::vector<Alarm*>& alarms) {
    ConfigFile_t* file = ConfigFile::load_xml(fs, path);
    if (file == nullptr) {
        keep_backup_of_damaged_file(path); // nothing happens when there is no file yet
        return false;
    }
    ConfigNode_t* root = ConfigFile::get_root(file);
    const int32_t count = ConfigNode::get_child_count_by_name(root, L"alarm");
    bool skipped_any = false;
    for (int32_t i = 0; i < count; ++i) {
        const ConfigNode_t* child = ConfigNode::get_child_by_name(root, L"alarm", i);
        std::wstring type_text;
        AlarmType type{};
        if (!ConfigNode::get_value_string(child, L"type", type_text)) {
            SystemLog::write(L"Skipping invalid alarm (missing name or type.)", true);
            skipped_any = true;
            continue;
        }
        if (!alarm_type_from_text(type_text, type)) {
            SystemLog::write(L"Skipping invalid alarm (invalid type.)", true);
            skipped_any = true;
            continue;
        }
        Alarm* alarm = new_alarm(type);
        if (read_alarm(child, alarm)) {
            alarms.push_back(alarm);
        } else {
            destroy_alarm(alarm);
            SystemLog::write(L"Skipping invalid alarm (unable to create type.)", true);
            skipped_any = true;
        }
    }
    ConfigFile::release(file);
    if (skipped_any)
        keep_backup_of_damaged_file(path);
    return true;
}

bool save_alarms(FileSystem_t* fs, const std::wstring& path, const std::vector<Alarm*>& alarms) {
    ConfigFile_t* file = ConfigFile::create_empty();
    ConfigNode_t* root = ConfigFile::get_root(file);
    ConfigNode::rename(root, L"alarms");
    for (const Alarm* alarm : alarms) {
        ConfigNode_t* child = ConfigNode::create_child(root, L"alarm");
        if (!write_alarm(child, alarm)) {
            SystemLog::write(L"Unable to save alarm.", true);
            ConfigNode::remove_child(root, child);
        }
    }
    const bool saved = ConfigFile::save_xml(fs, file, path);
    ConfigFile::release(file);
    return saved;
}

Alarm* find_alarm(const std::vector<Alarm*>& alarms, int32_t id) {
    for (Alarm* alarm : alarms)
        if (alarm->id == id)
            return alarm;
    return nullptr;
}
