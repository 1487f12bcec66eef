// The bitmap cache, the blend-mask list and the digit strip on real image files: PNGs made at test
// time with ImageMagick, and the program's own data/masks.xml and data/numbers.png.
#include "presentation/bitmap_cache.h"
#include "presentation/blend_masks.h"
#include "presentation/digit_strip.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_command.h"
#include "temp_dir.h"
#include "vemo_system/misc.h"

namespace fs = std::filesystem;

namespace {

// Packs one pixel word with blue in the low byte and alpha in the top byte; for example word(0x99,
// 0x66, 0x33, 255) is 0xFF336699, which is colour #336699 made opaque.
constexpr uint32_t word(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

struct Rgba {
    uint8_t r, g, b, a;
};

fs::path repository_root() {
    // When the fixtures variable is set, its grandparent is the repository root; otherwise the
    // root is three levels above this source file.
    if (const char* fixtures = std::getenv("TOLVANE_FIXTURES"))
        return fs::path(fixtures).parent_path().parent_path();
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

fs::path program_data() {
    return repository_root() / "alarm" / "resources" / "data";
}

bool run(const std::string& command) {
    return run_host_command(command) == 0;
}

// A PNG of exactly the given straight-alpha pixels: written as PAM, converted losslessly.
bool write_png(const fs::path& path, int32_t width, int32_t height,
               const std::function<Rgba(int32_t, int32_t)>& pixel) {
    // The PAM header declares 4-byte RGB_ALPHA tuples; the pixels follow row by row, with no
    // padding, in straight alpha. The temporary file is removed whether or not the conversion
    // worked, and the result reports only whether convert succeeded.
    const fs::path pam = path.string() + ".pam";
    std::string bytes = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                        "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
                      static_cast<char>(p.a)};
        }
    }
    write_text_file(pam, bytes);
    const bool made = run("convert '" + host_path(pam) + "' 'PNG32:" + host_path(path) + "'");
    fs::remove(pam);
    return made;
}

// A large one-colour PNG, cheap to make.
bool write_solid_png(const fs::path& path, int32_t width, int32_t height, const std::string& colour) {
    return run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " 'xc:" + colour +
               "' 'PNG32:" + host_path(path) + "'");
}

// The texts of the log lines written since the log was pointed at the file.
std::vector<std::string> log_texts(const fs::path& log) {
    // Splits on newlines and keeps the text after the first two-space gap, or the whole line if it
    // has none. A trailing newline ends the loop without adding an empty entry, and an empty file
    // gives an empty list.
    std::vector<std::string> texts;
    const std::string content = read_text_file(log);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        const size_t gap = line.find("  ");
        texts.push_back(gap == std::string::npos ? line : line.substr(gap + 2));
        start = end + 1;
    }
    return texts;
}

// Relative mask paths in masks.xml are resolved from the working directory, as in the program folder.
class WorkingDirectory {
  public:
    // Switches directories for one scope and restores the previous one on destruction, even when
    // an assertion returns early.
    explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

// The deleters let unique_ptr release each object through its own release function instead of
// delete.
struct MaskListDeleter {
    void operator()(BlendMaskList* list) const { release_masks(list); }
};
using MaskListPtr = std::unique_ptr<BlendMaskList, MaskListDeleter>;

struct CacheDeleter {
    void operator()(BitmapCache* cache) const { destroy_bitmap_cache(cache); }
};
using CachePtr = std::unique_ptr<BitmapCache, CacheDeleter>;

struct StripDeleter {
    void operator()(DigitStrip* strip) const { release_digit_strip(strip); }
};
using StripPtr = std::unique_ptr<DigitStrip, StripDeleter>;

struct BitmapDeleter {
    void operator()(DisplayBitmap* bitmap) const { free_display_bitmap(bitmap); }
};
using BitmapPtr = std::unique_ptr<DisplayBitmap, BitmapDeleter>;

size_t pixels_of(const DisplayBitmap* bitmap) {
    return static_cast<size_t>(bitmap->width) * bitmap->height;
}

class CacheTest : public ::testing::Test {
  protected:
    // The system log is pointed into the test folder so tests can read back the lines a call
    // wrote. TearDown detaches it before the file system goes away.
    void SetUp() override {
        file_system = engine::FileSystem::create();
        ASSERT_NE(file_system, nullptr);
        engine::SystemLog::set_filename((dir / "system.log").wstring());
    }
    void TearDown() override {
        engine::SystemLog::set_filename(L"");
        engine::FileSystem::release(file_system);
    }

