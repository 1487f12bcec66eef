// Release description, as the alarm program reads it at start-up to decide whether to offer the
// web updater. The document (see engine/src/release_info.cpp for a sample) must hold all nine
// fields even though only "build" is read here: the updater will need the others, and offering
// an update the updater cannot carry out helps nobody.
#include "update/release_info.h"

namespace {

const wchar_t* const release_fields[] = {L"build",    L"version",   L"date",     L"download_link", L"size",
                                         L"filename", L"signature", L"pad_file", L"description"};

} // namespace

bool read_alarm_release_info(engine::ConfigNode_t* root, AlarmReleaseInfo& out) {
    using namespace engine;
    if (root == nullptr)
        return false;
    ConfigNode_t* release = ConfigNode::get_child_by_name(root, L"release", 0);
    if (release == nullptr)
        return false;
    for (const wchar_t* name : release_fields) {
        const ConfigNode_t* field = ConfigNode::get_child_by_name(release, name, 0);
        if (field == nullptr || !ConfigNode::check_value_exists(field, L"value"))
            return false;
    }
    int32_t build = 0;
    ConfigNode::get_value_int(ConfigNode::get_child_by_name(release, L"build", 0), L"value", build);
    out.build = build;
    return true;
}
