// The alarm store's reading of a whole alarms.xml: records read or skipped, a damaged file
// backed up. The alarms read must save, and the saved file must read back as the same alarms,
// each with the same snooze moment and last rung minute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/alarm.h"
#include "model/alarm_store.h"
#include "vemo_system/files.h"

namespace {

// Destroys each alarm, then empties the vector so no dangling pointers stay in it; used for both
// the first and the second load's alarms.
void release_all(std::vector<Alarm*>& alarms) {
    for (Alarm* alarm : alarms)
        destroy_alarm(alarm);
    alarms.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file system is created once per fuzzing process and kept across runs, since it is
    // static, so each run reuses it.
    static engine::FileSystem_t* fs = engine::FileSystem::create();
    // Emptying the scratch folder first removes the alarms file and any backup an earlier run
    // left, so each run starts from only this input.
    fuzz::clean_scratch();
    const auto file = fuzz::scratch_dir() / "alarms.xml";
    fuzz::write_file(file, data, size);
    const std::wstring path = engine::Files::from_utf8(file.string());

    std::vector<Alarm*> alarms;
    SnoozeMoments snoozes;
    RungMinutes rung;
    // Only input the loader accepts is round-tripped; the release at the end runs whatever this
    // returns, so anything put into alarms is freed either way.
    if (load_alarms(fs, path, alarms, &snoozes, &rung)) {
        // Saving over the same path means the second load reads exactly what save wrote.
        FUZZ_EXPECT(save_alarms(fs, path, alarms, &snoozes, &rung));
        std::vector<Alarm*> again;
        SnoozeMoments snoozes_again;
        RungMinutes rung_again;
        FUZZ_EXPECT(load_alarms(fs, path, again, &snoozes_again, &rung_again));
        FUZZ_EXPECT(again.size() == alarms.size());
        FUZZ_EXPECT(snoozes_again.size() == snoozes.size());
        FUZZ_EXPECT(rung_again.size() == rung.size());
        // Alarms are compared by index, so saving must keep their order; the size check above
        // keeps again[i] in range.
        for (size_t i = 0; i < alarms.size(); ++i) {
            const Alarm& a = *alarms[i];
            const Alarm& b = *again[i];
            // Each map is looked up with its own load's alarm id, so the two ids themselves are
            // never compared.
            const auto snooze = snoozes.find(a.id);
            const auto snooze_again = snoozes_again.find(b.id);
            // Both loads must agree on whether this alarm has a snooze moment; the text forms are
            // compared only when both have one.
            FUZZ_EXPECT((snooze == snoozes.end()) == (snooze_again == snoozes_again.end()));
            if (snooze != snoozes.end() && snooze_again != snoozes_again.end())
                FUZZ_EXPECT(snooze_moment_text(snooze->second) == snooze_moment_text(snooze_again->second));
            FUZZ_EXPECT(a.type == b.type && a.name == b.name && a.desc == b.desc);
            FUZZ_EXPECT(a.h_start == b.h_start && a.m_start == b.m_start && a.s_start == b.s_start);
            FUZZ_EXPECT(a.h_duration == b.h_duration && a.m_duration == b.m_duration &&
                        a.s_duration == b.s_duration);
            FUZZ_EXPECT(a.days == b.days && a.active == b.active && a.once == b.once);
            const auto minute = rung.find(a.id);
            const auto minute_again = rung_again.find(b.id);
            FUZZ_EXPECT((minute == rung.end()) == (minute_again == rung_again.end()));
            if (minute != rung.end() && minute_again != rung_again.end())
                FUZZ_EXPECT(rung_minute_text(minute->second) == rung_minute_text(minute_again->second));
        }
        release_all(again);
    }
    release_all(alarms);
    return 0;
}