    CachePtr make_cache(ScreenSize screen = {1920, 1080}) {
        // The screen size is captured by value, so the cache always sees the size given here.
        return CachePtr(create_bitmap_cache([screen] { return screen; }));
    }

    // A list of masks made from files in the test folder.
    MaskListPtr make_masks(const std::vector<std::pair<std::wstring, fs::path>>& masks) {
        // Each mask is decoded as BGRA up front. A file that does not decode is reported, yet
        // still added with a null image.
        MaskListPtr list(new BlendMaskList);
        for (const auto& [name, path] : masks) {
            engine::Image_t* image = engine::Image::create_from_file(file_system, engine::IMAGE_BGRA,
                                                                     path.wstring(), false, false);
            EXPECT_NE(image, nullptr) << path;
            list->masks.push_back(BlendMask{name, image, L""});
        }
        return list;
    }

    TempDir dir;
    engine::FileSystem_t* file_system = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Bitmap cache

TEST_F(CacheTest, FitsImagesLargerThanTheScreenAndKeepsOthersAtTheirSize) {
    struct Case {
        int32_t width, height;
        ScreenSize screen;
        int32_t fitted_width, fitted_height;
    };
    const Case cases[] = {
        {3000, 1000, {1920, 1080}, 1919, 639}, // 0.64 as a 32-bit float is just below 0.64
        {3000, 2000, {1920, 1080}, 1620, 1080},
        {2560, 1440, {1920, 1080}, 1920, 1080},
        {1000, 1200, {1920, 1080}, 899, 1079}, // taller than the screen: the height ratio rules
        {1920, 1080, {1920, 1080}, 1920, 1080},
        {640, 480, {1920, 1080}, 640, 480},
        {37, 23, {36, 23}, 36, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const fs::path image =
            dir / ("solid_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        ASSERT_TRUE(write_solid_png(image, c.width, c.height, "#336699"));
        CachePtr cache = make_cache(c.screen);
        // An empty mask name asks for the variant without a mask, and the null list means no masks
        // are offered.
        const DisplayBitmap* shown = get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, c.fitted_width);
        EXPECT_EQ(shown->height, c.fitted_height);
        const BitmapEntry* entry = cache->entries.at(image.wstring());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->bitmap->width, c.fitted_width);
        EXPECT_EQ(entry->bitmap->height, c.fitted_height);
        // One colour stays that colour through smoothing; the variant without a mask is opaque.
        size_t wrong = 0;
        for (size_t i = 0; i < pixels_of(shown); ++i)
            wrong += shown->pixels[i] != word(0x99, 0x66, 0x33, 255);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(CacheTest, AFittedImageIsTheSmoothedResampleOfTheDecodedFile) {
    auto pixel = [](int32_t x, int32_t y) {
        return Rgba{static_cast<uint8_t>(x * 13 + y * 7), static_cast<uint8_t>(x * y),
                    static_cast<uint8_t>(255 - x - 3 * y), static_cast<uint8_t>(x % 256)};
    };
    const fs::path image = dir / "pattern.png";
    // 401 x 300 on a 200 x 200 screen: 200 / 401 of 300 is about 149.6, giving 149 rows.
    ASSERT_TRUE(write_png(image, 401, 300, pixel));
    CachePtr cache = make_cache({200, 200});
    const DisplayBitmap* shown = get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, 200);
    ASSERT_EQ(shown->height, 149);

    engine::Image_t* decoded =
        engine::Image::create_from_file(file_system, engine::IMAGE_BGRA, image.wstring(), false, false);
    BitmapPtr full(bitmap_from_image(decoded));
    ASSERT_NE(full, nullptr);
    // The reference is the same decode resampled by the library's own function, so the cache must
    // produce it bit for bit.
    BitmapPtr expected(resample_bitmap(full.get(), 200, 149));
    ASSERT_NE(expected, nullptr);
    const BitmapEntry* entry = cache->entries.at(image.wstring());
    size_t fitted_wrong = 0;
    size_t shown_wrong = 0;
    for (size_t i = 0; i < pixels_of(shown); ++i) {
        fitted_wrong += entry->bitmap->pixels[i] != expected->pixels[i];
        // The cached fitted bitmap keeps the file's alpha; the variant shown without a mask is the
        // same pixels with alpha forced to 255.
        shown_wrong += shown->pixels[i] != (expected->pixels[i] | 0xFF000000u);
    }
    EXPECT_EQ(fitted_wrong, 0u);
    EXPECT_EQ(shown_wrong, 0u);
}

TEST_F(CacheTest, AnImageThatFitsKeepsItsExactPixelsAndBecomesOpaque) {
    // Every pixel different, with the file's own alpha anywhere from 1 to 255.
    auto pixel = [](int32_t x, int32_t y) {
        return Rgba{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(255 - x * 5 - y * 3),
                    static_cast<uint8_t>(x * y), static_cast<uint8_t>(1 + (x * 31 + y * 17) % 255)};
    };
    const fs::path image = dir / "pattern.png";
    ASSERT_TRUE(write_png(image, 37, 23, pixel));
    // Exactly the screen's size: not resampled (smoothing would change interior pixels).
    CachePtr cache = make_cache({37, 23});
    const DisplayBitmap* shown = get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, 37);
    ASSERT_EQ(shown->height, 23);
    for (int32_t y = 0; y < 23; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
            const Rgba p = pixel(x, y);
            // Colours keep their straight values even where alpha is as low as 1; only the alpha
            // byte changes, to 255.
            ASSERT_EQ(shown->pixels[y * 37 + x], word(p.b, p.g, p.r, 255)) << x << "," << y;
        }
    }
    // The same variant is handed out again, not rebuilt.
    EXPECT_EQ(get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring()), shown);
    // The variant without a mask is stored under the key NO-MASK, and asking again returns that
    // same pointer.
    EXPECT_EQ(cache->entries.at(image.wstring())->variants.size(), 1u);
    EXPECT_EQ(cache->entries.at(image.wstring())->variants.count(L"NO-MASK"), 1u);
}

