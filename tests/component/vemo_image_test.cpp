// Engine images decoded by the platform's decoder (gdk-pixbuf on Linux, WIC on Windows) from real
// files: PNG and TGA written here byte by byte, JPEG, BMP and GIF made with ImageMagick's convert.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host_command.h"
#include "image_header.h"
#include "temp_dir.h"
#include "vemo_system/image.h"

using namespace engine;

namespace {

// One pixel as straight, non-premultiplied 8-bit red, green, blue and alpha. The test pictures are
// written to file in this form, and the expected words are derived from it.
struct Px {
    uint8_t r, g, b, a;
};

// ---- PNG written by hand: stored (uncompressed) deflate blocks, filter 0 on every row.

uint32_t crc32(const std::string& bytes) {
    // Bitwise CRC-32 with the reflected polynomial, as PNG chunks need. The term 0u - (crc & 1u)
    // is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in
    // without a branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, the order PNG uses for lengths, sizes and checksums.
void put_be32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// A chunk is its data length, then its type and data, then a CRC over type and data together,
// which is why body is built before either is appended.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    out += body;
    put_be32(out, crc32(body));
}

// Colour type 6 (RGBA) with alpha, else colour type 2 (RGB).
std::string png_bytes(int width, int height, const std::vector<Px>& pixels, bool alpha) {
    // Each row opens with filter byte 0, so raw holds height times (1 + width times 3 or 4) bytes:
    // the 4 x 3 RGBA reference gives 3 times 17 = 51 bytes.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const Px& p = pixels[static_cast<size_t>(y * width + x)];
            raw += static_cast<char>(p.r);
            raw += static_cast<char>(p.g);
            raw += static_cast<char>(p.b);
            if (alpha)
                raw += static_cast<char>(p.a);
        }
    }
    // A two-byte zlib header comes before stored deflate blocks that carry the rows as they are,
    // so no compressor is needed.
    std::string zlib = "\x78\x01";
    // A stored block holds at most 65535 bytes, and the at == 0 term makes the loop emit one block
    // even for empty data. The 1 x 16384 RGB picture used later has 16384 times 4 = 65536 raw
    // bytes, so it gets one block of 65535 and a final block of 1.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The first byte is 1 only for the last block, which marks it final. Then come the length
        // and its ones' complement, each low byte first as deflate requires.
        zlib += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        zlib += static_cast<char>(n & 0xFF);
        zlib += static_cast<char>(n >> 8);
        zlib += static_cast<char>(~n & 0xFF);
        zlib += static_cast<char>((~n >> 8) & 0xFF);
        zlib += raw.substr(at, n);
    }
    // Adler-32 of the uncompressed rows, appended big-endian after the blocks: a sums the bytes
    // and b sums the running values of a, both modulo 65521.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(zlib, b << 16 | a);

    std::string ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    // Bit depth 8, then the colour type, then compression, filter and interlace methods, all 0.
    ihdr += std::string("\x08", 1) + static_cast<char>(alpha ? 6 : 2) + std::string(3, '\0');
    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", zlib);
    put_chunk(png, "IEND", "");
    return png;
}

// ---- TGA written by hand: uncompressed true colour, pixels stored B, G, R(, A).

std::string tga_bytes(int width, int height, const std::vector<Px>& pixels, bool alpha, bool top_first) {
    // The 18-byte header stays zero except for image type 2, the 16-bit little-endian width and
    // height, the bits per pixel and the descriptor. No ID field or colour map follows, so the
    // pixels start right after it.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = static_cast<char>(width & 0xFF);
    tga[13] = static_cast<char>(width >> 8);
    tga[14] = static_cast<char>(height & 0xFF);
    tga[15] = static_cast<char>(height >> 8);
    tga[16] = static_cast<char>(alpha ? 32 : 24);
    // The low nibble counts alpha bits per pixel: 8 when alpha is written, else 0.
    tga[17] = static_cast<char>((alpha ? 8 : 0) | (top_first ? 0x20 : 0)); // bit 5: first row is the top
    for (int row = 0; row < height; ++row) {
        // With the origin at the bottom, the file's first row is the picture's last, so the same
        // pixels are stored in reverse row order and the decoder has to flip them back.
        const int y = top_first ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const Px& p = pixels[static_cast<size_t>(y * width + x)];
            tga += static_cast<char>(p.b);
            tga += static_cast<char>(p.g);
            tga += static_cast<char>(p.r);
            if (alpha)
                tga += static_cast<char>(p.a);
        }
    }
    return tga;
}

// ---- The reference picture: 4 x 3, every pixel a different colour.

constexpr int kW = 4, kH = 3;

