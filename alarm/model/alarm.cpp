// Alarm records and their mapping to a configuration node. One alarm in alarms.xml:
//
//   <alarm version="1" name="Wake up" desc="Weekdays" type="clock" h_start="7" m_start="30"
//          s_start="0" h_duration="0" m_duration="0" s_duration="0" days="62" active="true"
//          ring_until_answered="true">
//     <effect>
//       <visual version="1" image="/home/me/sunrise.jpg" mask="Soft Circle" fade_in="3"
//               display="5" fade_out="2"/>
//       <audio version="1" media="/home/me/birds.ogg" fade_in="2" fade_out="2" start="0"
//              duration="10"/>
//     </effect>
//   </alarm>
//
// once="true" (a once alarm) came later; it is written only for such an alarm, so files from
// before it and alarms that repeat are as they were.
//
// Reading is strict: a node lacking any value is rejected whole rather than filled with
// defaults, so a damaged alarm never fires at a time the user did not choose. The one exception is
// ring_until_answered, which came later: missing (an older file) or unreadable, the alarm keeps
// the fixed-length run it was made with.
#include "model/alarm.h"
#include "model/builtin_media.h"

#include "engine/ui_text.h"

namespace {

// Ids name alarms for the run queue and the logs during one run of the program.
int32_t last_alarm_id = 0;

using namespace engine;

bool has_values(const ConfigNode_t* node, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names)
        if (!ConfigNode::check_value_exists(node, name))
            return false;
    return true;
}

ConfigNode_t* child_or_new(ConfigNode_t* node, const wchar_t* name) {
    ConfigNode_t* child = ConfigNode::get_child_by_name(node, name, 0);
    return child != nullptr ? child : ConfigNode::create_child(node, name);
}

} // namespace

Alarm* new_alarm(AlarmType type) {
    Alarm* alarm = new Alarm;
    alarm->type = type;
    alarm->id = ++last_alarm_id;
    alarm->effects = new EffectSet;
    alarm->effects->visual = new VisualEffect;
    alarm->effects->audio = new AudioEffect;
    return alarm;
}

Alarm* default_alarm(const LocalTime& now, const std::wstring& first_mask_name) {
    Alarm* alarm = new_alarm(AlarmType::Clock);
    // TRANSLATORS: the name of a new alarm until the user gives it one.
    alarm->name = tr(L"Untitled Alarm");
    // "Description..." is the edit's placeholder, not a text of the alarm.
    alarm->desc.clear();
    // The next full hour; from 23:xx the template starts at 01:00 rather than midnight.
    alarm->h_start = now.hour == 23 ? 1 : now.hour + 1;
    alarm->days = DAYS_ALL_WEEK;
    alarm->active = true;
    alarm->ring_until_answered = true;
    alarm->effects->visual->mask = first_mask_name;
    alarm->effects->visual->fade_in = 3;
    alarm->effects->visual->display = 5;
    alarm->effects->visual->fade_out = 2;
    // Seen and heard from the first minute, before the user has chosen anything.
    alarm->effects->visual->image = BUILTIN_PICTURE_PATH;
    alarm->effects->audio->media = BUILTIN_SOUND_PATH;
    alarm->effects->audio->duration = BUILTIN_SOUND_SECONDS;
    return alarm;
}

Alarm* clone_alarm(const Alarm* alarm) {
    Alarm* copy = new_alarm(alarm->type);
    const int32_t id = copy->id;
    EffectSet* effects = copy->effects;
    *copy = *alarm;
    copy->id = id;
    copy->error_text.clear();
    copy->rang_with_builtin = false;
    copy->effects = effects;
    *effects->visual = *alarm->effects->visual;
    *effects->audio = *alarm->effects->audio;
    effects->running = false;
    return copy;
}

void destroy_alarm(Alarm*& alarm) {
    if (alarm == nullptr)
        return;
    if (alarm->effects != nullptr) {
        delete alarm->effects->visual;
        delete alarm->effects->audio;
        delete alarm->effects;
    }
    delete alarm;
    alarm = nullptr;
}

bool alarm_type_from_text(const std::wstring& text, AlarmType& out) {
    if (text == L"clock") {
        out = AlarmType::Clock;
        return true;
    }
    if (text == L"countdown") {
        out = AlarmType::Countdown;
        return true;
    }
    return false;
}

