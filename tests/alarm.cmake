# Alarm program: logic tests link alarm_logic only, so a toolkit include there fails to link.
tolvane_test(NAME alarm_records_test LABEL unit SOURCES unit/alarm_records_test.cpp LIBS alarm_logic)
tolvane_test(NAME alarm_store_test LABEL component SOURCES component/alarm_store_test.cpp LIBS alarm_logic)
tolvane_test(NAME settings_file_test LABEL component SOURCES component/settings_file_test.cpp LIBS alarm_logic)
tolvane_test(NAME app_context_test LABEL component SOURCES component/app_context_test.cpp LIBS alarm_logic)
tolvane_test(NAME display_bitmap_test LABEL unit SOURCES unit/display_bitmap_test.cpp LIBS alarm_logic)
tolvane_test(NAME bitmap_cache_test LABEL component SOURCES component/bitmap_cache_test.cpp LIBS alarm_logic)
tolvane_test(NAME effect_timeline_test LABEL unit SOURCES unit/effect_timeline_test.cpp LIBS alarm_logic)
tolvane_test(NAME alarm_window_test LABEL component SOURCES component/alarm_window_test.cpp LIBS alarm_logic)

if(TOLVANE_GUI_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # tolvane_gui_test(<name> <script>): the real program on its own Xvfb desktop. Tolvane is one
  # instance per machine, so these run one at a time.
  function(tolvane_gui_test name script)
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui/${script})
    set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 600 RESOURCE_LOCK tolvane_instance
      ENVIRONMENT "TOLVANE_APP_DIR=${TOLVANE_APP_DIR};TOLVANE_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures;PYTHONDONTWRITEBYTECODE=1")
  endfunction()
  tolvane_gui_test(gui_startup_test test_startup.py)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/gui/alarm_window_probe_wx.cpp)
    # A small program that runs one effect set on the real alarm window with a held clock.
    add_executable(alarm_window_probe gui/alarm_window_probe_wx.cpp)
    set_target_properties(alarm_window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVANE_TEST_BIN_DIR})
    target_link_libraries(alarm_window_probe PRIVATE alarm_ui)
    tolvane_gui_test(gui_alarm_window_test test_alarm_window.py)
    set_property(TEST gui_alarm_window_test APPEND PROPERTY ENVIRONMENT "ALARM_WINDOW_PROBE=$<TARGET_FILE:alarm_window_probe>")
  endif()
endif()