// Red rises by 40 with x, green by 70 with y, and blue falls by 13 per index, from 200 down to 57
// at index 11. The three overrides then supply the half-transparent and fully transparent cases
// that the premultiplied type must handle.
std::vector<Px> reference_pixels() {
    std::vector<Px> px;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            px.push_back({static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(70 * y + 20),
                          static_cast<uint8_t>(200 - 13 * (x + kW * y)), 255});
    px[5] = {200, 100, 50, 128}; // (1, 1) half transparent
    px[6] = {1, 3, 255, 128};    // (2, 1) premultiplies to 1, 2, 128: rounded, not truncated
    px[11] = {255, 255, 255, 0}; // (3, 2) transparent white
    return px;
}

// The words for the reference picture as each type must hold them.
uint32_t straight_bgra(const Px& p) {
    // Alpha, red, green, blue from the high byte to the low, so on a little-endian machine the
    // bytes in memory run blue, green, red, alpha.
    return static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.r) << 16 |
           static_cast<uint32_t>(p.g) << 8 | p.b;
}
// The same as straight_bgra with red and blue swapped, so the memory order on a little-endian
// machine is red, green, blue, alpha.
uint32_t straight_rgba(const Px& p) {
    return static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.b) << 16 |
           static_cast<uint32_t>(p.g) << 8 | p.r;
}
// Opaque pixels keep their straight word. Of the translucent ones, only the reference picture's
// three are recognised, by their red value; any other pixel with alpha below 255 falls through to
// the all-zero word.
uint32_t premultiplied_bgra(const Px& p) {
    if (p.a == 255)
        return straight_bgra(p);
    if (p.r == 200)
        return 0x80643219u; // 200, 100, 50 at alpha 128: 100.4, 50.2, 25.1
    if (p.r == 1)
        return 0x80010280u; // 1, 3, 255 at alpha 128: 0.502, 1.506, 128
    return 0x00000000u;     // fully transparent
}

// Any type other than the two straight ones is taken as the premultiplied layout; the tests pass
// only the three members of kTypes here.
uint32_t expected_word(const Px& p, int32_t type) {
    switch (type) {
    case IMAGE_RGBA:
        return straight_rgba(p);
    case IMAGE_BGRA:
        return straight_bgra(p);
    default:
        return premultiplied_bgra(p);
    }
}

// Pixels are read as width words per row with no padding, so the tests depend on the decoded image
// being packed.
uint32_t word_at(const Image_t* image, int x, int y) {
    return image->pixels[y * image->width + x];
}

// Releases at scope end so a failed assertion does not leak into the sanitizer report.
struct ImageHolder {
    // Copying is deleted so that two holders never release the same image.
    Image_t* image = nullptr;
    explicit ImageHolder(Image_t* i) : image(i) {}
    ~ImageHolder() { Image::release(image); }
    ImageHolder(const ImageHolder&) = delete;
    ImageHolder& operator=(const ImageHolder&) = delete;
    Image_t* operator->() const { return image; }
    Image_t* get() const { return image; }
};

class ImageFiles : public ::testing::Test {
  protected:
    // write_text_file also carries the binary picture bytes; the path is returned so that calls
    // can nest inside load.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir_ / name;
        write_text_file(path, bytes);
        return path;
    }
    // Runs ImageMagick's convert with the given arguments, which name files in the temp folder.
    std::filesystem::path convert(const std::string& arguments, const std::string& output) {
        // The command first changes into the temporary folder, so the arguments and the output can
        // be plain relative names. The output name is quoted for the shell, and stderr is
        // discarded.
        const std::filesystem::path path = dir_ / output;
        const std::string command =
            "cd '" + host_path(dir_.path()) + "' && convert " + arguments + " '" + output + "' 2>/dev/null";
        // Failures are recorded with EXPECT because an ASSERT cannot be used in a function that
        // returns a value; the test goes on and then fails when it loads the missing file.
        EXPECT_EQ(run_host_command(command), 0) << command;
        EXPECT_TRUE(std::filesystem::exists(path)) << command;
        return path;
    }
    static Image_t* load(const std::filesystem::path& path, int32_t type) {
        return Image::create_from_file(nullptr, type, path.wstring(), false, false);
    }
    // The image whose pixels are the reference picture, as a straight-alpha PNG.
    Image_t* load_reference(int32_t type) {
        // The reference is rewritten under the same name on each call, so repeated loads within
        // one test read identical bytes.
        return load(write("reference.png", png_bytes(kW, kH, reference_pixels(), true)), type);
    }
    // The ASSERTs return from this helper only. A null or wrongly sized image therefore skips the
    // pixel loop instead of reading past the buffer, while the calling test carries on.
    static void expect_reference(const Image_t* image, int32_t type, const std::string& what) {
        ASSERT_NE(image, nullptr) << what;
        ASSERT_EQ(image->width, kW) << what;
        ASSERT_EQ(image->height, kH) << what;
        EXPECT_EQ(image->type, type) << what;
        const std::vector<Px> px = reference_pixels();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                EXPECT_EQ(word_at(image, x, y), expected_word(px[static_cast<size_t>(y * kW + x)], type))
                    << what << " type " << type << " at " << x << ", " << y;
    }

    // Each test gets its own temporary folder, which both write and convert use.
    TempDir dir_;
};

