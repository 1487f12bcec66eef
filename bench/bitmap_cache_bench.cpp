// How long an alarm image takes to become showable, and how cheap a later lookup is.
//
// The build of a cache entry plus one mask variant for a 3000 x 2000 picture on a 1920 x 1080 screen
// is timed without decoding: the picture's words are made once, outside the timed loop, and each
// iteration does what get_bitmap does after the decoder: fit them to the screen with smoothing
// (the cache resamples straight from the decoded words), copy the fitted bitmap, resize the mask to
// it and apply it. The parts are timed one by one as well, and the first lookup end to end (decode
// included) next to the decode alone.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "presentation/display_bitmap.h"

namespace {

constexpr int32_t kSourceWidth = 3000;
constexpr int32_t kSourceHeight = 2000;
constexpr ScreenSize kScreen{1920, 1080};
constexpr int32_t kFittedWidth = 1620; // 3000 x 2000 fitted to 1920 x 1080
constexpr int32_t kFittedHeight = 1080;

const std::wstring kMaskName = L"Feathered Vignette";

std::wstring data_path(const std::string& name) {
    return (std::filesystem::path(TOLVANE_DATA_DIR) / name).wstring();
}

// Noise, so that no pixel work can be skipped on uniform input.
DisplayBitmap* make_source() {
    DisplayBitmap* bitmap = create_display_bitmap(kSourceWidth, kSourceHeight);
    std::mt19937 random(12345);
    for (size_t i = 0; i < static_cast<size_t>(kSourceWidth) * kSourceHeight; ++i)
        bitmap->pixels[i] = static_cast<uint32_t>(random());
    return bitmap;
}

engine::Image_t* load_mask() {
    return engine::Image::create_from_file(nullptr, engine::IMAGE_BGRA,
                                           data_path("masks/feathered_vignette.png"), false, false);
}

// Everything get_bitmap does for a new (image, mask) pair after the file is decoded.
void BM_BuildEntryAndMaskVariant(benchmark::State& state) {
    DisplayBitmap* source = make_source();
    engine::Image_t* mask = load_mask();
    if (source == nullptr || mask == nullptr) {
        state.SkipWithError("no source bitmap or mask");
        return;
    }
    for (auto _ : state) {
        DisplayBitmap* fitted = resample_bitmap(source, kFittedWidth, kFittedHeight);
        DisplayBitmap* variant = copy_display_bitmap(fitted);
        engine::Image_t* resized =
            engine::Image::create_resized_copy(mask, engine::IMAGE_BGRA, kFittedWidth, kFittedHeight);
        apply_mask(variant, resized);
        engine::Image::release(resized);
        benchmark::DoNotOptimize(variant->pixels.get());
        free_display_bitmap(variant);
        free_display_bitmap(fitted);
    }
    free_display_bitmap(source);
    engine::Image::release(mask);
}
BENCHMARK(BM_BuildEntryAndMaskVariant)->Unit(benchmark::kMillisecond);

// The parts of the above, one by one.
void BM_FitWithSmoothing(benchmark::State& state) {
    DisplayBitmap* source = make_source();
    for (auto _ : state) {
        DisplayBitmap* fitted = resample_bitmap(source, kFittedWidth, kFittedHeight);
        benchmark::DoNotOptimize(fitted->pixels.get());
        free_display_bitmap(fitted);
    }
    free_display_bitmap(source);
}
BENCHMARK(BM_FitWithSmoothing)->Unit(benchmark::kMillisecond);

void BM_ResizeMask(benchmark::State& state) {
    engine::Image_t* mask = load_mask();
    if (mask == nullptr) {
        state.SkipWithError("no mask");
        return;
    }
    for (auto _ : state) {
        engine::Image_t* resized =
            engine::Image::create_resized_copy(mask, engine::IMAGE_BGRA, kFittedWidth, kFittedHeight);
        benchmark::DoNotOptimize(resized->pixels);
        engine::Image::release(resized);
    }
    engine::Image::release(mask);
}
BENCHMARK(BM_ResizeMask)->Unit(benchmark::kMillisecond);

void BM_ApplyMask(benchmark::State& state) {
    engine::Image_t* mask = load_mask();
    engine::Image_t* resized =
        mask == nullptr
            ? nullptr
            : engine::Image::create_resized_copy(mask, engine::IMAGE_BGRA, kFittedWidth, kFittedHeight);
    DisplayBitmap* bitmap = create_display_bitmap(kFittedWidth, kFittedHeight);
    if (resized == nullptr || bitmap == nullptr) {
        state.SkipWithError("no mask");
        return;
    }
    for (auto _ : state) {
        std::fill_n(bitmap->pixels.get(), static_cast<size_t>(kFittedWidth) * kFittedHeight, 0xFF808080u);
        apply_mask(bitmap, resized);
        benchmark::DoNotOptimize(bitmap->pixels.get());
    }
    free_display_bitmap(bitmap);
    engine::Image::release(resized);
    engine::Image::release(mask);
}
BENCHMARK(BM_ApplyMask)->Unit(benchmark::kMillisecond);

void BM_CopyFittedBitmap(benchmark::State& state) {
    DisplayBitmap* fitted = create_display_bitmap(kFittedWidth, kFittedHeight);
    std::fill_n(fitted->pixels.get(), static_cast<size_t>(kFittedWidth) * kFittedHeight, 0x00808080u);
    for (auto _ : state) {
        DisplayBitmap* copy = copy_display_bitmap(fitted);
        benchmark::DoNotOptimize(copy->pixels.get());
        free_display_bitmap(copy);
    }
    free_display_bitmap(fitted);
}
BENCHMARK(BM_CopyFittedBitmap)->Unit(benchmark::kMillisecond);

// A lookup of a variant already built: what every frame of a running effect pays.
void BM_CacheHit(benchmark::State& state) {
    BlendMaskList masks;
    masks.masks.push_back(BlendMask{kMaskName, load_mask(), L""});
    BitmapCache* cache = create_bitmap_cache([] { return kScreen; });
    const std::wstring path = L"/home/user/Pictures/alarms/morning sunrise over the lake.png";
    auto* entry = new BitmapEntry;
    entry->bitmap = create_display_bitmap(kFittedWidth, kFittedHeight);
    entry->variants[kMaskName] = create_display_bitmap(kFittedWidth, kFittedHeight);
    entry->variants[L"NO-MASK"] = create_display_bitmap(kFittedWidth, kFittedHeight);
    cache->entries[path] = entry;
    // Other images in the cache, as several alarms would leave there.
    for (int i = 0; i < 16; ++i)
        cache->entries[L"/home/user/Pictures/other" + std::to_wstring(i) + L".png"] = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(get_bitmap(nullptr, kMaskName, cache, &masks, path));
    destroy_bitmap_cache(cache);
    engine::Image::release(masks.masks[0].image);
}
BENCHMARK(BM_CacheHit);

// End to end from a real PNG file, decode included, and the decode alone for comparison.
std::filesystem::path picture_file() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / "tolvane_bench_3000x2000.png";
        const std::string command = "convert -size 3000x2000 gradient:'#204080-#f0c030' -attenuate 0.2 "
                                    "+noise Uniform 'PNG32:" +
                                    file.string() + "'";
        if (!std::filesystem::exists(file) && std::system(command.c_str()) != 0)
            return std::filesystem::path();
        return file;
    }();
    return path;
}

