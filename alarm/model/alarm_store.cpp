// alarms.xml holds the alarm list in list order under an "alarms" root:
//
//   <alarms>
//     <alarm version="1" name="Wake up" type="clock" ...> <effect> ... </effect> </alarm>
//     <alarm ... snoozed_until="2026-12-14 07:40:30"> ... </alarm>
//   </alarms>
//
// snoozed_until, on an alarm snoozed when the program quit, is its local wall-clock moment to
// ring again. Files from before it simply lack it, and a program from before it ignores it.
//
// last_rung="2026-12-17 07:30" is the local minute for which the alarm last rang, written when
// that run ended (the file is saved then), so that a start within that minute, after Exit or a
// crash, does not ring it again. Like snoozed_until it is optional and ignored by older programs.
//
// The file is rebuilt from the list at every save, so an alarm that could not be read would be
// gone after the next save; the unreadable original is therefore copied aside at load.
#include "model/alarm_store.h"

#include "model/alarm.h"
#include "model/file_backup.h"

#include "vemo_system/config.h"
#include "vemo_system/misc.h"

#include <cwchar>

using namespace engine;

namespace {

const wchar_t* const SNOOZED_UNTIL = L"snoozed_until";
const wchar_t* const LAST_RUNG = L"last_rung";

bool is_leap_year(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t days_in_month(int32_t year, int32_t month) {
    static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// The snooze of a just-read alarm, if its node has one; a damaged one is logged and dropped.
void read_snooze_moment(const ConfigNode_t* node, const Alarm* alarm, SnoozeMoments* snoozes) {
    std::wstring text;
    if (snoozes == nullptr || !ConfigNode::get_value_string(node, SNOOZED_UNTIL, text))
        return;
    LocalTime moment;
    if (snooze_moment_from_text(text, moment))
        (*snoozes)[alarm->id] = moment;
    else
        SystemLog::write(
            L"Dropped the snooze of alarm \"" + alarm->name + L"\": \"" + text + L"\" is not a time.", true);
}

// The minute a just-read alarm last rang, if its node has one; a damaged one is logged and
// dropped (the alarm may then ring again in that minute, which is the lesser harm).
void read_rung_minute(const ConfigNode_t* node, const Alarm* alarm, RungMinutes* rung) {
    std::wstring text;
    if (rung == nullptr || !ConfigNode::get_value_string(node, LAST_RUNG, text))
        return;
    LocalTime minute;
    if (rung_minute_from_text(text, minute))
        (*rung)[alarm->id] = minute;
    else
        SystemLog::write(L"Dropped the last ring of alarm \"" + alarm->name + L"\": \"" + text +
                             L"\" is not a minute.",
                         true);
}

} // namespace

bool snooze_moment_from_text(const std::wstring& text, LocalTime& out) {
    // Fixed widths, "YYYY-MM-DD hh:mm:ss": digits where digits belong, these separators between.
    static const std::wstring shape = L"dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == L'd' ? (text[i] < L'0' || text[i] > L'9') : text[i] != shape[i])
            return false;
    const auto number = [&text](size_t first, size_t length) {
        int32_t value = 0;
        for (size_t i = first; i < first + length; ++i)
            value = value * 10 + (text[i] - L'0');
        return value;
    };
    LocalTime t;
    t.year = number(0, 4), t.month = number(5, 2), t.day = number(8, 2);
    t.hour = number(11, 2), t.minute = number(14, 2), t.second = number(17, 2);
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    out = t;
    return true;
}

std::wstring snooze_moment_text(const LocalTime& moment) {
    wchar_t text[32];
    swprintf(text, sizeof text / sizeof text[0], L"%04d-%02d-%02d %02d:%02d:%02d", moment.year, moment.month,
             moment.day, moment.hour, moment.minute, moment.second);
    return text;
}

bool rung_minute_from_text(const std::wstring& text, LocalTime& out) {
    // "YYYY-MM-DD hh:mm", read as the moment at its second 0.
    return text.size() == 16 && snooze_moment_from_text(text + L":00", out);
}

std::wstring rung_minute_text(const LocalTime& minute) {
    return snooze_moment_text(minute).substr(0, 16);
}

bool load_alarms(FileSystem_t* fs, const std::wstring& path, std::vector<Alarm*>& alarms,
                 SnoozeMoments* snoozes, RungMinutes* rung) {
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
            read_snooze_moment(child, alarm, snoozes);
            read_rung_minute(child, alarm, rung);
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

bool save_alarms(FileSystem_t* fs, const std::wstring& path, const std::vector<Alarm*>& alarms,
                 const SnoozeMoments* snoozes, const RungMinutes* rung) {
    ConfigFile_t* file = ConfigFile::create_empty();
    ConfigNode_t* root = ConfigFile::get_root(file);
    ConfigNode::rename(root, L"alarms");
    for (const Alarm* alarm : alarms) {
        ConfigNode_t* child = ConfigNode::create_child(root, L"alarm");
        if (!write_alarm(child, alarm)) {
            SystemLog::write(L"Unable to save alarm.", true);
            ConfigNode::remove_child(root, child);
            continue;
        }
        if (rung != nullptr)
            if (const auto minute = rung->find(alarm->id); minute != rung->end())
                ConfigNode::set_value_string(child, LAST_RUNG, rung_minute_text(minute->second));
        if (snoozes == nullptr)
            continue;
        if (const auto snooze = snoozes->find(alarm->id); snooze != snoozes->end())
            ConfigNode::set_value_string(child, SNOOZED_UNTIL, snooze_moment_text(snooze->second));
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
