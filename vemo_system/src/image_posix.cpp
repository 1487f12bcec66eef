// Engine images: files decoded with gdk-pixbuf into 32-bit pixel words, rows from the top.
#include "vemo_system/image.h"

#include "image_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace engine {

// Type 1 is defined by its byte order and types 2 and 4 by the colour word; packing bytes into
// numbers below gives both only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixel words assume a little-endian machine");

namespace {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

bool is_known_type(int32_t type) {
    return type == IMAGE_RGBA || type == IMAGE_BGRA || type == IMAGE_BGRA_PREMULTIPLIED;
}

using image_header::is_allowed_size;

bool is_usable(const Image_t* image) {
    return image != nullptr && image->pixels != nullptr && is_known_type(image->type) &&
           is_allowed_size(image->width, image->height);
}

// c * a / 255 and c * 255 / a, both to the nearest integer.
inline uint8_t premultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a + 127) / 255);
}
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0)
        return 0;
    return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// The engine's colour word (byte 0 blue .. byte 3 alpha), inlined here: the exported Color
// functions cost a call through the library's symbol table per pixel.
inline uint32_t colour_word(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}

inline uint32_t pack(const Rgba& p, int32_t type) {
    switch (type) {
    case IMAGE_RGBA:
        return static_cast<uint32_t>(p.r) | static_cast<uint32_t>(p.g) << 8 |
               static_cast<uint32_t>(p.b) << 16 | static_cast<uint32_t>(p.a) << 24;
    case IMAGE_BGRA_PREMULTIPLIED:
        return colour_word(premultiply(p.r, p.a), premultiply(p.g, p.a), premultiply(p.b, p.a), p.a);
    default:
        return colour_word(p.r, p.g, p.b, p.a);
    }
}

// Straight-alpha bytes of one pixel word of the given type.
inline Rgba unpack(uint32_t word, int32_t type) {
    Rgba p;
    p.a = static_cast<uint8_t>(word >> 24);
    if (type == IMAGE_RGBA) {
        p.r = static_cast<uint8_t>(word);
        p.g = static_cast<uint8_t>(word >> 8);
        p.b = static_cast<uint8_t>(word >> 16);
        return p;
    }
    p.r = static_cast<uint8_t>(word >> 16);
    p.g = static_cast<uint8_t>(word >> 8);
    p.b = static_cast<uint8_t>(word);
    if (type == IMAGE_BGRA_PREMULTIPLIED) {
        p.r = unpremultiply(p.r, p.a);
        p.g = unpremultiply(p.g, p.a);
        p.b = unpremultiply(p.b, p.a);
    }
    return p;
}

Image_t* allocate(int32_t type, int32_t width, int32_t height) {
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

// Only 8-bit RGB pixbufs with 3 or 4 channels are understood; every gdk-pixbuf loader produces these.
bool is_readable_pixbuf(const GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    return gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
           gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
           ((channels == 3 && !alpha) || (channels == 4 && alpha)) &&
           is_allowed_size(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)) &&
           gdk_pixbuf_get_rowstride(pixbuf) >= gdk_pixbuf_get_width(pixbuf) * channels;
}

Image_t* image_from_pixbuf(const GdkPixbuf* pixbuf, int32_t type) {
    if (!is_readable_pixbuf(pixbuf))
        return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    Image_t* image = allocate(type, width, height);
    if (image == nullptr)
        return nullptr;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* bytes = gdk_pixbuf_read_pixels(pixbuf);
    uint32_t* out = image->pixels;
    for (int y = 0; y < height; ++y) {
        // Only width * channels bytes of each row are read: the last row may lack the stride's padding.
        const guint8* in = bytes + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, in += channels) {
            Rgba p;
            p.r = in[0];
            p.g = in[1];
            p.b = in[2];
            p.a = channels == 4 ? in[3] : 255;
            *out++ = pack(p, type);
        }
    }
    return image;
}

// Buffered reading of a file for the header checks.
class FileSource final : public image_header::ByteSource {
  public:
    explicit FileSource(const char* name) : file_(std::fopen(name, "rb")) {}
    ~FileSource() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool is_open() const { return file_ != nullptr; }
    int next() override {
        if (position_ == filled_) {
            if (file_ == nullptr)
                return -1;
            filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
            position_ = 0;
            if (filled_ == 0)
                return -1;
        }
        return buffer_[position_++];
    }

  private:
    std::FILE* file_;
    unsigned char buffer_[16384];
    size_t position_ = 0;
    size_t filled_ = 0;
};

Image_t* load(int32_t type, const std::wstring& path) {
    if (!is_known_type(type) || path.empty())
        return nullptr;
    // GLib takes file names on Linux as the bytes on disk; the engine stores every name as UTF-8, so
    // these are the same bytes the other engine file operations use (G_FILENAME_ENCODING plays no part).
    const std::string name = Files::to_utf8(path);
    if (name.empty() || name.find('\0') != std::string::npos)
        return nullptr;

    // Our own header checks come before gdk-pixbuf's file-info probe, which allocates what some
    // hostile headers ask for; the probe only reads the size of formats the checks do not know.
    FileSource source(name.c_str());
    if (!source.is_open())
        return nullptr;
    const image_header::Verdict verdict = image_header::check(source);
    if (verdict == image_header::Verdict::refused)
        return nullptr;
    int width = 0, height = 0;
    if (verdict == image_header::Verdict::not_ours &&
        gdk_pixbuf_get_file_info(name.c_str(), &width, &height) != nullptr && (width > 0 || height > 0) &&
        !is_allowed_size(width, height))
        return nullptr;

    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(name.c_str(), &error);
    // A loader may hand back a partly decoded image together with an error; that is a failure.
    if (error != nullptr) {
        g_error_free(error);
        if (pixbuf != nullptr)
            g_object_unref(pixbuf);
        return nullptr;
    }
    if (pixbuf == nullptr)
        return nullptr;
    Image_t* image = image_from_pixbuf(pixbuf, type);
    g_object_unref(pixbuf);
    return image;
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
    // neighbours. cairo's (pixman's) bilinear path is many times faster than gdk-pixbuf's generic
    // one, which matters for blend masks stretched to a whole screen.
    const size_t source_count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    std::unique_ptr<uint32_t[]> source(new (std::nothrow) uint32_t[source_count]);
    if (source == nullptr) {
        release(result);
        return nullptr;
    }
    for (size_t i = 0; i < source_count; ++i)
        source[i] = pack(unpack(image->pixels[i], image->type), IMAGE_BGRA_PREMULTIPLIED);

    cairo_surface_t* from = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(source.get()), CAIRO_FORMAT_ARGB32, image->width, image->height,
        image->width * 4);
    cairo_surface_t* to = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(result->pixels), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(width) / image->width, static_cast<double>(height) / image->height);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); // no dark seam at the edges
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_flush(to);
    const bool painted = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
    if (!painted) {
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
