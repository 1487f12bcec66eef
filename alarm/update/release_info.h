// The alarm program's reader of a release description, over the engine library's configuration
// nodes. The web updater's reader of the same document is engine::read_release_info over
// engine::config_element (engine/release_info.h); both apply the same shape rules.
#pragma once

#include <cstdint>

#include "vemo_system/config.h"

// The alarm program needs only the published build number.
struct AlarmReleaseInfo {
    int32_t build = 0;
};

// False unless the root has a child "release" whose first child of each of the nine field names
// carries a "value". "build" is read with the engine library's integer read, 0 when unreadable.
bool read_alarm_release_info(engine::ConfigNode_t* root, AlarmReleaseInfo& out);
