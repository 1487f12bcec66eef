// The cost of one scheduler tick when nothing is due, over large alarm lists: the tick runs
// every 10 ms for as long as the program is resident.
#include "context/app_context.h"
#include "scheduler/recent_log.h"
#include "scheduler/scheduler.h"

#include <benchmark/benchmark.h>

namespace {

void BM_IdleSchedulerTick(benchmark::State& state) {
    AppPlatform platform = system_platform(
        [] {
            return ScreenSize{1920, 1080};
        },
        [] {
            return ScreenSize{1920, 1080};
        });
    AppContext* context = allocate_app_context(platform);
    create_scheduler_state(context);
    context->recent_log = create_recent_log();
    const LocalTime now = read_local_time();
    for (int64_t i = 0; i < state.range(0); ++i) {
        Alarm* alarm = new_alarm(AlarmType::Clock);
        alarm->active = true;
        alarm->days = DAYS_ALL_WEEK;
        alarm->h_start = (now.hour + 1 + static_cast<int32_t>(i % 22)) % 24; // never this hour
        alarm->m_start = static_cast<int32_t>(i % 60);
        context->alarms.push_back(alarm);
    }
    for (auto _ : state)
        scheduler_tick(context);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    destroy_recent_log(context->recent_log);
    destroy_scheduler_state(context);
    destroy_alarm_list(context);
    free_app_context(context);
}
BENCHMARK(BM_IdleSchedulerTick)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
