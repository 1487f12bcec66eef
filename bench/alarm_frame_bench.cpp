// What one frame of a running alarm costs the program itself: the tick's bitmap lookup (a
// cache hit), the phase and alpha arithmetic and the hand-over to the window surface. The
// window system's own compositing is not ours and is not in this figure.
#include "context/app_context.h"
#include "presentation/alarm_window.h"
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class NullSurface : public AlarmWindowSurface {
  public:
    void show_on_top() override {}
    void hide() override {}
    void clear() override {}
    void present(const DisplayBitmap* bitmap, int32_t x, int32_t y, uint8_t alpha) override {
        benchmark::DoNotOptimize(bitmap);
        benchmark::DoNotOptimize(x + y + alpha);
    }
};

void BM_AlarmFrame(benchmark::State& state) {
    const std::filesystem::path data(TOLVANE_DATA_DIR);
    const std::string picture = (std::filesystem::temp_directory_path() / "tolvane_frame_bench.png").string();
    if (!std::filesystem::exists(picture) &&
        std::system(("convert -size 1600x1000 gradient:'#336699'-'#ffcc00' '" + picture + "'").c_str()) !=
            0) {
        state.SkipWithError("ImageMagick could not make the picture");
        return;
    }
    std::filesystem::current_path(data.parent_path()); // masks.xml names its images from here
    uint32_t now = 0;
    AppPlatform platform = system_platform(
        [] {
            return ScreenSize{1920, 1080};
        },
        [] {
            return ScreenSize{1920, 1080};
        });
    platform.milliseconds = [&now] { return now; };
    AppContext* context = allocate_app_context(platform);
    context->file_system = engine::FileSystem::create();
    context->masks = load_masks(L"data/masks.xml", context->file_system);
    context->bitmap_cache = create_bitmap_cache(platform.screen_size);
    context->alarm_window = create_alarm_window_record(context, new NullSurface);

    Alarm* alarm = new_alarm(AlarmType::Clock);
    *alarm->effects->visual = VisualEffect{std::filesystem::path(picture).wstring(), L"Soft Circle", 3, 5, 2};
    std::wstring error;
    if (!start_effects(context->alarm_window, alarm->effects, error)) {
        state.SkipWithError("the effects did not start");
        return;
    }
    for (auto _ : state) {
        now = (now + 10) % 9000; // frames across all three phases
        benchmark::DoNotOptimize(update_effects(context->alarm_window, alarm->effects));
    }
    stop_effects(context->alarm_window, alarm->effects, false);
    destroy_alarm(alarm);
    destroy_alarm_window_record(context->alarm_window);
    destroy_bitmap_cache(context->bitmap_cache);
    release_masks(context->masks);
    engine::FileSystem::release(context->file_system);
    free_app_context(context);
}
BENCHMARK(BM_AlarmFrame);

} // namespace

BENCHMARK_MAIN();