// The three pixel layouts that every decoding test loops over; other type values are expected to
// be refused.
constexpr int32_t kTypes[] = {IMAGE_RGBA, IMAGE_BGRA, IMAGE_BGRA_PREMULTIPLIED};

} // namespace

TEST_F(ImageFiles, PngWithAlphaGivesExactWordsInEveryType) {
    // Anchor the expected layouts by hand for pixel (0, 0) = R 10, G 20, B 200.
    EXPECT_EQ(expected_word(reference_pixels()[0], IMAGE_RGBA), 0xFFC8140Au);
    EXPECT_EQ(expected_word(reference_pixels()[0], IMAGE_BGRA), 0xFF0A14C8u);
    // One file serves all three types, so any difference between the loaded images comes from
    // converting into each layout.
    const std::filesystem::path path = write("rgba.png", png_bytes(kW, kH, reference_pixels(), true));
    for (int32_t type : kTypes) {
        ImageHolder image(load(path, type));
        expect_reference(image.get(), type, "RGBA PNG");
    }
}

TEST_F(ImageFiles, TypeTwoWordsAreEngineColourWords) {
    ImageHolder image(load_reference(IMAGE_BGRA));
    ASSERT_NE(image.get(), nullptr);
    const Px p = reference_pixels()[5];
    // Pixel (1, 1) is half transparent, so this also shows that the engine colour helpers read the
    // straight word as it stands.
    const uint32_t word = word_at(image.get(), 1, 1);
    EXPECT_EQ(word, Color::RGBA_bytes_to_uint32(p.r, p.g, p.b, p.a));
    EXPECT_EQ(Color::get_red_from_uint32(word), p.r);
    EXPECT_EQ(Color::get_alpha_from_uint32(word), p.a);
}

