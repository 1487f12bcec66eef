// The image loader's checks before decoding: the header and size rules run on whatever file a
// user picks, before gdk-pixbuf sees it.
#include <cstddef>
#include <cstdint>

#include "image_header.h"

namespace {

class MemorySource final : public engine::image_header::ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int next() override { return at_ < size_ ? data_[at_++] : -1; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    (void)engine::image_header::check(source);
    return 0;
}
