// Engine images: 32-bit pixel words, rows from the top. Decoding and smooth scaling are the
// platform's (image_posix.cpp, image_win.cpp); the layouts, copies and header checks are here.
#include "vemo_system/image.h"

#include "image_header.h"
#include "image_pixels.h"
#include "native_path.h"

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

namespace engine {

using namespace image_pixels;

Image_t* image_pixels::allocate(int32_t type, int32_t width, int32_t height) {
    if (!is_known_type(type) || !is_allowed_size(width, height))
        return nullptr;
    auto* image = new (std::nothrow) Image_t;
    if (image == nullptr)
        return nullptr;
    image->pixels = new (std::nothrow) uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)];
    if (image->pixels == nullptr) {
        delete image;
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->type = type;
    return image;
}

namespace {

bool is_usable(const Image_t* image) {
    return image != nullptr && image->pixels != nullptr && is_known_type(image->type) &&
           is_allowed_size(image->width, image->height);
}

// Buffered reading of a file for the header checks.
class FileSource final : public image_header::ByteSource {
  public:
    explicit FileSource(const std::wstring& path) : file_(native_path(path), std::ios::binary) {}

    bool is_open() const { return file_.is_open(); }
    int next() override {
        if (position_ == filled_) {
            if (!file_)
                return -1;
            file_.read(buffer_, sizeof buffer_);
            filled_ = static_cast<size_t>(file_.gcount());
            position_ = 0;
            if (filled_ == 0)
                return -1;
        }
        return static_cast<unsigned char>(buffer_[position_++]);
    }

  private:
    std::ifstream file_;
    char buffer_[16384];
    size_t position_ = 0;
    size_t filled_ = 0;
};

Image_t* load(int32_t type, const std::wstring& path) {
    if (!is_known_type(type) || path.empty())
        return nullptr;
    // The engine stores every name as UTF-8; a name that does not convert, or holds a NUL that
    // would cut it short at the system's edge, names no file.
    const std::string name = Files::to_utf8(path);
    if (name.empty() || name.find('\0') != std::string::npos)
        return nullptr;

    // Our own header checks come before any decoder sees the file: decoders allocate what some
    // hostile headers ask for, and some hide a cut file.
    const auto source = std::make_unique<FileSource>(path);
    if (!source->is_open())
        return nullptr;
    const image_header::Verdict verdict = image_header::check(*source);
    if (verdict == image_header::Verdict::refused)
        return nullptr;
    return decode_file(type, path, verdict);
}

} // namespace

namespace Image {

Image_t* create_from_file(FileSystem_t* /*fs*/, int32_t type, const std::wstring& path, bool /*flag_a*/,
                          bool /*flag_b*/) {
    try {
        return load(type, path);
    } catch (...) {
        return nullptr;
    }
}

Image_t* create_resized_copy(const Image_t* image, int32_t type, int32_t width, int32_t height) {
    if (!is_usable(image) || !is_known_type(type) || !is_allowed_size(width, height))
        return nullptr;
    Image_t* result = allocate(type, width, height);
    if (result == nullptr)
        return nullptr;
    // Filtering premultiplied words keeps transparent pixels from lending colour to their
    // neighbours.
    const size_t source_count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    std::unique_ptr<uint32_t[]> source(new (std::nothrow) uint32_t[source_count]);
    if (source == nullptr) {
        release(result);
        return nullptr;
    }
    for (size_t i = 0; i < source_count; ++i)
        source[i] = pack(unpack(image->pixels[i], image->type), IMAGE_BGRA_PREMULTIPLIED);
    if (!scale_premultiplied(source.get(), image->width, image->height, result->pixels, width, height)) {
        release(result);
        return nullptr;
    }

    // The words are premultiplied B, G, R, A now: turn them into the requested type.
    if (type == IMAGE_BGRA_PREMULTIPLIED)
        return result;
    // round(c * 255 / a) as a multiply and shift, from a table of reciprocals.
    static const auto reciprocal = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t a = 1; a < 256; ++a)
            table[a] = (255u * 65536u + a / 2) / a;
        return table;
    }();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = result->pixels[i];
        const uint32_t a = word >> 24;
        Rgba p;
        p.a = static_cast<uint8_t>(a);
        p.b = static_cast<uint8_t>(word);
        p.g = static_cast<uint8_t>(word >> 8);
        p.r = static_cast<uint8_t>(word >> 16);
        if (a == 0) {
            p.r = p.g = p.b = 0;
        } else if (a != 255) {
            const uint32_t k = reciprocal[a];
            p.r = static_cast<uint8_t>(std::min<uint32_t>(255, (p.r * k + 32768) >> 16));
            p.g = static_cast<uint8_t>(std::min<uint32_t>(255, (p.g * k + 32768) >> 16));
            p.b = static_cast<uint8_t>(std::min<uint32_t>(255, (p.b * k + 32768) >> 16));
        }
        result->pixels[i] = pack(p, type);
    }
    return result;
}

Image_t* get_sub_image(const Image_t* image, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!is_usable(image) || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        static_cast<int64_t>(x) + width > image->width || static_cast<int64_t>(y) + height > image->height)
        return nullptr;
    Image_t* sub = allocate(image->type, width, height);
    if (sub == nullptr)
        return nullptr;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(sub->pixels + static_cast<size_t>(row) * width,
                    image->pixels + static_cast<size_t>(y + row) * image->width + x,
                    sizeof(uint32_t) * width);
    return sub;
}

Color_t get_pixel_color(const Image_t* image, int32_t x, int32_t y) {
    if (!is_usable(image) || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return Color::create(0, 0, 0, 0);
    const Rgba p = unpack(image->pixels[static_cast<size_t>(y) * image->width + x], image->type);
    return Color::RGBA_bytes_to_color(p.r, p.g, p.b, p.a);
}

void release(Image_t*& image) {
    if (image == nullptr)
        return;
    delete[] image->pixels;
    delete image;
    image = nullptr;
}

} // namespace Image

} // namespace engine