TEST_F(ImageFiles, FilesWithoutAlphaAreOpaqueWhateverTheRowPadding) {
    // Width 3 with three channels: 9 bytes a row, padded to 12 by gdk-pixbuf.
    const int w = 3, h = 2;
    const std::vector<Px> px = {{1, 2, 3, 255},       {4, 5, 6, 255}, {7, 8, 9, 255},
                                {250, 240, 230, 255}, {0, 0, 0, 255}, {128, 64, 32, 255}};
    // Both files hold the same six opaque pixels, and both must come out with alpha 255 in every
    // layout, which is what expected_word gives for opaque pixels.
    const std::filesystem::path png = write("rgb.png", png_bytes(w, h, px, false));
    const std::filesystem::path tga = write("rgb.tga", tga_bytes(w, h, px, false, true));
    for (const auto& path : {png, tga})
        for (int32_t type : kTypes) {
            ImageHolder image(load(path, type));
            ASSERT_NE(image.get(), nullptr) << path;
            ASSERT_EQ(image->width, w);
            ASSERT_EQ(image->height, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(word_at(image.get(), x, y),
                              expected_word(px[static_cast<size_t>(y * w + x)], type))
                        << path << " type " << type << " at " << x << ", " << y;
        }
}

TEST_F(ImageFiles, TgaGivesTheSameRowsForBothOrigins) {
    // Both files hold the reference picture, one written top row first and the other bottom row
    // first, and they must decode to identical words.
    const std::filesystem::path top = write("top.tga", tga_bytes(kW, kH, reference_pixels(), true, true));
    const std::filesystem::path bottom =
        write("bottom.tga", tga_bytes(kW, kH, reference_pixels(), true, false));
    for (int32_t type : kTypes) {
        ImageHolder from_top(load(top, type));
        expect_reference(from_top.get(), type, "top-left origin TGA");
        ImageHolder from_bottom(load(bottom, type));
        expect_reference(from_bottom.get(), type, "bottom-left origin TGA");
    }
}

TEST_F(ImageFiles, JpegDecodesASolidBlockWithinTheLossOfTheFormat) {
    // JPEG is lossy, so each channel may differ from #3366CC by up to 4 steps of 255, but alpha
    // must be exactly 1 because the format carries no alpha.
    const std::filesystem::path path = convert("-size 24x16 xc:'#3366CC' -quality 95", "solid.jpg");
    for (int32_t type : kTypes) {
        ImageHolder image(load(path, type));
        ASSERT_NE(image.get(), nullptr) << type;
        ASSERT_EQ(image->width, 24);
        ASSERT_EQ(image->height, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const Color_t c = Image::get_pixel_color(image.get(), x, y);
                EXPECT_NEAR(c.r, 0x33 / 255.0, 4 / 255.0) << x << ", " << y;
                EXPECT_NEAR(c.g, 0x66 / 255.0, 4 / 255.0) << x << ", " << y;
                EXPECT_NEAR(c.b, 0xCC / 255.0, 4 / 255.0) << x << ", " << y;
                EXPECT_EQ(c.a, 1.0f) << x << ", " << y;
            }
    }
}

TEST_F(ImageFiles, BmpAndGifDecodeExactly) {
    // Both formats store this colour exactly, so every BGRA word must be alpha FF followed by red
    // 10, green 20 and blue 30 from the hex colour.
    const std::filesystem::path bmp = convert("-size 5x3 xc:'#102030'", "solid.bmp");
    const std::filesystem::path gif = convert("-size 5x3 xc:'#102030'", "solid.gif");
    for (const auto& path : {bmp, gif}) {
        ImageHolder image(load(path, IMAGE_BGRA));
        ASSERT_NE(image.get(), nullptr) << path;
        ASSERT_EQ(image->width, 5);
        ASSERT_EQ(image->height, 3);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(image->pixels[i], 0xFF102030u) << path << " pixel " << i;
    }
}

TEST_F(ImageFiles, WideFileNamesReachTheFileAsUtf8) {
    // The file is created through a UTF-8 path and then opened by a wide name holding the same two
    // code points, so the load succeeds only if that name reaches the file as UTF-8.
    write_text_file(dir_.path() / std::filesystem::path(u8"bild-\u00E4\u20AC.png"),
                    png_bytes(kW, kH, reference_pixels(), true));
    const std::wstring path = dir_.path().wstring() + L"/bild-\u00E4\u20AC.png";
    ImageHolder image(Image::create_from_file(nullptr, IMAGE_BGRA, path, false, false));
    expect_reference(image.get(), IMAGE_BGRA, "non-ASCII name");
}

TEST_F(ImageFiles, BrokenMissingOrUnsupportedFilesGiveNull) {
    const std::string png = png_bytes(kW, kH, reference_pixels(), true);
    const std::string tga = tga_bytes(kW, kH, reference_pixels(), true, true);
    // A picture with detail, so that its compressed data is long enough to cut in the middle.
    const std::string detail = "-size 96x64 gradient:'#FF0000'-'#0000FF' -swirl 90 -quality 90";
    // Each encoded file is read back whole so that the cases below can cut or splice it in memory.
    const std::string jpeg = read_text_file(convert(detail, "detail.jpg"));
    const std::string progressive = read_text_file(convert(detail + " -interlace JPEG", "progressive.jpg"));
    const std::string bmp = read_text_file(convert(detail, "detail.bmp"));
    const std::string gif = read_text_file(convert(detail, "detail.gif"));
    // Cut half way into the first scan, past every table the decoder needs to start.
    const auto cut_jpeg = [](const std::string& bytes) {
        // The scan is found by its start-of-scan marker. Cutting midway between that marker and
        // the end keeps every header and table and removes part of the coded data.
        const size_t scan = bytes.find("\xFF\xDA");
        EXPECT_NE(scan, std::string::npos);
        return bytes.substr(0, (scan + bytes.size()) / 2);
    };
    // A comment segment holding an end-of-image marker, as an embedded thumbnail does.
    const std::string payload = "thumb\xFF\xD9";
    // The comment segment goes right after the two-byte start-of-image marker. Its big-endian
    // length counts the two length bytes, so the seven payload bytes give 0 and 9. Its
    // end-of-image marker appears before the real one, so the cut copy below still holds such a
    // marker and must nonetheless be refused.
    const std::string commented = jpeg.substr(0, 2) + "\xFF\xFE" + static_cast<char>(0) +
                                  static_cast<char>(payload.size() + 2) + payload + jpeg.substr(2);
    write("commented.jpg", commented);
    // Every file decodes whole, so it is the cut alone that must make it fail.
    for (const char* whole : {"detail.jpg", "progressive.jpg", "commented.jpg", "detail.bmp", "detail.gif"}) {
        ImageHolder image(load(dir_ / whole, IMAGE_BGRA));
        ASSERT_NE(image.get(), nullptr) << whole;
    }
    // 20000 x 1 is a complete, valid PNG, but beyond the largest side accepted.
    std::vector<Px> wide(20000, Px{1, 2, 3, 255});

    struct Case {
        std::string name, bytes;
    };
    // Each case goes to its own file and is loaded in every type, and every load must give null.
    // no-end.jpg lacks only its final two bytes, the end-of-image marker. huge.png is 20000 x 1
    // RGB, a single stored block of 60001 bytes.
    const Case cases[] = {
        {"empty.png", ""},
        {"text.png", "this is not a picture\n"},
        {"cut.png", png.substr(0, png.size() - 20)}, // inside the pixel data
        {"cut.tga", tga.substr(0, tga.size() - 6)},
        {"cut.jpg", cut_jpeg(jpeg)},
        {"cut-progressive.jpg", cut_jpeg(progressive)},
        {"cut-commented.jpg", cut_jpeg(commented)},
        {"no-end.jpg", jpeg.substr(0, jpeg.size() - 2)},
        {"cut.bmp", bmp.substr(0, bmp.size() / 2)},
        {"cut.gif", gif.substr(0, gif.size() / 2)},
        {"huge.png", png_bytes(20000, 1, wide, false)},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = write(c.name, c.bytes);
        for (int32_t type : kTypes) {
            Image_t* image = load(path, type);
            EXPECT_EQ(image, nullptr) << c.name << " type " << type;
            // release is given the result whether it is null or not, so an image that wrongly
            // decoded is still freed.
            Image::release(image);
        }
    }

    const std::filesystem::path good = write("good.png", png);
    for (const std::wstring& path :
         {(dir_ / "missing.png").wstring(), dir_.path().wstring(), std::wstring()}) {
        Image_t* image = Image::create_from_file(nullptr, IMAGE_BGRA, path, false, false);
        EXPECT_EQ(image, nullptr);
        Image::release(image);
    }
    // A valid PNG is still refused when the type is not one of the three in kTypes.
    for (int32_t type : {0, 3, 5, 8, -1}) {
        Image_t* image = load(good, type);
        EXPECT_EQ(image, nullptr) << "type " << type;
        Image::release(image);
    }
}

namespace {

// Feeds a string to the header check one byte at a time. It keeps a reference, so the string must
// outlive it. next returns bytes as 0 to 255 through unsigned char, which keeps -1 free to mean
// the end.
class MemorySource final : public image_header::ByteSource {
  public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    int next() override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : -1; }

  private:
    const std::string& bytes_;
    size_t at_ = 0;
};

// Little-endian encoders for GIF and BMP fields; le32 writes the low half and then the high half.
std::string le16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// Big-endian, the order in which JPEG segment fields are written.
std::string be16(uint32_t v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// A whole one-frame GIF of 29 bytes declaring the given screen and frame sizes.
std::string gif_declaring(uint32_t screen_w, uint32_t screen_h, uint32_t frame_w, uint32_t frame_h) {
    // The signature's 6 bytes, the screen size's 4, three flag bytes, the image separator, the
    // frame position's 4 and the frame size's 4 come to 22; the seven closing bytes bring the
    // total to 29.
    return std::string("GIF89a") + le16(screen_w) + le16(screen_h) + std::string("\x00\x00\x00", 3) + "\x2C" +
           le32(0) + le16(frame_w) + le16(frame_h) + std::string("\x00\x02\x02\x4C\x01\x00\x3B", 7);
}

// A PNG signature and IHDR chunk declaring the size, the pixel data cut off.
std::string png_declaring(uint32_t width, uint32_t height) {
    // Without IDAT the file holds no pixel data, so only the header check can act on it.
    std::string out = "\x89PNG\r\n\x1A\n";
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    put_chunk(out, "IHDR", header);
    return out;
}

// A complete baseline JPEG frame header and end-of-image marker.
std::string jpeg_declaring(uint32_t width, uint32_t height) {
    // The segment length 11 counts its own two bytes, the precision, height then width, the
    // component count and one three-byte component. No tables or scan follow.
    return std::string("\xFF\xD8\xFF\xC0", 4) + be16(11) + "\x08" + be16(height) + be16(width) +
           std::string("\x01\x01\x11\x00", 4) + "\xFF\xD9";
}

// A BMP file header and 40-byte info header: 24 bits per pixel, the pixel rows following.
std::string bmp_declaring(int32_t width, int32_t height, uint32_t compression, uint32_t offset = 54,
                          uint32_t info_size = 40) {
    // Each row of 24-bit pixels is padded to a multiple of 4 bytes: width 2 gives (48 + 31) / 32 *
    // 4 = 8. Only uncompressed files carry full rows; a compressed one gets a two-byte stub, so a
    // declared 16384 x 16384, which uncompressed would need 49152 times 16384 bytes, stays tiny.
    const uint32_t row = (static_cast<uint32_t>(width) * 24 + 31) / 32 * 4;
    const std::string pixels = compression == 0
                                   ? std::string(row * static_cast<uint32_t>(std::abs(height)), '\0')
                                   : std::string("\x00\x01", 2);
    // The file size field counts the 54 header bytes plus the pixels. offset and info_size can be
    // set on their own, so a case can declare them far past the end of the file. Five zero fields
    // follow the compression field.
    return "BM" + le32(54 + static_cast<uint32_t>(pixels.size())) + le32(0) + le32(offset) + le32(info_size) +
           le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) + le16(24) +
           le32(compression) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + pixels;
}

} // namespace

