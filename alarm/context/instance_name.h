// The name every Tolvane claims: the identifier of the program's machine-wide lock. The process
// entry claims it (app/single_instance.h); the updater launch hands it on to tolvane-relaunch,
// which asks whether a Tolvane runs.
#pragma once

constexpr const char* TOLVANE_INSTANCE_NAME = "{5A1C0E77-3B9D-4F02-9E6A-0D8B71C4A2F5}";
