# Alarm program: logic tests link alarm_logic only, so a toolkit include there fails to link.
tolvane_test(NAME alarm_records_test LABEL unit SOURCES unit/alarm_records_test.cpp LIBS alarm_logic)
tolvane_test(NAME alarm_store_test LABEL component SOURCES component/alarm_store_test.cpp LIBS alarm_logic)
# A thousand saves of 1,000 alarms killed in child processes take minutes, more under the sanitizers.
if(TARGET alarm_store_test)
  set_tests_properties(alarm_store_test PROPERTIES TIMEOUT 1200)
endif()
if(TOLVANE_SANITIZE)
  # The sanitizers make each killed save of 1,000 alarms several times slower; a hundred kills
  # still run every path under them, the normal build makes the full thousand.
  set_property(TEST alarm_store_test APPEND PROPERTY ENVIRONMENT "TOLVANE_SAVE_KILLS=100")
endif()
tolvane_test(NAME settings_file_test LABEL component SOURCES component/settings_file_test.cpp LIBS alarm_logic)
if(WIN32)
  tolvane_test(NAME login_autostart_test LABEL component SOURCES component/login_autostart_win_test.cpp LIBS alarm_logic)
else()
  tolvane_test(NAME login_autostart_test LABEL component SOURCES component/login_autostart_posix_test.cpp LIBS alarm_logic)
endif()
tolvane_test(NAME app_context_test LABEL component SOURCES component/app_context_test.cpp LIBS alarm_logic)
tolvane_test(NAME display_bitmap_test LABEL unit SOURCES unit/display_bitmap_test.cpp LIBS alarm_logic)
tolvane_test(NAME bitmap_cache_test LABEL component SOURCES component/bitmap_cache_test.cpp LIBS alarm_logic)
tolvane_test(NAME effect_timeline_test LABEL unit SOURCES unit/effect_timeline_test.cpp LIBS alarm_logic)
# The built-in picture and sound as committed, and the check of an alarm's own files.
tolvane_test(NAME builtin_media_test LABEL component SOURCES component/builtin_media_test.cpp LIBS alarm_logic)
tolvane_test(NAME alarm_window_test LABEL component SOURCES component/alarm_window_test.cpp LIBS alarm_logic)
tolvane_test(NAME recent_log_test LABEL unit SOURCES unit/recent_log_test.cpp LIBS alarm_logic)
tolvane_test(NAME history_file_test LABEL component SOURCES component/history_file_test.cpp LIBS alarm_logic)
tolvane_test(NAME scheduler_test LABEL component SOURCES component/scheduler_test.cpp LIBS alarm_logic)
# "Wake Computer for Alarms": the logic with a stand-in timer, and the real timerfd on the kernel.
tolvane_test(NAME wake_schedule_test LABEL unit SOURCES unit/wake_schedule_test.cpp LIBS alarm_logic)
if(NOT WIN32)
  tolvane_test(NAME wake_timer_test LABEL component SOURCES component/wake_timer_test.cpp LIBS alarm_logic
    ENV TOLVANE_WAKE_HELPER=$<TARGET_FILE:tolvane-wake>)
  add_dependencies(wake_timer_test tolvane-wake)
endif()
# tolvane-watch's rules: when it gives up, and what it hands the restarted Tolvane and the next start.
tolvane_test(NAME crash_restart_test LABEL unit SOURCES unit/crash_restart_test.cpp LIBS alarm_logic)
tolvane_test(NAME message_boxes_test LABEL unit SOURCES unit/message_boxes_test.cpp LIBS alarm_logic)
tolvane_test(NAME history_window_test LABEL unit SOURCES unit/history_window_test.cpp LIBS alarm_logic)
tolvane_test(NAME main_window_test LABEL component SOURCES component/main_window_test.cpp LIBS alarm_logic)
# The list's columns: next ring on a real time zone, days, order, widths and their settings.
tolvane_test(NAME alarm_list_rows_test LABEL component SOURCES component/alarm_list_rows_test.cpp LIBS alarm_logic)
tolvane_test(NAME preferences_dialog_test LABEL component SOURCES component/preferences_dialog_test.cpp LIBS alarm_logic)
tolvane_test(NAME alarm_editor_test LABEL component SOURCES component/alarm_editor_test.cpp LIBS alarm_logic)
tolvane_test(NAME time_page_test LABEL unit SOURCES unit/time_page_test.cpp LIBS alarm_logic)
# Times, dates and weekdays in real locales, compiled with localedef into the build folder once.
tolvane_test(NAME locale_clock_test LABEL unit SOURCES unit/locale_clock_test.cpp LIBS alarm_logic
  ENV TOLVANE_TEST_LOCALES=${CMAKE_BINARY_DIR}/test_locales)
