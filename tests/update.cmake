# Update support: the engine's HTTP loader and release description, the alarm program's update
# check and updater launch. Tests that talk HTTP start tools/loopback_http_server.py themselves.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOLVANE_HTTP_SERVER_ENV "TOLVANE_PYTHON=${Python3_EXECUTABLE}" "TOLVANE_HTTP_SERVER=${PROJECT_SOURCE_DIR}/tools/loopback_http_server.py")

tolvane_test(NAME url_loader_test LABEL component SOURCES component/url_loader_test.cpp LIBS engine
  ENV ${TOLVANE_HTTP_SERVER_ENV})
tolvane_test(NAME release_info_test LABEL unit SOURCES unit/release_info_test.cpp LIBS alarm_logic)
tolvane_test(NAME update_check_test LABEL component SOURCES component/update_check_test.cpp LIBS alarm_logic
  ENV ${TOLVANE_HTTP_SERVER_ENV})
tolvane_test(NAME updater_launch_test LABEL component SOURCES component/updater_launch_test.cpp LIBS alarm_logic)