TEST_F(CacheTest, AMaskedVariantTakesItsAlphaFromTheMaskResizedToTheImage) {
    const fs::path image = dir / "photo.png";
    // The image's own 0.2 alpha is replaced by the mask's alpha, not combined with it.
    ASSERT_TRUE(write_solid_png(image, 40, 30, "rgba(200,100,50,0.2)"));
    const fs::path uniform = dir / "uniform.png";
    ASSERT_TRUE(write_png(uniform, 16, 16, [](int32_t, int32_t) { return Rgba{9, 9, 9, 128}; }));
    // Half the size of the image: opaque on the left, clear on the right.
    const fs::path halves = dir / "halves.png";
    ASSERT_TRUE(write_png(halves, 20, 15, [](int32_t x, int32_t) {
        return Rgba{255, 255, 255, static_cast<uint8_t>(x < 10 ? 255 : 0)};
    }));
    // Neither mask matches the image's 40 x 30 size, so both must be resized to it.
    MaskListPtr masks = make_masks({{L"Uniform", uniform}, {L"Halves", halves}});
    CachePtr cache = make_cache();

    const DisplayBitmap* half_alpha =
        get_bitmap(file_system, L"Uniform", cache.get(), masks.get(), image.wstring());
    ASSERT_NE(half_alpha, nullptr);
    ASSERT_EQ(half_alpha->width, 40);
    ASSERT_EQ(half_alpha->height, 30);
    size_t wrong = 0;
    for (size_t i = 0; i < pixels_of(half_alpha); ++i)
        wrong += half_alpha->pixels[i] != word(50 * 128 / 255, 100 * 128 / 255, 200 * 128 / 255, 128);
    EXPECT_EQ(wrong, 0u);

    const DisplayBitmap* split =
        get_bitmap(file_system, L"Halves", cache.get(), masks.get(), image.wstring());
    ASSERT_NE(split, nullptr);
    // Halves stretched to 40 x 30 keeps columns 0-19 opaque and 20-39 clear. Row 15 column 5 is on
    // the opaque side; column 35 and the last pixel are fully cleared, colour included.
    EXPECT_EQ(split->pixels[0], word(50, 100, 200, 255));
    EXPECT_EQ(split->pixels[15 * 40 + 5], word(50, 100, 200, 255));
    EXPECT_EQ(split->pixels[15 * 40 + 35], word(0, 0, 0, 0));
    EXPECT_EQ(split->pixels[29 * 40 + 39], word(0, 0, 0, 0));

    // Masking works on copies: the fitted bitmap and the plain variant are untouched.
    const BitmapEntry* entry = cache->entries.at(image.wstring());
    // The alpha byte is masked off because the fitted bitmap keeps the file's own alpha; only its
    // colour is compared.
    EXPECT_EQ(entry->bitmap->pixels[0] & 0x00FFFFFFu, word(50, 100, 200, 0));
    const DisplayBitmap* plain = get_bitmap(file_system, L"", cache.get(), masks.get(), image.wstring());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixels[15 * 40 + 35], word(50, 100, 200, 255));
    EXPECT_EQ(get_bitmap(file_system, L"Uniform", cache.get(), masks.get(), image.wstring()), half_alpha);
    // Three variants: Uniform, Halves and NO-MASK.
    EXPECT_EQ(entry->variants.size(), 3u);
}

