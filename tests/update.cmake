# Update support: the engine's HTTP loader and release description, the alarm program's update
# check, its fetch program and the updater launch. Tests that talk HTTP start
# tools/loopback_http_server.py themselves.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOLVANE_HTTP_SERVER_ENV "TOLVANE_PYTHON=${Python3_EXECUTABLE}" "TOLVANE_HTTP_SERVER=${PROJECT_SOURCE_DIR}/tools/loopback_http_server.py")

tolvane_test(NAME url_loader_test LABEL component SOURCES component/url_loader_test.cpp LIBS engine_http
  ENV ${TOLVANE_HTTP_SERVER_ENV})
if(WIN32)
  # Under Wine the test reaches the host's server over a control socket (tests/support/host_program.h),
  # and the self-signed certificate is made beforehand by the host's openssl tool, which a Windows
  # program cannot wait for.
  target_link_libraries(url_loader_test PRIVATE ws2_32)
  set(loopback_tls_pem ${CMAKE_BINARY_DIR}/tests/loopback-tls.pem)
  add_test(NAME loopback_tls_certificate COMMAND sh -c
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout \"$0.key\" -out \"$0.crt\" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null && cat \"$0.crt\" \"$0.key\" > \"$0\""
    ${loopback_tls_pem})
  set_tests_properties(loopback_tls_certificate PROPERTIES FIXTURES_SETUP loopback_tls)
  set_tests_properties(url_loader_test PROPERTIES FIXTURES_REQUIRED "wine_prefix;loopback_tls")
  set_property(TEST url_loader_test APPEND PROPERTY ENVIRONMENT "TOLVANE_TEST_TLS_PEM=Z:${loopback_tls_pem}")
endif()
tolvane_test(NAME release_info_test LABEL unit SOURCES unit/release_info_test.cpp LIBS alarm_logic engine)
# The fetch program's command line, both ways, against the loader's own bounds.
tolvane_test(NAME fetch_options_test LABEL unit SOURCES unit/fetch_options_test.cpp LIBS fetch_options engine_http)
if(WIN32)
  # The stand-in for the programs Tolvane starts, where the Linux tests use shell scripts; the
  # tests find it beside themselves. Paths handed to the tests are Wine's view of the build.
  add_executable(process_stand_in support/process_stand_in_win.cpp)
  set_target_properties(process_stand_in PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVANE_TEST_BIN_DIR})
  target_compile_options(process_stand_in PRIVATE -municode)
  target_include_directories(process_stand_in PRIVATE ${PROJECT_SOURCE_DIR}/engine/include)
  target_link_options(process_stand_in PRIVATE -municode)
  set(TOLVANE_NATIVE_PREFIX "Z:")
else()
  set(TOLVANE_NATIVE_PREFIX "")
endif()
# The update check runs the real tolvane-fetch from the build's program folder (on Windows once
# it is built there; until then the fetch cases that need it are skipped) and stand-ins for
# broken ones.
set(UPDATE_CHECK_ENV ${TOLVANE_HTTP_SERVER_ENV})
if(TARGET tolvane-fetch)
  list(APPEND UPDATE_CHECK_ENV "TOLVANE_FETCH_PROGRAM=${TOLVANE_NATIVE_PREFIX}$<TARGET_FILE:tolvane-fetch>")
endif()
tolvane_test(NAME update_check_test LABEL component SOURCES component/update_check_test.cpp LIBS alarm_logic
  ENV ${UPDATE_CHECK_ENV})
if(TARGET tolvane-fetch)
  add_dependencies(update_check_test tolvane-fetch)
endif()
# The updater launch, and tolvane-relaunch (the real program) with stand-in updaters.
tolvane_test(NAME updater_launch_test LABEL component SOURCES component/updater_launch_test.cpp LIBS alarm_logic
  ENV "TOLVANE_RELAUNCH=${TOLVANE_NATIVE_PREFIX}$<TARGET_FILE:tolvane-relaunch>")
add_dependencies(updater_launch_test tolvane-relaunch)
if(WIN32)
  add_dependencies(update_check_test process_stand_in)
  add_dependencies(updater_launch_test process_stand_in)
  return()
endif()

# The resident program loads no HTTP or TLS library: readelf lists what it needs.
add_test(NAME tolvane_links_no_curl_test
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:Tolvane> -P ${CMAKE_CURRENT_SOURCE_DIR}/links_no_curl.cmake)
set_tests_properties(tolvane_links_no_curl_test PROPERTIES LABELS unit)

if(TOLVANE_GUI_TESTS)
  # The real Tolvane asking a loopback server at start-up.
  tolvane_gui_test(gui_update_check_test test_update_check.py)
  # The whole loop on this repository's own releases, made by scripts/release into a Release build
  # folder of its own (the first run builds it whole).
  tolvane_gui_test(gui_update_loop_test test_update_loop.py)
  set_tests_properties(gui_update_loop_test PROPERTIES TIMEOUT 2400)
  set_property(TEST gui_update_loop_test APPEND PROPERTY ENVIRONMENT "TOLVANE_RELEASE_BUILD_DIR=${CMAKE_BINARY_DIR}/release-loop")
endif()
