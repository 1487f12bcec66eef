// The desktop notification that stands beside a ringing alarm's picture: the alarm's name and two
// buttons, End and Snooze, for a user who is at another window, on another screen, or whose
// picture is hidden under a locked screen's shield. It shows when a run starts and is withdrawn
// when the run ends, by whichever path.
//
// Best effort by design: where the desktop has no notification service nothing else changes,
// one line goes to the system log, and no call ever waits for the service on the caller's thread.
#pragma once

#include <functional>
#include <string>

struct Alarm;
struct LocaleClock;

enum class RunNotificationAction { End, Snooze };

struct RunNotificationCallbacks {
    // The user pressed a button of the notification of the run that is ringing now.
    std::function<void(RunNotificationAction action)> action_chosen;
    // A line for the system log: why notifications cannot be shown.
    std::function<void(const std::string& line)> log;
};

struct RunNotification;

// Null where the platform shows none. icon_path is a picture file for the notification's icon
// (empty: none).
RunNotification* create_run_notification(const std::string& icon_path, RunNotificationCallbacks callbacks);
// Withdraws a notification still shown and leaves the desktop's service: no callback runs
// afterwards.
void destroy_run_notification(RunNotification*& notification);

// A run began to ring: its notification (the alarm's name, and body: run_notification_body)
// replaces the one of the run before, if still there.
void show_run_notification(RunNotification* notification, const std::string& alarm_name,
                           const std::string& body);
// The body, UTF-8: the alarm's time as the locale writes it ("07:30 AM") and, on the next line, its
// description if it has one.
std::string run_notification_body(const Alarm* alarm, const LocaleClock& locale);
// The run ended (ended, snoozed, or over): its notification goes. A user's dismissal before
// this changes nothing.
void withdraw_run_notification(RunNotification* notification);
// A run rang until its limit unanswered: a notification of its own, normal urgency, with the text
// ("Missed: Wake up at 07:00") and no buttons, that stays until the user dismisses it. Neither
// the next run's notification nor Exit takes it away.
void show_missed_notification(RunNotification* notification, const std::string& text);
