// Image decoding with gdk-pixbuf and smooth scaling with cairo, for the portable image layer
// (image.cpp).
#include "image_pixels.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "vemo_system/files.h"

namespace engine::image_pixels {

namespace {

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

} // namespace

Image_t* decode_file(int32_t type, const std::wstring& path, image_header::Verdict verdict) {
    // GLib takes file names on Linux as the bytes on disk; the engine stores every name as UTF-8, so
    // these are the same bytes the other engine file operations use (G_FILENAME_ENCODING plays no part).
    const std::string name = Files::to_utf8(path);
    // gdk-pixbuf's file-info probe only reads the size of formats our header checks do not know.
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

// cairo's (pixman's) bilinear path is many times faster than gdk-pixbuf's generic one, which
// matters for blend masks stretched to a whole screen.
bool scale_premultiplied(const uint32_t* from, int32_t from_width, int32_t from_height, uint32_t* to,
                         int32_t to_width, int32_t to_height) {
    // cairo only reads the source; its interface has no const.
    cairo_surface_t* source =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(from)),
                                            CAIRO_FORMAT_ARGB32, from_width, from_height, from_width * 4);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(to), CAIRO_FORMAT_ARGB32, to_width, to_height, to_width * 4);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, static_cast<double>(to_width) / from_width, static_cast<double>(to_height) / from_height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); // no dark seam at the edges
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_flush(target);
    const bool painted = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return painted;
}

} // namespace engine::image_pixels