tolvane_test(NAME alarm_editor_fields_test LABEL unit SOURCES unit/alarm_editor_fields_test.cpp LIBS alarm_logic)
# Lines of a label for scripts with and without blanks between words.
tolvane_test(NAME text_wrap_test LABEL unit SOURCES unit/text_wrap_test.cpp LIBS alarm_logic)
tolvane_test(NAME visual_page_test LABEL component SOURCES component/visual_page_test.cpp LIBS alarm_logic)
tolvane_test(NAME single_instance_test LABEL component SOURCES component/single_instance_test.cpp LIBS alarm_logic)
# The quoting of Windows command lines, checked against CommandLineToArgvW on Windows.
tolvane_test(NAME windows_command_line_test LABEL unit SOURCES unit/windows_command_line_test.cpp LIBS alarm_logic)
# The tray's StatusNotifierItem against a watcher played by the test, on a dbus-daemon of its own.
tolvane_test(NAME status_notifier_item_test LABEL component SOURCES component/status_notifier_item_test.cpp LIBS alarm_logic)
# The run's desktop notification against a notification service played by the test, on a
# dbus-daemon of its own.
tolvane_test(NAME run_notification_test LABEL component SOURCES component/run_notification_test.cpp LIBS alarm_logic)
tolvane_test(NAME audio_page_test LABEL component SOURCES component/audio_page_test.cpp LIBS alarm_logic)