// Sizes that would cost gigabytes are refused from the header, whatever the format keeps them in,
// before gdk-pixbuf (its file-info probe included) allocates anything.
TEST_F(ImageFiles, HeadersDeclaringTooManyPixelsOrLyingLengthsAreRefusedBeforeDecoding) {
    using image_header::Verdict;
    struct Case {
        std::string name, bytes;
        Verdict verdict;
    };
    // 16384 x 4096 passes and 16384 x 4097 is refused, so the area limit lies between 67108864 and
    // 67125248 pixels. A side of 16384 alone passes and 20000 is refused, while a TGA is not
    // recognised by the check at all.
    const Case cases[] = {
        {"screen.gif", gif_declaring(16384, 16384, 1, 1), Verdict::refused},
        {"frame.gif", gif_declaring(1, 1, 16384, 16384), Verdict::refused},
        {"over-area.gif", gif_declaring(16384, 4097, 1, 1), Verdict::refused},
        {"at-area.gif", gif_declaring(16384, 4096, 1, 1), Verdict::passed},
        {"small.gif", gif_declaring(1, 1, 1, 1), Verdict::passed},
        {"area.png", png_declaring(16384, 16384), Verdict::refused},
        {"side.png", png_declaring(20000, 1), Verdict::refused},
        {"tall.png", png_declaring(1, 16384), Verdict::passed},
        {"area.jpg", jpeg_declaring(16384, 16384), Verdict::refused},
        {"small.jpg", jpeg_declaring(64, 48), Verdict::passed},
        {"area-rle.bmp", bmp_declaring(16384, -16384, 1), Verdict::refused},
        {"far-offset.bmp", bmp_declaring(2, 2, 0, 0xFFFFFFF0u), Verdict::refused},
        {"long-info.bmp", bmp_declaring(2, 2, 0, 54, 0xFFFFFF00u), Verdict::refused},
        {"small.bmp", bmp_declaring(2, 2, 0), Verdict::passed},
        {"reference.png", png_bytes(kW, kH, reference_pixels(), true), Verdict::passed},
        {"reference.tga", tga_bytes(kW, kH, reference_pixels(), true, true), Verdict::not_ours},
    };
    // Only the refused files are loaded, because the others are bare headers without real pixel
    // data. Loading them shows that the refusal also reaches create_from_file.
    for (const Case& c : cases) {
        MemorySource source(c.bytes);
        EXPECT_EQ(image_header::check(source), c.verdict) << c.name;
        if (c.verdict == Verdict::refused) {
            Image_t* image = load(write(c.name, c.bytes), IMAGE_BGRA);
            EXPECT_EQ(image, nullptr) << c.name;
            Image::release(image);
        }
    }
    // A legitimate image at the largest side, far below the pixel cap, still loads.
    ImageHolder tall(
        load(write("tall-whole.png", png_bytes(1, 16384, std::vector<Px>(16384, Px{9, 8, 7, 255}), false)),
             IMAGE_BGRA));
    ASSERT_NE(tall.get(), nullptr);
    EXPECT_EQ(tall.get()->height, 16384);
}

