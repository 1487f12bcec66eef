# Quarrow_WebUpdater: logic tests link webupdater_logic only, so a toolkit include there fails
# to link.
tolvane_test(NAME webupdater_link_rule_test LABEL unit SOURCES unit/webupdater_link_rule_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_paths_test LABEL unit SOURCES unit/webupdater_paths_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_md5_test LABEL unit SOURCES unit/webupdater_md5_test.cpp LIBS webupdater_logic)
tolvane_test(NAME webupdater_run_update_test LABEL component SOURCES component/webupdater_run_update_test.cpp LIBS webupdater_logic)
target_compile_definitions(webupdater_run_update_test PRIVATE TOLVANE_TEST_SUPPORT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/support")