if(TOLVANE_GUI_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # tolvane_gui_test(<name> <script>): the real program on its own Xvfb desktop. Tolvane is one
  # instance per machine, so these run one at a time.
  # An optional third argument names the Python to run it with (Debian's, for its own modules).
  function(tolvane_gui_test name script)
    set(python ${Python3_EXECUTABLE})
    if(ARGC GREATER 2)
      set(python ${ARGV2})
    endif()
    add_test(NAME ${name} COMMAND ${python} ${CMAKE_CURRENT_SOURCE_DIR}/gui/${script})
    set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 600 RESOURCE_LOCK tolvane_instance
      ENVIRONMENT "TOLVANE_APP_DIR=${TOLVANE_APP_DIR};TOLVANE_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures;PYTHONDONTWRITEBYTECODE=1;TOLVANE_TEST_LOCALES=${CMAKE_BINARY_DIR}/test_locales")
  endfunction()
  tolvane_gui_test(gui_startup_test test_startup.py)
  tolvane_gui_test(gui_main_window_test test_main_window.py)
  # The alarm list by keyboard: create, clone, sort, remove; its first size and layout at scale 1 and 2.
  tolvane_gui_test(gui_alarm_list_keyboard_test test_alarm_list_keyboard.py)
  tolvane_gui_test(gui_preferences_test test_preferences.py)
  tolvane_gui_test(gui_alarm_editor_test test_alarm_editor.py)
  # The editor's 24-hour clock face in de_DE, typed and stepped round midnight.
  tolvane_gui_test(gui_locale_clock_test test_locale_clock.py)
  # German (and Japanese once shipped) and Hebrew with locales the test makes: texts, menus' keys,
  # layout at three scales, mirroring with a left-to-right clock face, files alike under C.
  tolvane_gui_test(gui_translations_test test_translations.py)
  tolvane_gui_test(gui_history_window_test test_history_window.py)
  tolvane_gui_test(gui_session_test test_session.py)
  # The ringing alarm's notification on a real notification server (dunst).
  tolvane_gui_test(gui_run_notification_test test_run_notification.py)
  tolvane_gui_test(gui_restart_within_minute_test test_restart_within_minute.py)
  tolvane_gui_test(gui_ring_until_answered_test test_ring_until_answered.py)
  # A Wayland session (sway, headless, with XWayland and swaybar's tray), run as an unprivileged user.
  tolvane_gui_test(gui_wayland_session_test test_wayland_session.py)
  # The per-user folder on a small tmpfs that fills up or turns read-only (mounts as root or with sudo).
  tolvane_gui_test(gui_full_disk_test test_full_disk.py)
  # Forty alarms in a row under a fast faked clock; memory and open files stay put.
  tolvane_gui_test(gui_long_run_test test_long_run.py)
  # "Wake Computer for Alarms": the timer as /proc/<pid>/fdinfo shows it, and the refusal without
  # CAP_WAKE_ALARM (setpriv). A time-zone change waits for the next minute's tick.
  tolvane_gui_test(gui_wake_timer_test test_wake_timer.py)
  # tolvane-watch: a crash or kill starts Tolvane again, Exit does not, three crashes stop it; and
  # a refused wake timer told once at start.
  tolvane_gui_test(gui_crash_restart_test test_crash_restart.py)
  # What a screen reader finds over AT-SPI: named controls, the list's row, the clock face's time,
  # the ringing alarm's window, End and Snooze from the keyboard. pyatspi is Debian's module.
  tolvane_gui_test(gui_accessibility_test test_accessibility.py /usr/bin/python3)
  # The per-user installer made from this build, installed, upgraded and failed on purpose.
  add_test(NAME user_installer_test COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/component/test_user_installer.py)
  set_tests_properties(user_installer_test PROPERTIES LABELS component TIMEOUT 300
    ENVIRONMENT "TOLVANE_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
  # Builds the Debian package from this build, installs it with apt, starts it and removes it.
  tolvane_gui_test(gui_package_test test_package.py)
  set_property(TEST gui_package_test APPEND PROPERTY ENVIRONMENT "TOLVANE_CPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake")
  # The history window and the message boxes in a small program of their own.
  add_executable(history_probe gui/history_probe_wx.cpp)
  set_target_properties(history_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVANE_TEST_BIN_DIR})
  target_link_libraries(history_probe PRIVATE alarm_ui)
  set_property(TEST gui_history_window_test APPEND PROPERTY ENVIRONMENT "HISTORY_PROBE=$<TARGET_FILE:history_probe>")
  # A small program that runs one effect set on the real alarm window with a held clock.
  add_executable(alarm_window_probe gui/alarm_window_probe_wx.cpp)
  set_target_properties(alarm_window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVANE_TEST_BIN_DIR})
  target_link_libraries(alarm_window_probe PRIVATE alarm_ui)
  tolvane_gui_test(gui_alarm_window_test test_alarm_window.py)
  set_property(TEST gui_alarm_window_test APPEND PROPERTY ENVIRONMENT "ALARM_WINDOW_PROBE=$<TARGET_FILE:alarm_window_probe>")
  # Ctrl+PageUp / Ctrl+PageDown turn tabs and leave focused values alone, in a dialog of its own.
  add_executable(notebook_keys_probe gui/notebook_keys_probe_wx.cpp)
  set_target_properties(notebook_keys_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVANE_TEST_BIN_DIR})
  target_link_libraries(notebook_keys_probe PRIVATE toolkit_shared)
  tolvane_gui_test(gui_notebook_keys_test test_notebook_keys.py)
  set_property(TEST gui_notebook_keys_test APPEND PROPERTY ENVIRONMENT "NOTEBOOK_KEYS_PROBE=$<TARGET_FILE:notebook_keys_probe>")
endif()