TEST_F(CacheTest, AMaskNameNotInTheListGivesNothingAndStoresNothing) {
    const fs::path image = dir / "photo.png";
    ASSERT_TRUE(write_solid_png(image, 40, 30, "#804020"));
    const fs::path uniform = dir / "uniform.png";
    ASSERT_TRUE(write_png(uniform, 8, 8, [](int32_t, int32_t) { return Rgba{0, 0, 0, 128}; }));
    MaskListPtr masks = make_masks({{L"Uniform", uniform}});
    CachePtr cache = make_cache();

    // Mask names match exactly: a different case or a trailing space finds nothing.
    for (const std::wstring name : {L"uniform", L"Heart", L"Uniform "})
        EXPECT_EQ(get_bitmap(file_system, name, cache.get(), masks.get(), image.wstring()), nullptr);
    // A name that is in the list still gives nothing when no list is passed.
    EXPECT_EQ(get_bitmap(file_system, L"Uniform", cache.get(), nullptr, image.wstring()), nullptr);
    const BitmapEntry* entry = cache->entries.at(image.wstring());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->variants.empty());
    // Only the fitted 40 x 30 bitmap is counted (4800 bytes), since no variant was stored.
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 40u * 30u * 4u);
}

TEST_F(CacheTest, AMissingFileIsCheckedOnceAndTriedAgainOnlyAfterEviction) {
    const fs::path image = dir / "later.png";
    CachePtr cache = make_cache();
    // The missing file is remembered as a key mapped to null, so later calls do not read the disk.
    EXPECT_EQ(get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring()), nullptr);
    ASSERT_EQ(cache->entries.count(image.wstring()), 1u);
    EXPECT_EQ(cache->entries.at(image.wstring()), nullptr);

    // The file appearing now does not matter: the empty slot answers.
    ASSERT_TRUE(write_solid_png(image, 10, 10, "#102030"));
    EXPECT_EQ(get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring()), nullptr);

    evict_image(cache.get(), image.wstring());
    EXPECT_EQ(cache->entries.count(image.wstring()), 0u);
    const DisplayBitmap* loaded = get_bitmap(file_system, L"", cache.get(), nullptr, image.wstring());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pixels[0], word(0x30, 0x20, 0x10, 255));
}

TEST_F(CacheTest, AFileThatIsNotAnImageOrAnEmptyPathGivesNothing) {
    const fs::path text = dir / "notes.png";
    write_text_file(text, "not a picture");
    CachePtr cache = make_cache();
    EXPECT_EQ(get_bitmap(file_system, L"", cache.get(), nullptr, text.wstring()), nullptr);
    EXPECT_EQ(get_bitmap(file_system, L"", cache.get(), nullptr, L""), nullptr);
    EXPECT_EQ(cache->entries.at(text.wstring()), nullptr);
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 0u);
    // A null cache gives null instead of loading.
    EXPECT_EQ(get_bitmap(file_system, L"", nullptr, nullptr, text.wstring()), nullptr);
}

