// Windows shows no run notification yet: the program's own notification (a tray balloon or a
// toast with End and Snooze) is not built there, and without one the run is unchanged, exactly
// as on a Linux desktop without a notification service.
#include "presentation/run_notification.h"

RunNotification* create_run_notification(const std::string&, RunNotificationCallbacks) {
    return nullptr;
}

void destroy_run_notification(RunNotification*& notification) {
    notification = nullptr;
}

void show_run_notification(RunNotification*, const std::string&, const std::string&) {}

void withdraw_run_notification(RunNotification*) {}
void show_missed_notification(RunNotification*, const std::string&) {}
