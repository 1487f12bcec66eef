// The alarm store's reading of a whole alarms.xml: records read or skipped, a damaged file
// backed up. The alarms read must save, and the saved file must read back as the same alarms,
// each with the same snooze moment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/alarm.h"
#include "model/alarm_store.h"
#include "vemo_system/files.h"

namespace {

void release_all(std::vector<Alarm*>& alarms) {
    for (Alarm* alarm : alarms)
        destroy_alarm(alarm);
    alarms.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::FileSystem_t* fs = engine::FileSystem::create();
    fuzz::clean_scratch();
    const auto file = fuzz::scratch_dir() / "alarms.xml";
    fuzz::write_file(file, data, size);
    const std::wstring path = engine::Files::from_utf8(file.string());

    std::vector<Alarm*> alarms;
    SnoozeMoments snoozes;
    if (load_alarms(fs, path, alarms, &snoozes)) {
        FUZZ_EXPECT(save_alarms(fs, path, alarms, &snoozes));
        std::vector<Alarm*> again;
        SnoozeMoments snoozes_again;
        FUZZ_EXPECT(load_alarms(fs, path, again, &snoozes_again));
        FUZZ_EXPECT(again.size() == alarms.size());
        FUZZ_EXPECT(snoozes_again.size() == snoozes.size());
        for (size_t i = 0; i < alarms.size(); ++i) {
            const Alarm& a = *alarms[i];
            const Alarm& b = *again[i];
            const auto snooze = snoozes.find(a.id);
            const auto snooze_again = snoozes_again.find(b.id);
            FUZZ_EXPECT((snooze == snoozes.end()) == (snooze_again == snoozes_again.end()));
            if (snooze != snoozes.end() && snooze_again != snoozes_again.end())
                FUZZ_EXPECT(snooze_moment_text(snooze->second) == snooze_moment_text(snooze_again->second));
            FUZZ_EXPECT(a.type == b.type && a.name == b.name && a.desc == b.desc);
            FUZZ_EXPECT(a.h_start == b.h_start && a.m_start == b.m_start && a.s_start == b.s_start);
            FUZZ_EXPECT(a.h_duration == b.h_duration && a.m_duration == b.m_duration &&
                        a.s_duration == b.s_duration);
            FUZZ_EXPECT(a.days == b.days && a.active == b.active);
        }
        release_all(again);
    }
    release_all(alarms);
    return 0;
}
