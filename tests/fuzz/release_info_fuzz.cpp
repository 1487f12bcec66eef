// A release description as the network hands it, read by both programs: the updater's reader on
// the engine code's tree, the alarm program's on the engine library's. Both apply one shape rule,
// so when both trees load they agree on whether a release is described.
#include <cstddef>
#include <cstdint>

#include "engine/config_tree.h"
#include "engine/release_info.h"
#include "fuzz_support.h"
#include "update/release_info.h"
#include "update/update_check.h"
#include "vemo_system/config.h"
#include "vemo_system/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::config_file tree;
    const bool tree_loaded = tree.load_xml(data, size);
    const bool described_for_updater = tree_loaded && engine::read_release_info(&tree.root()).has_value();

    engine::MemoryBlock_t* block = engine::MemoryBlock::create(data, size);
    engine::ConfigFile_t* file = engine::ConfigFile::load_xml(block);
    engine::MemoryBlock::release(block);
    if (file != nullptr) {
        AlarmReleaseInfo info;
        const bool described_for_alarms = read_alarm_release_info(engine::ConfigFile::get_root(file), info);
        if (tree_loaded)
            FUZZ_EXPECT(described_for_alarms == described_for_updater);
        engine::ConfigFile::release(file);
    }
    (void)update_offered(data, size, 0);
    return 0;
}