bool read_alarm(const ConfigNode_t* node, Alarm* alarm) {
    if (!has_values(node, {L"version", L"name", L"desc", L"type", L"h_start", L"m_start", L"s_start",
                           L"h_duration", L"m_duration", L"s_duration", L"days", L"active"}) ||
        !ConfigNode::check_child_exists(node, L"effect"))
        return false;
    // Every value below exists; a get can still fail on text that is not a number.
    std::wstring type_text;
    ConfigNode::get_value_string(node, L"name", alarm->name);
    ConfigNode::get_value_string(node, L"desc", alarm->desc);
    ConfigNode::get_value_string(node, L"type", type_text);
    if (!alarm_type_from_text(type_text, alarm->type))
        return false;
    if (!ConfigNode::get_value_int(node, L"h_start", alarm->h_start) ||
        !ConfigNode::get_value_int(node, L"m_start", alarm->m_start) ||
        !ConfigNode::get_value_int(node, L"s_start", alarm->s_start) ||
        !ConfigNode::get_value_int(node, L"h_duration", alarm->h_duration) ||
        !ConfigNode::get_value_int(node, L"m_duration", alarm->m_duration) ||
        !ConfigNode::get_value_int(node, L"s_duration", alarm->s_duration) ||
        !ConfigNode::get_value_int(node, L"days", alarm->days) ||
        !ConfigNode::get_value_bool(node, L"active", alarm->active))
        return false;
    // Optional; a value that is there but unreadable makes the alarm damaged like any other,
    // rather than ringing every week on the one day stored for older programs.
    alarm->once = false;
    if (ConfigNode::check_value_exists(node, L"once") &&
        !ConfigNode::get_value_bool(node, L"once", alarm->once))
        return false;
    if (!ConfigNode::get_value_bool(node, L"ring_until_answered", alarm->ring_until_answered))
        alarm->ring_until_answered = false;

    ConfigNode_t* effect = ConfigNode::get_child_by_name(const_cast<ConfigNode_t*>(node), L"effect", 0);
    const ConfigNode_t* visual = ConfigNode::get_child_by_name(effect, L"visual", 0);
    const ConfigNode_t* audio = ConfigNode::get_child_by_name(effect, L"audio", 0);
    if (visual == nullptr || audio == nullptr)
        return false;

    VisualEffect& v = *alarm->effects->visual;
    if (!has_values(visual, {L"version", L"fade_in", L"display", L"fade_out", L"mask", L"image"}) ||
        !ConfigNode::get_value_string(visual, L"image", v.image) ||
        !ConfigNode::get_value_string(visual, L"mask", v.mask) ||
        !ConfigNode::get_value_int(visual, L"fade_in", v.fade_in) ||
        !ConfigNode::get_value_int(visual, L"display", v.display) ||
        !ConfigNode::get_value_int(visual, L"fade_out", v.fade_out))
        return false;

    AudioEffect& a = *alarm->effects->audio;
    return has_values(audio, {L"version", L"fade_in", L"fade_out", L"start", L"duration", L"media"}) &&
           ConfigNode::get_value_string(audio, L"media", a.media) &&
           ConfigNode::get_value_int(audio, L"fade_in", a.fade_in) &&
           ConfigNode::get_value_int(audio, L"fade_out", a.fade_out) &&
           ConfigNode::get_value_int(audio, L"start", a.start) &&
           ConfigNode::get_value_int(audio, L"duration", a.duration);
}

bool write_alarm(ConfigNode_t* node, const Alarm* alarm) {
    if (alarm->type != AlarmType::Clock && alarm->type != AlarmType::Countdown)
        return false;
    ConfigNode::set_value_int(node, L"version", 1);
    ConfigNode::set_value_string(node, L"name", alarm->name);
    ConfigNode::set_value_string(node, L"desc", alarm->desc);
    ConfigNode::set_value_string(node, L"type", alarm->type == AlarmType::Clock ? L"clock" : L"countdown");
    ConfigNode::set_value_int(node, L"h_start", alarm->h_start);
    ConfigNode::set_value_int(node, L"m_start", alarm->m_start);
    ConfigNode::set_value_int(node, L"s_start", alarm->s_start);
    ConfigNode::set_value_int(node, L"h_duration", alarm->h_duration);
    ConfigNode::set_value_int(node, L"m_duration", alarm->m_duration);
    ConfigNode::set_value_int(node, L"s_duration", alarm->s_duration);
    ConfigNode::set_value_int(node, L"days", alarm->days);
    ConfigNode::set_value_bool(node, L"active", alarm->active);
    if (alarm->once)
        ConfigNode::set_value_bool(node, L"once", true);
    ConfigNode::set_value_bool(node, L"ring_until_answered", alarm->ring_until_answered);

    ConfigNode_t* effect = child_or_new(node, L"effect");
    ConfigNode_t* visual = child_or_new(effect, L"visual");
    ConfigNode_t* audio = child_or_new(effect, L"audio");
    const VisualEffect& v = *alarm->effects->visual;
    ConfigNode::set_value_int(visual, L"version", 1);
    ConfigNode::set_value_string(visual, L"image", v.image);
    ConfigNode::set_value_string(visual, L"mask", v.mask);
    ConfigNode::set_value_int(visual, L"fade_in", v.fade_in);
    ConfigNode::set_value_int(visual, L"display", v.display);
    ConfigNode::set_value_int(visual, L"fade_out", v.fade_out);
    const AudioEffect& a = *alarm->effects->audio;
    ConfigNode::set_value_int(audio, L"version", 1);
    ConfigNode::set_value_string(audio, L"media", a.media);
    ConfigNode::set_value_int(audio, L"fade_in", a.fade_in);
    ConfigNode::set_value_int(audio, L"fade_out", a.fade_out);
    ConfigNode::set_value_int(audio, L"start", a.start);
    ConfigNode::set_value_int(audio, L"duration", a.duration);
    return true;
}

int32_t once_alarm_days(const Alarm* alarm, const LocalTime& now) {
    const bool still_today = alarm->h_start * 60 + alarm->m_start > now.hour * 60 + now.minute;
    const int32_t day_of_week = ((now.day_of_week + (still_today ? 0 : 1)) % 7 + 7) % 7;
    return day_of_week == 0 ? DAY_SUNDAY : (1 << day_of_week);
}

void reset_alarm_ids_for_testing() {
    last_alarm_id = 0;
}