TEST_F(CacheTest, RetainInUseKeepsWhatThePairsUseAndDropsTheRest) {
    const fs::path a = dir / "a.png";
    const fs::path b = dir / "b.png";
    const fs::path missing = dir / "missing.png";
    ASSERT_TRUE(write_solid_png(a, 40, 30, "#112233"));
    ASSERT_TRUE(write_solid_png(b, 20, 10, "#445566"));
    const fs::path uniform = dir / "uniform.png";
    ASSERT_TRUE(write_png(uniform, 8, 8, [](int32_t, int32_t) { return Rgba{0, 0, 0, 128}; }));
    MaskListPtr masks = make_masks({{L"M1", uniform}, {L"M2", uniform}});
    CachePtr cache = make_cache();

    const DisplayBitmap* a_plain = get_bitmap(file_system, L"", cache.get(), masks.get(), a.wstring());
    ASSERT_NE(a_plain, nullptr);
    ASSERT_NE(get_bitmap(file_system, L"M1", cache.get(), masks.get(), a.wstring()), nullptr);
    ASSERT_NE(get_bitmap(file_system, L"M2", cache.get(), masks.get(), a.wstring()), nullptr);
    ASSERT_NE(get_bitmap(file_system, L"", cache.get(), masks.get(), b.wstring()), nullptr);
    ASSERT_NE(get_bitmap(file_system, L"M1", cache.get(), masks.get(), b.wstring()), nullptr);
    EXPECT_EQ(get_bitmap(file_system, L"", cache.get(), masks.get(), missing.wstring()), nullptr);
    const size_t a_bytes = 40 * 30 * 4;
    const size_t b_bytes = 20 * 10 * 4;
    // A holds its fitted bitmap plus NO-MASK, M1 and M2 (4); B holds its fitted bitmap plus
    // NO-MASK and M1 (3).
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 4 * a_bytes + 3 * b_bytes);

    // A is used without a mask; M1 is used, but with B only; the missing file is still named.
    retain_in_use(cache.get(), {{a.wstring(), L""}, {b.wstring(), L"M1"}, {missing.wstring(), L"M2"}});
    // Afterwards A keeps its fitted bitmap and NO-MASK, and B keeps its fitted bitmap and M1,
    // which makes 2 + 2.
    ASSERT_EQ(cache->entries.size(), 3u);
    const BitmapEntry* a_entry = cache->entries.at(a.wstring());
    ASSERT_NE(a_entry, nullptr);
    ASSERT_EQ(a_entry->variants.size(), 1u);
    EXPECT_EQ(a_entry->variants.at(L"NO-MASK"), a_plain);
    const BitmapEntry* b_entry = cache->entries.at(b.wstring());
    ASSERT_NE(b_entry, nullptr);
    ASSERT_EQ(b_entry->variants.size(), 1u);
    EXPECT_EQ(b_entry->variants.count(L"M1"), 1u);
    EXPECT_EQ(cache->entries.at(missing.wstring()), nullptr);
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 2 * a_bytes + 2 * b_bytes);

    // Paths no pair names are dropped entirely, empty slots included.
    retain_in_use(cache.get(), {{b.wstring(), L"M1"}});
    EXPECT_EQ(cache->entries.size(), 1u);
    EXPECT_EQ(cache->entries.count(b.wstring()), 1u);
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 2 * b_bytes);
    retain_in_use(cache.get(), {});
    EXPECT_TRUE(cache->entries.empty());
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 0u);
}

TEST_F(CacheTest, HoldsOnlyTheFittedBitmapAndItsVariants) {
    const fs::path large = dir / "large.png";
    ASSERT_TRUE(write_solid_png(large, 3000, 2000, "#336699"));
    const fs::path small = dir / "small.png";
    ASSERT_TRUE(write_solid_png(small, 40, 30, "#336699"));
    const fs::path uniform = dir / "uniform.png";
    ASSERT_TRUE(write_png(uniform, 8, 8, [](int32_t, int32_t) { return Rgba{0, 0, 0, 200}; }));
    MaskListPtr masks = make_masks({{L"M", uniform}});
    CachePtr cache = make_cache();

    // The unfitted 3000 x 2000 picture is not kept: only 1620 x 1080 bitmaps count.
    ASSERT_NE(get_bitmap(file_system, L"M", cache.get(), masks.get(), large.wstring()), nullptr);
    const size_t fitted = 1620u * 1080u * 4u;
    // The fitted bitmap and the M variant each count 1620 * 1080 * 4 bytes.
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 2 * fitted);
    ASSERT_NE(get_bitmap(file_system, L"", cache.get(), masks.get(), small.wstring()), nullptr);
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 2 * fitted + 2 * 40u * 30u * 4u);

    evict_image(cache.get(), large.wstring());
    EXPECT_EQ(cache->entries.count(large.wstring()), 0u);
    EXPECT_EQ(bitmap_cache_pixel_bytes(cache.get()), 2 * 40u * 30u * 4u);
    // Unknown and empty paths change nothing.
    evict_image(cache.get(), large.wstring());
    evict_image(cache.get(), L"");
    EXPECT_EQ(cache->entries.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Blend masks

TEST_F(CacheTest, LoadsTheProgramsMaskListInFileOrder) {
    // The resources folder becomes the working directory, so both the relative list path and the
    // relative mask files in it resolve.
    WorkingDirectory in_resources(program_data().parent_path());
    MaskListPtr masks(load_masks(L"data/masks.xml", file_system));
    ASSERT_NE(masks, nullptr);
    const std::vector<std::wstring> names = {
        L"Feathered Vignette", L"Soft Circle", L"Rounded Rectangle", L"Heart", L"Star", L"Diamond", L"Cloud",
        L"Diagonal Wipe"};
    ASSERT_EQ(masks->masks.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(mask_name_at(masks.get(), static_cast<int32_t>(i)), names[i]);
        // Mask images are decoded only when mask_image first asks for them.
        EXPECT_EQ(masks->masks[i].image, nullptr) << "decoded before anything asked for it";
        const engine::Image_t* image = mask_image(masks.get(), static_cast<int32_t>(i));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, engine::IMAGE_BGRA);
        EXPECT_GT(image->width, 0);
    }
    EXPECT_EQ(first_mask_name(masks.get()), L"Feathered Vignette");
    EXPECT_EQ(find_mask(masks.get(), L"Heart"), 3);
    EXPECT_EQ(find_mask(masks.get(), L"heart"), -1);
    EXPECT_EQ(find_mask(masks.get(), L""), -1);
    // Indexes outside 0..7 give an empty name instead of failing.
    EXPECT_EQ(mask_name_at(masks.get(), -1), L"");
    EXPECT_EQ(mask_name_at(masks.get(), 8), L"");
    // A complete list writes nothing to the log.
    EXPECT_TRUE(log_texts(dir / "system.log").empty());
}