TEST_F(ImageFiles, SubImageCopiesARectangleWhollyInside) {
    for (int32_t type : kTypes) {
        ImageHolder whole(load_reference(type));
        ASSERT_NE(whole.get(), nullptr);

        // The 3 x 2 rectangle at (1, 1) ends exactly on the right and bottom edges, since 1 + 3 =
        // 4 and 1 + 2 = 3. It holds both half-transparent pixels and the transparent one.
        ImageHolder middle(Image::get_sub_image(whole.get(), 1, 1, 3, 2));
        ASSERT_NE(middle.get(), nullptr);
        EXPECT_EQ(middle->width, 3);
        EXPECT_EQ(middle->height, 2);
        EXPECT_EQ(middle->type, type);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(word_at(middle.get(), x, y), word_at(whole.get(), x + 1, y + 1)) << x << ", " << y;

        // The whole picture and the single bottom-right pixel are the largest and the smallest
        // rectangles that still lie inside.
        ImageHolder copy(Image::get_sub_image(whole.get(), 0, 0, kW, kH));
        expect_reference(copy.get(), type, "sub-image of the whole");

        ImageHolder corner(Image::get_sub_image(whole.get(), kW - 1, kH - 1, 1, 1));
        ASSERT_NE(corner.get(), nullptr);
        EXPECT_EQ(corner->pixels[0], word_at(whole.get(), kW - 1, kH - 1));
    }

    ImageHolder whole(load_reference(IMAGE_RGBA));
    ASSERT_NE(whole.get(), nullptr);
    // A rectangle is refused when it starts before the origin, reaches past an edge, or has a zero
    // or negative side. The last case starts at INT32_MAX, where x plus the width no longer fits
    // in 32 bits.
    const std::array<std::array<int32_t, 4>, 8> outside = {{
        {-1, 0, 2, 2},
        {0, -1, 2, 2},
        {3, 0, 2, 1}, // one column past the right edge
        {0, 2, 1, 2}, // one row past the bottom
        {0, 0, 0, 1},
        {0, 0, 1, -1},
        {0, 0, kW + 1, kH},
        {2147483647, 0, 1, 1},
    }};
    for (const auto& r : outside) {
        Image_t* sub = Image::get_sub_image(whole.get(), r[0], r[1], r[2], r[3]);
        EXPECT_EQ(sub, nullptr) << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3];
        Image::release(sub);
    }
    // No source image gives no copy.
    EXPECT_EQ(Image::get_sub_image(nullptr, 0, 0, 1, 1), nullptr);
}

