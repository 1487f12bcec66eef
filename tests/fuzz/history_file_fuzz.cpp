// The history's reading of a whole history.xml: entries read or skipped, a damaged file backed
// up, never more than the history holds. What was read must save, and the saved file must read
// back as the same entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scheduler/history_file.h"
#include "scheduler/recent_log.h"
#include "vemo_system/files.h"

namespace {

bool same_entry(const HistoryEntry& a, const HistoryEntry& b) {
    return a.name == b.name && a.description == b.description && a.error_text == b.error_text &&
           a.time_text == b.time_text && a.snoozed == b.snoozed && a.unanswered == b.unanswered &&
           a.alarm_id == -1 && b.alarm_id == -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::FileSystem_t* fs = engine::FileSystem::create();
    fuzz::clean_scratch();
    const auto file = fuzz::scratch_dir() / "history.xml";
    fuzz::write_file(file, data, size);
    const std::wstring path = engine::Files::from_utf8(file.string());

    RecentLog* log = create_recent_log();
    load_history(fs, path, log);
    FUZZ_EXPECT(recent_log_size(log) <= static_cast<int32_t>(RECENT_LOG_LIMIT));
    FUZZ_EXPECT(save_history(fs, path, log));
    RecentLog* again = create_recent_log();
    FUZZ_EXPECT(load_history(fs, path, again));
    FUZZ_EXPECT(recent_log_size(again) == recent_log_size(log));
    for (int32_t i = 0; i < recent_log_size(log) && i < recent_log_size(again); ++i)
        FUZZ_EXPECT(same_entry(*entry_at(log, i), *entry_at(again, i)));
    destroy_recent_log(again);
    destroy_recent_log(log);
    return 0;
}