TEST_F(CacheTest, AProgramMaskShapesAnImage) {
    WorkingDirectory in_resources(program_data().parent_path());
    MaskListPtr masks(load_masks(L"data/masks.xml", file_system));
    ASSERT_NE(masks, nullptr);
    const fs::path image = dir / "photo.png";
    ASSERT_TRUE(write_solid_png(image, 300, 200, "#FFFFFF"));
    CachePtr cache = make_cache();
    const DisplayBitmap* shaped =
        get_bitmap(file_system, L"Soft Circle", cache.get(), masks.get(), image.wstring());
    ASSERT_NE(shaped, nullptr);
    // Clear in the corner, opaque in the middle, and premultiplied everywhere.
    EXPECT_EQ(shaped->pixels[0] >> 24, 0u);
    EXPECT_EQ(shaped->pixels[100 * 300 + 150] >> 24, 255u);
    for (size_t i = 0; i < pixels_of(shaped); ++i) {
        const uint32_t alpha = shaped->pixels[i] >> 24;
        ASSERT_EQ(shaped->pixels[i], word(alpha, alpha, alpha, alpha)) << "pixel " << i;
    }
}

TEST_F(CacheTest, MaskEntriesWithMissingImagesAreSkippedWithOneLineEach) {
    const fs::path present = dir / "present.png";
    ASSERT_TRUE(write_png(present, 4, 4, [](int32_t, int32_t) { return Rgba{0, 0, 0, 99}; }));
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries; // name, file
        size_t loaded;
    };
    const Case cases[] = {
        {{{"One", "gone1.png"}, {"Two", "gone2.png"}, {"Three", "gone3.png"}}, 0},
        {{{"One", "gone1.png"}, {"Kept", present.string()}, {"Three", "gone3.png"}}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path list_file = dir / ("masks" + std::to_string(n) + ".xml");
        const fs::path log = dir / ("log" + std::to_string(n++) + ".txt");
        engine::SystemLog::set_filename(log.wstring());
        std::string xml = "<config><masks>";
        for (const auto& [name, file] : c.entries)
            xml += "<mask name=\"" + name + "\" file=\"" + (dir / file).string() + "\"/>";
        write_text_file(list_file, xml + "</masks></config>");

        MaskListPtr masks(load_masks(list_file.wstring(), file_system));
        // One identical log line per missing entry. The line names the list file, not the mask
        // file.
        const std::vector<std::string> expected(c.entries.size() - c.loaded,
                                                "MaskManager: Skipping missing mask: " + list_file.string());
        EXPECT_EQ(log_texts(log), expected);
        if (c.loaded == 0) {
            // When no entry has an image, the whole list is null instead of empty.
            EXPECT_EQ(masks, nullptr);
            continue;
        }
        ASSERT_NE(masks, nullptr);
        ASSERT_EQ(masks->masks.size(), c.loaded);
        EXPECT_EQ(first_mask_name(masks.get()), L"Kept");
        ASSERT_NE(mask_image(masks.get(), 0), nullptr);
        EXPECT_EQ(mask_image(masks.get(), 0)->width, 4);
    }
}