TEST_F(ImageFiles, PixelColourIsStraightAlphaWhateverTheType) {
    const std::vector<Px> px = reference_pixels();
    for (int32_t type : kTypes) {
        ImageHolder image(load_reference(type));
        ASSERT_NE(image.get(), nullptr);
        // Premultiplied words lose a little precision at low alpha; one step of 255 is allowed there.
        const double tolerance = type == IMAGE_BGRA_PREMULTIPLIED ? 1.01 / 255 : 1e-6;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Px& p = px[static_cast<size_t>(y * kW + x)];
                // Whatever the stored layout, the colour must come back as the straight values
                // that were written.
                const Color_t c = Image::get_pixel_color(image.get(), x, y);
                EXPECT_NEAR(c.a, p.a / 255.0, 1e-6) << type << " at " << x << ", " << y;
                if (p.a == 0)
                    continue; // a transparent pixel's colour is gone once premultiplied
                EXPECT_NEAR(c.r, p.r / 255.0, tolerance) << type << " at " << x << ", " << y;
                EXPECT_NEAR(c.g, p.g / 255.0, tolerance) << type << " at " << x << ", " << y;
                EXPECT_NEAR(c.b, p.b / 255.0, tolerance) << type << " at " << x << ", " << y;
            }
        // Negative coordinates, and those one past each edge, give a colour whose channels and
        // alpha are all zero.
        for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {kW, 0}, {0, kH}, {kW, kH}}) {
            const Color_t c = Image::get_pixel_color(image.get(), x, y);
            EXPECT_EQ(Color::color_to_uint32(c), 0u) << x << ", " << y;
            EXPECT_EQ(c.a, 0.0f);
        }
    }
    // A null image gives that same all-zero colour.
    EXPECT_EQ(Color::color_to_uint32(Image::get_pixel_color(nullptr, 0, 0)), 0u);
}

TEST_F(ImageFiles, ResizedCopyHasTheAskedSizeAndType) {
    ImageHolder source(load_reference(IMAGE_BGRA));
    ASSERT_NE(source.get(), nullptr);
    for (int32_t type : kTypes)
        for (const auto& [w, h] : {std::pair{9, 5}, {2, 1}, {1, 7}, {kW, kH}}) {
            ImageHolder resized(Image::create_resized_copy(source.get(), type, w, h));
            ASSERT_NE(resized.get(), nullptr) << w << " x " << h;
            EXPECT_EQ(resized->width, w);
            EXPECT_EQ(resized->height, h);
            EXPECT_EQ(resized->type, type);
        }
    // A zero or negative side gives null, as do a type outside kTypes and a null source.
    for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 2}, {2, -1}}) {
        Image_t* resized = Image::create_resized_copy(source.get(), IMAGE_BGRA, w, h);
        EXPECT_EQ(resized, nullptr) << w << " x " << h;
        Image::release(resized);
    }
    EXPECT_EQ(Image::create_resized_copy(source.get(), 3, 2, 2), nullptr);
    EXPECT_EQ(Image::create_resized_copy(nullptr, IMAGE_BGRA, 2, 2), nullptr);
}

