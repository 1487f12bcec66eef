// What a ringing alarm's notification says beside its name: when the alarm is set for, so a
// glance tells which of several it is, and what it is for.
#include "presentation/run_notification.h"

#include "context/locale_clock.h"
#include "model/alarm.h"

#include "vemo_system/files.h"

namespace {

// A notification is a glance, not a page: a long description is cut short.
constexpr size_t BODY_DESCRIPTION_CHARS = 300;

} // namespace

std::string run_notification_body(const Alarm* alarm, const LocaleClock& locale) {
    std::wstring body = time_of_day_text(locale, alarm->h_start, alarm->m_start);
    std::wstring description = alarm->desc;
    if (description.size() > BODY_DESCRIPTION_CHARS)
        description = description.substr(0, BODY_DESCRIPTION_CHARS - 1) + L"\u2026";
    if (!description.empty())
        body += L"\n" + description;
    return engine::Files::to_utf8(body);
}
