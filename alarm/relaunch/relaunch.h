// tolvane-relaunch's steps that differ between platforms (relaunch_posix.cpp, relaunch_win.cpp);
// the order of them, and the command line, are relaunch_main.cpp's.
#pragma once

#include <string>
#include <vector>

// The whole program, from the command line's arguments (UTF-8, the program's own name first);
// the platform's entry point calls it.
int relaunch_main(const std::vector<std::string>& arguments);

// Waits until the process has ended, or the wait runs out after wait_ms.
void wait_for_process_exit(long pid, int wait_ms);
// Runs the program (argv[0] its path) and waits for it to end however it ends; an empty text, or
// why it could not start.
std::string run_and_wait(const std::vector<std::string>& argv);
// Starts the program with no arguments, detached, and does not wait for it; an empty text, or why
// it could not start.
std::string start_detached(const std::string& program);
// Says what went wrong where somebody may read it (standard error).
void report(const std::string& text);
