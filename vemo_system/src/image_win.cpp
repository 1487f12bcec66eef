// Image decoding with the Windows Imaging Component and a smooth scaler of our own, for the
// portable image layer (image.cpp).
#include "image_pixels.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

namespace engine::image_pixels {

namespace {

// COM for the length of one call. A thread that chose the single-threaded model before us
// (RPC_E_CHANGED_MODE) can still use WIC, whose objects work in either; we then leave its
// COM alone.
class ComScope {
  public:
    ComScope() {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ours_ = SUCCEEDED(result);
        usable_ = ours_ || result == RPC_E_CHANGED_MODE;
    }
    ~ComScope() {
        if (ours_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return usable_; }

  private:
    bool ours_ = false;
    bool usable_ = false;
};

// Holds one COM reference.
template <class T> class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (p_ != nullptr)
            p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() { return &p_; }

  private:
    T* p_ = nullptr;
};

Image_t* decode(int32_t type, const std::wstring& path) {
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))))
        return nullptr;
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.put())))
        return nullptr;
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put())))
        return nullptr;
    // WIC reads the size from the header without decoding: formats our checks do not know are
    // judged here, before any pixel memory is asked for.
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || !is_allowed_size(width, height))
        return nullptr;
    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return nullptr;

    Image_t* image = allocate(type, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (image == nullptr)
        return nullptr;
    // Straight B, G, R, A is the type 2 word; the size limits keep the byte count within a UINT.
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height,
                                     reinterpret_cast<BYTE*>(image->pixels)))) {
        Image::release(image);
        return nullptr;
    }
    if (type != IMAGE_BGRA) {
        const size_t count = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < count; ++i)
            image->pixels[i] = pack(unpack(image->pixels[i], IMAGE_BGRA), type);
    }
    return image;
}

// The source pixels one target pixel reads along one axis, and their weights (summing to 1 << 14).
struct Taps {
    int32_t first = 0;
    std::vector<int32_t> weights;
};

constexpr int32_t kWeightBits = 14;

// A tent filter: linear interpolation when enlarging, widened to the scale when shrinking so
// that every source pixel counts. Taps beyond an edge fall on the edge pixel.
std::vector<Taps> filter_taps(int32_t from, int32_t to) {
    const double scale = static_cast<double>(from) / to;
    const double radius = std::max(1.0, scale);
    std::vector<Taps> all(static_cast<size_t>(to));
    std::vector<double> raw;
    for (int32_t i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const auto lo = static_cast<int32_t>(std::ceil(centre - radius));
        const auto hi = static_cast<int32_t>(std::floor(centre + radius));
        Taps& taps = all[static_cast<size_t>(i)];
        taps.first = std::clamp(lo, 0, from - 1);
        const int32_t last = std::clamp(hi, 0, from - 1);
        raw.assign(static_cast<size_t>(last - taps.first + 1), 0.0);
        double total = 0;
        for (int32_t j = lo; j <= hi; ++j) {
            const double w = std::max(0.0, 1.0 - std::abs(j - centre) / radius);
            raw[static_cast<size_t>(std::clamp(j, 0, from - 1) - taps.first)] += w;
            total += w;
        }
        // Integer weights with the rounding remainder on the heaviest, so a solid colour stays exact.
        taps.weights.resize(raw.size());
        int32_t sum = 0;
        size_t heaviest = 0;
        for (size_t k = 0; k < raw.size(); ++k) {
            taps.weights[k] = static_cast<int32_t>(std::lround(raw[k] / total * (1 << kWeightBits)));
            sum += taps.weights[k];
            if (taps.weights[k] > taps.weights[heaviest])
                heaviest = k;
        }
        taps.weights[heaviest] += (1 << kWeightBits) - sum;
    }
    return all;
}

} // namespace

Image_t* decode_file(int32_t type, const std::wstring& path, image_header::Verdict /*verdict*/) {
    const ComScope com;
    if (!com.usable())
        return nullptr;
    return decode(type, path);
}

bool scale_premultiplied(const uint32_t* from, int32_t from_width, int32_t from_height, uint32_t* to,
                         int32_t to_width, int32_t to_height) {
    const std::vector<Taps> columns = filter_taps(from_width, to_width);
    const std::vector<Taps> rows = filter_taps(from_height, to_height);
    // Across first, into channels with 8 bits of fraction kept; then down.
    const size_t middle_count = static_cast<size_t>(to_width) * static_cast<size_t>(from_height) * 4;
    std::unique_ptr<uint16_t[]> middle(new (std::nothrow) uint16_t[middle_count]);
    if (middle == nullptr)
        return false;
    for (int32_t y = 0; y < from_height; ++y) {
        const uint32_t* in = from + static_cast<size_t>(y) * from_width;
        uint16_t* out = middle.get() + static_cast<size_t>(y) * to_width * 4;
        for (const Taps& taps : columns) {
            uint32_t sum[4] = {};
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                const uint32_t word = in[taps.first + static_cast<int32_t>(k)];
                const auto w = static_cast<uint32_t>(taps.weights[k]);
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * ((word >> (8 * c)) & 0xFF);
            }
            for (int c = 0; c < 4; ++c)
                *out++ = static_cast<uint16_t>((sum[c] + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));
        }
    }
    for (int32_t y = 0; y < to_height; ++y) {
        const Taps& taps = rows[static_cast<size_t>(y)];
        uint32_t* out = to + static_cast<size_t>(y) * to_width;
        for (int32_t x = 0; x < to_width; ++x) {
            uint32_t sum[4] = {};
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                const uint16_t* in = middle.get() + (static_cast<size_t>(taps.first) + k) * to_width * 4 +
                                     static_cast<size_t>(x) * 4;
                const auto w = static_cast<uint32_t>(taps.weights[k]);
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * in[c];
            }
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c) {
                const uint32_t value = (sum[c] + (1u << (kWeightBits + 7))) >> (kWeightBits + 8);
                word |= std::min<uint32_t>(value, 255) << (8 * c);
            }
            out[x] = word;
        }
    }
    return true;
}

} // namespace engine::image_pixels
