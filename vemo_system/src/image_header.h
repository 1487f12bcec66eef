// What an image file's own header says about it, read before any decoder sees the file: the size
// it declares must be within our limits, and the formats whose decoders hide a cut file must be
// complete. gdk-pixbuf allocates what a header asks for (its file-info probe included), so these
// checks come first.
#pragma once

#include <cstdint>

namespace engine::image_header {

// Larger images are refused before decoding, so a hostile header cannot ask for gigabytes.
constexpr int32_t max_side = 16384;
// 8192 x 8192, 256 MiB as 32-bit words: beyond any camera's photo and any screen, while a header
// declaring 16384 x 16384 (1 GiB, and as much again for a copy) is refused.
constexpr int64_t max_pixels = int64_t{1} << 26;

bool is_allowed_size(int64_t width, int64_t height);

// The file's bytes from the start, one at a time.
class ByteSource {
  public:
    // The next byte, or -1 at the end or on a read error.
    virtual int next() = 0;

  protected:
    ~ByteSource() = default;
};

enum class Verdict {
    refused,  // a size beyond the limits, a cut JPEG or uncompressed BMP, or a header that lies
    passed,   // PNG, JPEG, GIF or BMP whose header is within the limits; the decoder judges the rest
    not_ours, // another format: only the decoder can read its size
};

// Reads the source at most once to its end.
Verdict check(ByteSource& source);

} // namespace engine::image_header