TEST_F(ImageFiles, SolidImageStaysSolidWhenResizedIntoAnyType) {
    std::vector<Px> opaque(20, Px{0x33, 0x66, 0xCC, 255});
    std::vector<Px> half(20, Px{0x33, 0x66, 0xCC, 128});
    const std::filesystem::path opaque_file = write("opaque.png", png_bytes(5, 4, opaque, true));
    const std::filesystem::path half_file = write("half.png", png_bytes(5, 4, half, true));
    // Every pair of source and target types is tried, at one enlarging and one shrinking size.
    for (int32_t from : kTypes) {
        ImageHolder solid(load(opaque_file, from));
        ImageHolder translucent(load(half_file, from));
        ASSERT_NE(solid.get(), nullptr);
        ASSERT_NE(translucent.get(), nullptr);
        for (int32_t to : kTypes)
            for (const auto& [w, h] : {std::pair{13, 7}, {2, 3}}) {
                // An opaque solid image must keep its exact word after resizing, with no drift
                // from filtering or rounding.
                ImageHolder big(Image::create_resized_copy(solid.get(), to, w, h));
                ASSERT_NE(big.get(), nullptr);
                for (int i = 0; i < w * h; ++i)
                    ASSERT_EQ(big->pixels[i], expected_word(opaque[0], to))
                        << from << " -> " << to << " #" << i;

                // Translucent words differ by layout, so they are compared as straight colours:
                // one step of 255 is allowed in each channel, and alpha must stay 128/255.
                ImageHolder see_through(Image::create_resized_copy(translucent.get(), to, w, h));
                ASSERT_NE(see_through.get(), nullptr);
                for (int i = 0; i < w * h; ++i) {
                    const Color_t c = Image::get_pixel_color(see_through.get(), i % w, i / w);
                    ASSERT_NEAR(c.a, 128 / 255.0, 1e-6) << from << " -> " << to << " #" << i;
                    ASSERT_NEAR(c.r, 0x33 / 255.0, 1.01 / 255) << from << " -> " << to << " #" << i;
                    ASSERT_NEAR(c.g, 0x66 / 255.0, 1.01 / 255) << from << " -> " << to << " #" << i;
                    ASSERT_NEAR(c.b, 0xCC / 255.0, 1.01 / 255) << from << " -> " << to << " #" << i;
                }
            }
    }
}

TEST_F(ImageFiles, ResizingLendsNoColourFromTransparentPixels) {
    // Opaque red beside fully transparent blue: scaled straight, the blend would turn purple.
    const std::vector<Px> px = {{255, 0, 0, 255}, {0, 0, 255, 0}};
    // Widening two pixels to eight is a fourfold stretch, so target pixels blend from both
    // sources. Any pixel with alpha above zero must stay red, with blue exactly zero.
    ImageHolder source(load(write("red-clear.png", png_bytes(2, 1, px, true)), IMAGE_BGRA));
    ASSERT_NE(source.get(), nullptr);
    ImageHolder wide(Image::create_resized_copy(source.get(), IMAGE_RGBA, 8, 1));
    ASSERT_NE(wide.get(), nullptr);
    int partly_clear = 0;
    for (int x = 0; x < 8; ++x) {
        const Color_t c = Image::get_pixel_color(wide.get(), x, 0);
        if (c.a > 0.0f && c.a < 1.0f)
            ++partly_clear;
        if (c.a == 0.0f)
            continue;
        EXPECT_GE(c.r, 253 / 255.0f) << x;
        EXPECT_EQ(c.b, 0.0f) << x;
    }
    EXPECT_GT(partly_clear, 0); // the edge is blended, not cut
}

TEST_F(ImageFiles, ShrinkingCountsEverySourcePixel) {
    // Columns of three black pixels and one white, shrunk four times across: every target pixel
    // covers one white column in four, so it is a quarter grey. A scaler that only samples near
    // each target pixel's centre would see black there.
    std::vector<Px> stripes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x)
            stripes.push_back(x % 4 == 3 ? Px{255, 255, 255, 255} : Px{0, 0, 0, 255});
    // 32 x 4 shrinks to 8 x 1, so each target pixel covers a 4 x 4 block that holds one white
    // column: a quarter of full red, within 0.07 either way.
    ImageHolder source(load(write("stripes.png", png_bytes(32, 4, stripes, false)), IMAGE_BGRA));
    ASSERT_NE(source.get(), nullptr);
    ImageHolder shrunk(Image::create_resized_copy(source.get(), IMAGE_BGRA, 8, 1));
    ASSERT_NE(shrunk.get(), nullptr);
    // The outermost pixels also see what lies beyond the edge, extended from it.
    for (int x = 1; x < 7; ++x) {
        const Color_t c = Image::get_pixel_color(shrunk.get(), x, 0);
        EXPECT_NEAR(c.r, 0.25, 0.07) << x;
        EXPECT_EQ(c.a, 1.0f) << x;
    }
}

TEST(ImageRelease, FreesTheImageAndNullsTheHandle) {
    TempDir dir;
    write_text_file(dir / "one.png", png_bytes(1, 1, {{9, 8, 7, 255}}, true));
    // 0xFF090807 is alpha 255 with red 9, green 8 and blue 7, the single pixel that was written.
    Image_t* image = Image::create_from_file(nullptr, IMAGE_BGRA, (dir / "one.png").wstring(), false, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels[0], 0xFF090807u);
    Image::release(image);
    EXPECT_EQ(image, nullptr);
    Image::release(image); // releasing nothing is harmless
    EXPECT_EQ(image, nullptr);
}
