#include "image_header.h"

namespace engine::image_header {

namespace {

class Reader {
  public:
    explicit Reader(ByteSource& source) : source_(source) {}

    int next() {
        const int c = source_.next();
        if (c >= 0)
            ++consumed_;
        return c;
    }
    bool read(unsigned char* out, int count) {
        for (int i = 0; i < count; ++i) {
            const int c = next();
            if (c < 0)
                return false;
            out[i] = static_cast<unsigned char>(c);
        }
        return true;
    }
    bool skip(uint64_t count) {
        for (; count > 0; --count)
            if (next() < 0)
                return false;
        return true;
    }
    // The size of the whole source, reading it to its end.
    uint64_t total_size() {
        while (next() >= 0) {
        }
        return consumed_;
    }

  private:
    ByteSource& source_;
    uint64_t consumed_ = 0;
};

uint32_t little_endian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

uint32_t big_endian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// A zero side is left to the decoder, which knows whether its format allows one.
bool is_declarable_size(int64_t width, int64_t height) {
    return width == 0 || height == 0 || is_allowed_size(width, height);
}

// The first chunk is IHDR, with the size.
Verdict check_png(Reader& in) {
    unsigned char rest[22]; // signature after its first two bytes, chunk length and type, size
    if (!in.read(rest, sizeof rest))
        return Verdict::passed; // the decoder fails on a cut header
    static const unsigned char signature[6] = {'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i = 0; i < 6; ++i)
        if (rest[i] != signature[i])
            return Verdict::not_ours;
    if (big_endian(rest + 10, 4) != 0x49484452) // "IHDR"
        return Verdict::refused;
    return is_declarable_size(big_endian(rest + 14, 4), big_endian(rest + 18, 4)) ? Verdict::passed
                                                                                  : Verdict::refused;
}

// The logical screen and every frame declare a size; gdk-pixbuf allocates each.
Verdict check_gif(Reader& in) {
    unsigned char header[11]; // "F8?a" after "GI", screen width and height, flags, background, aspect
    if (!in.read(header, sizeof header))
        return Verdict::passed;
    if (header[0] != 'F' || header[1] != '8' || (header[2] != '7' && header[2] != '9') || header[3] != 'a')
        return Verdict::not_ours;
    if (!is_declarable_size(little_endian(header + 4, 2), little_endian(header + 6, 2)))
        return Verdict::refused;
    const auto colour_table = [](unsigned char flags) {
        return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0u;
    };
    const auto skip_sub_blocks = [&in] {
        for (;;) {
            const int length = in.next();
            if (length <= 0)
                return length == 0;
            if (!in.skip(static_cast<uint64_t>(length)))
                return false;
        }
    };
    if (!in.skip(colour_table(header[8])))
        return Verdict::passed;
    for (;;) {
        const int block = in.next();
        if (block == 0x21) {
            if (in.next() < 0 || !skip_sub_blocks())
                return Verdict::passed;
        } else if (block == 0x2C) {
            unsigned char frame[9]; // left, top, width, height, flags
            if (!in.read(frame, sizeof frame))
                return Verdict::passed;
            if (!is_declarable_size(little_endian(frame + 4, 2), little_endian(frame + 6, 2)))
                return Verdict::refused;
            if (!in.skip(colour_table(frame[8])) || in.next() < 0 || !skip_sub_blocks())
                return Verdict::passed;
        } else {
            return Verdict::passed; // the trailer, the end, or something the decoder judges
        }
    }
}

// libjpeg pads a file that ends early with an end-of-image marker and only warns, so gdk-pixbuf
// decodes a cut JPEG without an error. A complete file reaches its end-of-image marker; segments
// are skipped by their lengths so that an embedded thumbnail's marker does not count. Each frame
// header (SOFn) declares the size.
Verdict check_jpeg(Reader& in) {
    bool marker_next = true; // check() read the first marker's 0xFF
    for (;;) {
        int c = marker_next ? 0xFF : in.next();
        marker_next = false;
        if (c < 0)
            return Verdict::refused;
        if (c != 0xFF)
            continue; // entropy-coded data, or stray bytes the decoder skips too
        do
            c = in.next();
        while (c == 0xFF);
        if (c < 0)
            return Verdict::refused;
        if (c == 0xD9)
            return Verdict::passed;
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue; // stuffed byte, TEM and restart markers carry no length
        unsigned char length_bytes[2];
        if (!in.read(length_bytes, 2))
            return Verdict::refused;
        const uint32_t length = big_endian(length_bytes, 2);
        if (length < 2)
            return Verdict::refused;
        uint32_t left = length - 2;
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frame && left >= 5) {
            unsigned char size[5]; // precision, height, width
            if (!in.read(size, sizeof size))
                return Verdict::refused;
            if (!is_declarable_size(big_endian(size + 3, 2), big_endian(size + 1, 2)))
                return Verdict::refused;
            left -= 5;
        }
        if (!in.skip(left))
            return Verdict::refused;
    }
}

// gdk-pixbuf fills the missing rows of a cut uncompressed BMP with black and reports nothing, so
// the pixel array the header declares must fit in the file. Its probe also allocates what the
// header's lengths and offset say before checking them, so those must lie within the file too.
Verdict check_bmp(Reader& in) {
    unsigned char header[32]; // after "BM": file header, then the start of the info header
    if (!in.read(header, 16))
        return Verdict::refused;
    const uint64_t offset = little_endian(header + 8, 4);
    const uint32_t info_size = little_endian(header + 12, 4);
    if (!in.read(header + 16, info_size == 12 ? 8 : 16))
        return Verdict::refused;
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (info_size == 12) {
        width = little_endian(header + 16, 2);
        height = little_endian(header + 18, 2);
        bits = little_endian(header + 22, 2);
    } else {
        width = static_cast<int32_t>(little_endian(header + 16, 4));
        height = static_cast<int32_t>(little_endian(header + 20, 4));
        bits = little_endian(header + 26, 2);
        compression = little_endian(header + 28, 4);
    }
    if (height < 0)
        height = -height;
    if (width < 0 || !is_declarable_size(width, height))
        return Verdict::refused;
    const uint64_t size = in.total_size();
    if (offset > size || uint64_t{14} + info_size > size)
        return Verdict::refused;
    if (compression != 0 && compression != 3 && compression != 6)
        return Verdict::passed; // compressed: the decoder finds a cut
    if (width == 0 || height == 0 || bits == 0 || bits > 32)
        return Verdict::passed; // the decoder judges headers it cannot use
    const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    return size >= offset + row * static_cast<uint64_t>(height) ? Verdict::passed : Verdict::refused;
}

} // namespace

bool is_allowed_size(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= max_side && height <= max_side && width * height <= max_pixels;
}

Verdict check(ByteSource& source) {
    Reader in(source);
    const int first = in.next();
    const int second = in.next();
    if (first == 0xFF && second == 0xD8)
        return in.next() == 0xFF ? check_jpeg(in) : Verdict::not_ours;
    if (first == 'B' && second == 'M')
        return check_bmp(in);
    if (first == 0x89 && second == 'P')
        return check_png(in);
    if (first == 'G' && second == 'I')
        return check_gif(in);
    return Verdict::not_ours;
}

} // namespace engine::image_header