TEST_F(CacheTest, AMaskListThatCannotBeReadIsLoggedAndGivesNothing) {
    struct Case {
        const char* file;
        const char* content; // null: no file at all
        const char* message;
    };
    // A missing or unparsable file, and a file with no mask entries, each give null with one log
    // line. The last two kinds get the "missing masks" wording.
    const Case cases[] = {
        {"absent.xml", nullptr, "MaskManager: Unable to load file: "},
        {"broken.xml", "<config><masks><mask name=", "MaskManager: Unable to load file: "},
        {"no_masks.xml", "<config><other/></config>", "MaskManager: Unable to load file (missing masks): "},
        {"empty_masks.xml", "<config><masks><other/></masks></config>",
         "MaskManager: Unable to load file (missing masks): "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        const fs::path log = dir / ("log" + std::to_string(n++) + ".txt");
        engine::SystemLog::set_filename(log.wstring());
        if (c.content != nullptr)
            write_text_file(path, c.content);
        EXPECT_EQ(load_masks(path.wstring(), file_system), nullptr);
        EXPECT_EQ(log_texts(log), std::vector<std::string>{c.message + path.string()});
    }
}

TEST(BlendMaskList, AnswersNothingForNoListOrAnEmptyOne) {
    BlendMaskList empty;
    EXPECT_EQ(first_mask_name(&empty), L"");
    EXPECT_EQ(first_mask_name(nullptr), L"");
    EXPECT_EQ(find_mask(nullptr, L"Heart"), -1);
    EXPECT_EQ(mask_name_at(nullptr, 0), L"");
    BlendMaskList* none = nullptr;
    // Releasing a null list is accepted.
    release_masks(none);
}

// ---------------------------------------------------------------------------------------------
// Digit strip

namespace {

// A strip whose twelve cells each have their own colour, half transparent.
Rgba cell_colour(int32_t cell) {
    // Each cell gets colours no other cell has, so a drawn target shows which cell it came from.
    // Half alpha checks that alpha is not carried over.
    return Rgba{static_cast<uint8_t>(20 * cell + 5), static_cast<uint8_t>(250 - 20 * cell),
                static_cast<uint8_t>(cell * 37 % 256), 128};
}

BitmapPtr glyph_target(int32_t width = 80, int32_t height = 100) {
    BitmapPtr target(create_display_bitmap(width, height));
    // 0xA5A5A5A5 marks pixels the drawing has not touched; untouched() looks for any change to it.
    std::fill_n(target->pixels.get(), static_cast<size_t>(width) * height, 0xA5A5A5A5u);
    return target;
}

bool untouched(const DisplayBitmap* target) {
    for (size_t i = 0; i < pixels_of(target); ++i) {
        if (target->pixels[i] != 0xA5A5A5A5u)
            return false;
    }
    return true;
}

} // namespace

TEST_F(CacheTest, DigitStripDrawsTheCellForEachValueInTheWindowsByteOrder) {
    const fs::path strip_file = dir / "strip.png";
    // 960 pixels are exactly twelve 80-pixel cells, and each x belongs to cell x / 80.
    ASSERT_TRUE(write_png(strip_file, 960, 100, [](int32_t x, int32_t) { return cell_colour(x / 80); }));
    StripPtr strip(load_digit_strip(file_system, strip_file.wstring()));
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->glyphs.size(), 12u);

    // Values 1 to 9 use cell value - 1, while 0 and 10 both use cell 9; AM and PM use cells 10 and
    // 11.
    const int32_t value_to_cell[][2] = {{0, 9},  {1, 0},         {5, 4},        {9, 8},
                                        {10, 9}, {GLYPH_AM, 10}, {GLYPH_PM, 11}};
    for (const auto& [value, cell] : value_to_cell) {
        BitmapPtr target = glyph_target();
        draw_glyph(strip.get(), target.get(), value);
        // Red in byte 2, blue in byte 0, no alpha whatever the strip's alpha.
        const Rgba c = cell_colour(cell);
        // Red goes to byte 2 and blue to byte 0, and the alpha byte is written as 0.
        const uint32_t expected = word(c.b, c.g, c.r, 0);
        size_t wrong = 0;
        for (size_t i = 0; i < pixels_of(target.get()); ++i)
            wrong += target->pixels[i] != expected;
        EXPECT_EQ(wrong, 0u) << "value " << value;
    }
}

