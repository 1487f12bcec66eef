# Quarrow_WebUpdater: logic tests link webupdater_logic only, so a toolkit include there fails
# to link.
tolvane_test(NAME webupdater_link_rule_test LABEL unit SOURCES unit/webupdater_link_rule_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_paths_test LABEL unit SOURCES unit/webupdater_paths_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_md5_test LABEL unit SOURCES unit/webupdater_md5_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_digest_thread_test LABEL unit SOURCES unit/webupdater_digest_thread_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_release_pages_test LABEL unit SOURCES unit/webupdater_release_pages_test.cpp LIBS webupdater_logic)
# The platform's Ed25519 (OpenSSL; libgcrypt on Windows) on the published test vectors.
tolvane_test(NAME webupdater_ed25519_test LABEL unit SOURCES unit/webupdater_ed25519_test.cpp LIBS webupdater_logic)
# The command line an installer is started with on Windows.
tolvane_test(NAME webupdater_installer_process_test LABEL unit SOURCES unit/webupdater_installer_process_test.cpp LIBS webupdater_logic)
# Whole update runs against the test server, with real installers run by the updater's launcher.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
tolvane_test(NAME webupdater_run_update_test LABEL component SOURCES component/webupdater_run_update_test.cpp
  LIBS webupdater_logic release_signing ENV "TOLVANE_PYTHON=${Python3_EXECUTABLE}")
target_compile_definitions(webupdater_run_update_test PRIVATE TOLVANE_TEST_SUPPORT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/support"
  TOLVANE_TEST_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
if(WIN32)
  # The installer on Windows: a small program that ends with the exit code its last byte holds,
  # so one program serves every case.
  add_executable(installer_stand_in support/installer_stand_in.c)
  set_target_properties(installer_stand_in PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVANE_TEST_BIN_DIR})
  target_compile_definitions(webupdater_run_update_test PRIVATE INSTALLER_STAND_IN="$<TARGET_FILE:installer_stand_in>")
  add_dependencies(webupdater_run_update_test installer_stand_in)
endif()
if(WIN32 AND TOLVANE_WINE_GUI_TESTS OR NOT WIN32 AND TOLVANE_GUI_TESTS)
  # A second build of the updater with the committed test key compiled in, for the signed-update
  # tests only: it lies with the test programs, never in the program folder, and is not installed.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/webupdater/test_update_key.pub test_update_key)
  string(STRIP "${test_update_key}" test_update_key)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/webupdater/test_update_key.pub)
  quarrow_updater(Quarrow_WebUpdater_testkey "${test_update_key}" ${TOLVANE_TEST_BIN_DIR})
endif()
if(WIN32)
  return()
endif()
# The maker's release tool, run as a program on real files.
tolvane_test(NAME make_release_test LABEL component SOURCES component/make_release_test.cpp LIBS release_signing)
target_compile_definitions(make_release_test PRIVATE MAKE_RELEASE_PROGRAM="$<TARGET_FILE:make_release>")
add_dependencies(make_release_test make_release)

if(TOLVANE_GUI_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The real updater on its own Xvfb desktop against a loopback server. Each test starts its
  # own desktop and server, so these need no lock against each other or against Tolvane's.
  function(webupdater_gui_test name script)
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui/${script})
    set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 600
      ENVIRONMENT "TOLVANE_APP_DIR=${TOLVANE_APP_DIR};PYTHONDONTWRITEBYTECODE=1;QUARROW_TESTKEY_UPDATER=$<TARGET_FILE:Quarrow_WebUpdater_testkey>;MAKE_RELEASE=$<TARGET_FILE:make_release>;TOLVANE_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  endfunction()
  webupdater_gui_test(gui_webupdater_test test_webupdater.py)
endif()