void BM_DecodePicture(benchmark::State& state) {
    const std::filesystem::path file = picture_file();
    if (file.empty()) {
        state.SkipWithError("ImageMagick could not make the picture");
        return;
    }
    for (auto _ : state) {
        engine::Image_t* image =
            engine::Image::create_from_file(nullptr, engine::IMAGE_BGRA, file.wstring(), false, false);
        benchmark::DoNotOptimize(image);
        engine::Image::release(image);
    }
}
BENCHMARK(BM_DecodePicture)->Unit(benchmark::kMillisecond);

void BM_GetBitmapFirstLookup(benchmark::State& state) {
    const std::filesystem::path file = picture_file();
    BlendMaskList masks;
    masks.masks.push_back(BlendMask{kMaskName, load_mask(), L""});
    if (file.empty() || masks.masks[0].image == nullptr) {
        state.SkipWithError("no picture or mask");
        return;
    }
    for (auto _ : state) {
        BitmapCache* cache = create_bitmap_cache([] { return kScreen; });
        benchmark::DoNotOptimize(get_bitmap(nullptr, kMaskName, cache, &masks, file.wstring()));
        destroy_bitmap_cache(cache);
    }
    engine::Image::release(masks.masks[0].image);
}
BENCHMARK(BM_GetBitmapFirstLookup)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