TEST_F(CacheTest, DigitStripFromTheProgramDataHoldsTwelveDistinctGlyphs) {
    const fs::path numbers = program_data() / "numbers.png";
    StripPtr strip(load_digit_strip(file_system, numbers.wstring()));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->glyph_width, 80);
    EXPECT_EQ(strip->glyph_height, 100);
    ASSERT_EQ(strip->glyphs.size(), 12u);
    for (const auto& [cell, glyph] : strip->glyphs) {
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->width, 80);
        EXPECT_EQ(glyph->height, 100);
        EXPECT_EQ(glyph->type, engine::IMAGE_RGBA);
    }

    // Value 0 shows the tenth cell of the file, as the file itself holds it.
    engine::Image_t* whole =
        engine::Image::create_from_file(file_system, engine::IMAGE_RGBA, numbers.wstring(), false, false);
    ASSERT_NE(whole, nullptr);
    auto cell_pixels = [&](int32_t cell) {
        std::vector<uint32_t> words;
        for (int32_t y = 0; y < 100; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                // The file is read as RGBA, so bytes 0 and 2 are swapped and alpha is zeroed to
                // match the drawn layout; 8000 is 80 * 100 pixels.
                const uint32_t rgba = whole->pixels[y * whole->width + 80 * cell + x];
                words.push_back(word((rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF, 0));
            }
        }
        return words;
    };
    BitmapPtr zero = glyph_target();
    draw_glyph(strip.get(), zero.get(), 0);
    const std::vector<uint32_t> drawn(zero->pixels.get(), zero->pixels.get() + 8000);
    EXPECT_EQ(drawn, cell_pixels(9));
    EXPECT_NE(drawn, cell_pixels(0));
    BitmapPtr pm = glyph_target();
    draw_glyph(strip.get(), pm.get(), GLYPH_PM);
    EXPECT_EQ(std::vector<uint32_t>(pm->pixels.get(), pm->pixels.get() + 8000), cell_pixels(11));
    engine::Image::release(whole);
}

TEST_F(CacheTest, DigitStripLeavesTargetsItCannotDrawIntoUntouched) {
    const fs::path numbers = program_data() / "numbers.png";
    StripPtr strip(load_digit_strip(file_system, numbers.wstring()));
    ASSERT_NE(strip, nullptr);
    // Only a target exactly 80 x 100 is drawn into; one pixel off in either direction leaves it
    // untouched.
    for (const auto& [width, height] : {std::pair{79, 100}, std::pair{80, 99}, std::pair{81, 100}}) {
        BitmapPtr target = glyph_target(width, height);
        draw_glyph(strip.get(), target.get(), 1);
        EXPECT_TRUE(untouched(target.get())) << width << " x " << height;
    }
    // Values with no cell draw nothing.
    for (const int32_t value : {-1, 13, 100}) {
        BitmapPtr target = glyph_target();
        draw_glyph(strip.get(), target.get(), value);
        EXPECT_TRUE(untouched(target.get())) << "value " << value;
    }
}

TEST_F(CacheTest, DigitStripTooNarrowForACellHasNoGlyphThere) {
    const fs::path strip_file = dir / "narrow.png";
    // 900 pixels hold 11 full cells (880) plus a 20-pixel remainder. Cell 11, used for PM, is left
    // out, while AM's cell 10 still draws.
    ASSERT_TRUE(write_png(strip_file, 900, 100, [](int32_t x, int32_t) { return cell_colour(x / 80); }));
    StripPtr strip(load_digit_strip(file_system, strip_file.wstring()));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->glyphs.size(), 11u);
    EXPECT_EQ(strip->glyphs.count(11), 0u);
    BitmapPtr pm = glyph_target();
    draw_glyph(strip.get(), pm.get(), GLYPH_PM);
    EXPECT_TRUE(untouched(pm.get()));
    BitmapPtr am = glyph_target();
    draw_glyph(strip.get(), am.get(), GLYPH_AM);
    EXPECT_FALSE(untouched(am.get()));
}

TEST_F(CacheTest, DigitStripFromAMissingOrBrokenFileIsNothing) {
    EXPECT_EQ(load_digit_strip(file_system, (dir / "numbers.png").wstring()), nullptr);
    const fs::path broken = dir / "broken.png";
    // The file begins with the PNG signature but is cut short, so decoding fails.
    write_text_file(broken, "\x89PNG\r\n\x1a\n truncated");
    EXPECT_EQ(load_digit_strip(file_system, broken.wstring()), nullptr);
    DigitStrip* none = nullptr;
    release_digit_strip(none);
    // Releasing a null strip is accepted and leaves the pointer null.
    EXPECT_EQ(none, nullptr);
}
