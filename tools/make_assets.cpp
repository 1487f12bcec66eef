// make_assets: draws every file of the alarm program's read-only data folder.
//
//   masks.xml + masks/*.png   blend masks: white pictures whose alpha channel is a feathered shape
//   numbers.png               the clock face strip: twelve 80 x 100 cells 1..9, 0, AM, PM, neutral greys
//   icons/<id>-<size>.png     program, clock alarm, countdown alarm and history icons, 16/32/48/256 px
//   alarm_picture.png         the built-in alarm picture: an alarm clock with a full dial, with alpha
//   alarm_sound.wav           the built-in alarm sound: rising beeps, 16-bit PCM, silent at both ends so
//                             that it loops without a click
//
// Rerun after changing it with tools/make_assets.sh (from any folder); it rebuilds this tool and rewrites
// alarm/resources/data. By hand: make_assets <output folder>. The output is the same on every run: shapes
// are drawn with cairo and text with DejaVu Sans loaded from its font file, never a fallback font.

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;

// Straight (not premultiplied) 8-bit RGBA pixels, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Writes beside the target and renames, so an interrupted run never leaves a cut file behind.
bool write_png(const fs::path& path, const Picture& picture, bool keep_alpha) {
    std::vector<std::uint8_t> bytes;
    if (keep_alpha) {
        bytes = picture.rgba;
    } else {
        bytes.reserve(picture.rgba.size() / 4 * 3);
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
            bytes.insert(bytes.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                         picture.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = keep_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const fs::path temp = fs::path(path).concat(".tmp");
    const bool written = png_image_write_to_file(&image, temp.c_str(), 0, bytes.data(), 0, nullptr) != 0;
    if (!written) {
        std::fprintf(stderr, "make_assets: cannot write %s: %s\n", temp.c_str(), image.message);
        png_image_free(&image);
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    std::error_code error;
    fs::rename(temp, path, error);
    if (error) {
        std::fprintf(stderr, "make_assets: cannot rename %s: %s\n", temp.c_str(), error.message().c_str());
        fs::remove(temp, error);
        return false;
    }
    return true;
}

std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Reads an ARGB32 (premultiplied) or RGB24 cairo surface back as straight RGBA.
bool picture_from_surface(cairo_surface_t* surface, Picture& picture) {
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return false;
    const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    picture.rgba.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < picture.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t word = row[x];
            const unsigned a = opaque ? 255u : word >> 24;
            unsigned rgb[3] = {(word >> 16) & 0xFFu, (word >> 8) & 0xFFu, word & 0xFFu};
            std::uint8_t* out = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (rgb[c] * 255u + a / 2) / a));
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Fonts

void release_ft_face(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

class Fonts {
  public:
    Fonts() { ok_ = FT_Init_FreeType(&library_) == 0; }
    // The FreeType library is left to the process's exit: cairo may still cache the faces made from it,
    // and releases each FT face through the face's own destroy hook.
    ~Fonts() {
        for (cairo_font_face_t* face : faces_)
            cairo_font_face_destroy(face);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The DejaVu Sans face of the given fontconfig style, or null when that exact font is not installed.
    cairo_font_face_t* dejavu_sans(const char* style) {
        if (!ok_)
            return nullptr;
        const std::string wanted = std::string("DejaVu Sans:style=") + style;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(wanted.c_str()));
        if (pattern == nullptr)
            return nullptr;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr)
            return nullptr;
        FcChar8* family = nullptr;
        FcChar8* found_style = nullptr;
        FcChar8* file = nullptr;
        std::string path;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_STYLE, 0, &found_style) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            std::string(reinterpret_cast<char*>(family)) == "DejaVu Sans" &&
            std::string(reinterpret_cast<char*>(found_style)) == style)
            path = reinterpret_cast<char*>(file);
        FcPatternDestroy(match);
        if (path.empty()) {
            std::fprintf(stderr, "make_assets: font \"%s\" not installed (package fonts-dejavu-core)\n",
                         wanted.c_str());
            return nullptr;
        }
        FT_Face ft_face = nullptr;
        if (FT_New_Face(library_, path.c_str(), 0, &ft_face) != 0)
            return nullptr;
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
        static cairo_user_data_key_t key;
        if (cairo_font_face_set_user_data(face, &key, ft_face, release_ft_face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            FT_Done_Face(ft_face);
            return nullptr;
        }
        faces_.push_back(face);
        return face;
    }

  private:
    FT_Library library_ = nullptr;
    bool ok_ = false;
    std::vector<cairo_font_face_t*> faces_;
};

// ---------------------------------------------------------------------------------------------------------
// Blend masks

constexpr int mask_size = 512;
// Shapes are rasterised at twice the mask size and averaged down, so the gradients have no stair steps.
constexpr int mask_oversample = 2;

// Squared distance transform of one line (Felzenszwalb and Huttenlocher): d[q] = min_p (q - p)^2 + f[p].
void distance_1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                 std::vector<double>& z) {
    const int n = static_cast<int>(f.size());
    const double inf = std::numeric_limits<double>::infinity();
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        double s = 0;
        while (true) {
            const int p = v[k];
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
            if (s > z[k] || k == 0)
                break;
            --k;
        }
        if (s <= z[k]) {
            // Only reached with k == 0: the new parabola hides the first one everywhere.
            v[0] = q;
            z[0] = -inf;
            z[1] = inf;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// For every pixel of a coverage grid, the Euclidean distance to the nearest pixel outside the shape.
std::vector<double> inside_distance(const std::vector<double>& coverage, int n) {
    // Far beyond any real squared distance, yet finite so the parabola arithmetic stays exact.
    const double far = 1e12;
    std::vector<double> grid(coverage.size());
    for (std::size_t i = 0; i < coverage.size(); ++i)
        grid[i] = coverage[i] >= 0.5 ? far : 0.0;
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y)
            f[y] = grid[static_cast<std::size_t>(y) * n + x];
        distance_1d(f, d, v, z);
        for (int y = 0; y < n; ++y)
            grid[static_cast<std::size_t>(y) * n + x] = d[y];
    }
    for (int y = 0; y < n; ++y) {
        std::copy_n(grid.begin() + static_cast<std::ptrdiff_t>(y) * n, n, f.begin());
        distance_1d(f, d, v, z);
        for (int x = 0; x < n; ++x)
            grid[static_cast<std::size_t>(y) * n + x] = std::sqrt(d[x]);
    }
    return grid;
}

double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Alpha level in 0..1 for each mask pixel.
using AlphaField = std::vector<double>;

// A shape drawn into mask coordinates (0..mask_size); its edge fades inwards over `feather` mask pixels,
// so the outline itself is fully transparent and the shape is opaque only `feather` pixels inside it.
bool feathered_shape(const std::function<void(cairo_t*)>& path, double feather, AlphaField& alpha) {
    // A margin of empty pixels gives shapes that touch the mask's border an outside to measure from.
    const int margin = 4;
    const int big = mask_size * mask_oversample + 2 * margin;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, big, big);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, margin, margin);
    cairo_scale(cr, mask_oversample, mask_oversample);
    path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    std::vector<double> coverage(static_cast<std::size_t>(big) * big);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < big; ++y)
        for (int x = 0; x < big; ++x)
            coverage[static_cast<std::size_t>(y) * big + x] = data[y * stride + x] / 255.0;
    cairo_surface_destroy(surface);

    const std::vector<double> distance = inside_distance(coverage, big);
    const double feather_big = feather * mask_oversample;
    alpha.assign(static_cast<std::size_t>(mask_size) * mask_size, 0.0);
    for (int y = 0; y < mask_size; ++y) {
        for (int x = 0; x < mask_size; ++x) {
            double sum = 0.0;
            for (int dy = 0; dy < mask_oversample; ++dy) {
                for (int dx = 0; dx < mask_oversample; ++dx) {
                    const std::size_t i = static_cast<std::size_t>(margin + y * mask_oversample + dy) * big +
                                          (margin + x * mask_oversample + dx);
                    // Half a pixel less: a pixel whose centre is on the outline is half covered.
                    sum += smoothstep((distance[i] - 0.5) / feather_big);
                }
            }
            alpha[static_cast<std::size_t>(y) * mask_size + x] = sum / (mask_oversample * mask_oversample);
        }
    }
    return true;
}

void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void polygon(cairo_t* cr, const std::vector<std::pair<double, double>>& points) {
    cairo_new_sub_path(cr);
    for (const auto& [x, y] : points)
        cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

struct MaskDesign {
    std::string name;
    std::string file; // file name inside masks/
    std::function<bool(AlphaField&)> draw;
};

// Mask side and centre in mask pixels, for the shapes below.
constexpr double s = mask_size;
constexpr double c = s / 2;

std::vector<MaskDesign> mask_designs() {
    return {
        // The whole picture with its border softly faded out: pleasing for any image, so the default.
        {"Feathered Vignette", "feathered_vignette.png",
         [](AlphaField& a) {
             return feathered_shape([](cairo_t* cr) { rounded_rectangle(cr, 0, 0, s, s, 0.3 * s); }, 0.22 * s,
                                    a);
         }},
        {"Soft Circle", "soft_circle.png",
         [](AlphaField& a) {
             return feathered_shape([](cairo_t* cr) { cairo_arc(cr, c, c, c - 4, 0, 2 * pi); }, 0.2 * s, a);
         }},
        {"Rounded Rectangle", "rounded_rectangle.png",
         [](AlphaField& a) {
             return feathered_shape(
                 [](cairo_t* cr) { rounded_rectangle(cr, 0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s, 0.14 * s); },
                 0.05 * s, a);
         }},
        {"Heart", "heart.png",
         [](AlphaField& a) {
             return feathered_shape(
                 [](cairo_t* cr) {
                     // The classic parametric heart: x = 16 sin^3 t, y = 13 cos t - 5 cos 2t - 2 cos 3t - cos
                     // 4t.
                     const int steps = 720;
                     const double scale = (s - 20) / 34.0;
                     const double top = 12.0; // the lobes' top in curve units (y grows upwards there)
                     const double height = 29.0;
                     const double offset_y = (s - height * scale) / 2;
                     cairo_new_sub_path(cr);
                     for (int i = 0; i < steps; ++i) {
                         const double t = 2 * pi * i / steps;
                         const double x = 16 * std::pow(std::sin(t), 3);
                         const double y =
                             13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
                         cairo_line_to(cr, c + x * scale, offset_y + (top - y) * scale);
                     }
                     cairo_close_path(cr);
                 },
                 0.07 * s, a);
         }},
        {"Star", "star.png",
         [](AlphaField& a) {
             return feathered_shape(
                 [](cairo_t* cr) {
                     const double outer = 0.5 * s - 6;
                     const double inner = 0.5 * outer;
                     // Centred on its height: the top point reaches further than the two lower ones.
                     const double cy = c + outer * (1 - std::cos(pi / 5)) / 2;
                     std::vector<std::pair<double, double>> points;
                     for (int i = 0; i < 10; ++i) {
                         const double r = i % 2 == 0 ? outer : inner;
                         const double angle = -pi / 2 + i * pi / 5;
                         points.emplace_back(c + r * std::cos(angle), cy + r * std::sin(angle));
                     }
                     polygon(cr, points);
                 },
                 0.06 * s, a);
         }},
        {"Diamond", "diamond.png",
         [](AlphaField& a) {
             return feathered_shape(
                 [](cairo_t* cr) {
                     polygon(cr, {{c, 4}, {s - 4, c}, {c, s - 4}, {4, c}});
                 },
                 0.1 * s, a);
         }},
        {"Cloud", "cloud.png",
         [](AlphaField& a) {
             return feathered_shape(
                 [](cairo_t* cr) {
                     // Puffs over a flat base whose corners meet the lowest points of the end puffs, so
                     // the bottom edge runs straight without dents.
                     const double circles[][3] = {
                         {0.50, 0.42, 0.25}, {0.29, 0.54, 0.19}, {0.72, 0.52, 0.21},
                         {0.17, 0.68, 0.15}, {0.83, 0.68, 0.15},
                     };
                     for (const auto& circle : circles) {
                         cairo_new_sub_path(cr);
                         cairo_arc(cr, circle[0] * s, circle[1] * s, circle[2] * s, 0, 2 * pi);
                     }
                     cairo_rectangle(cr, 0.17 * s, 0.55 * s, 0.66 * s, 0.28 * s);
                 },
                 0.06 * s, a);
         }},
        // Half the picture, fading out across the diagonal: for images whose subject sits top left.
        {"Diagonal Wipe", "diagonal_wipe.png",
         [](AlphaField& a) {
             a.assign(static_cast<std::size_t>(mask_size) * mask_size, 0.0);
             for (int y = 0; y < mask_size; ++y) {
                 for (int x = 0; x < mask_size; ++x) {
                     const double t = (x + y + 1.0) / (2.0 * mask_size);
                     a[static_cast<std::size_t>(y) * mask_size + x] = 1.0 - smoothstep((t - 0.3) / 0.4);
                 }
             }
             return true;
         }},
    };
}

std::string xml_escape(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

bool write_text(const fs::path& path, const std::string& text) {
    const fs::path temp = fs::path(path).concat(".tmp");
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", temp.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code error;
    if (!written || !closed) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", temp.c_str());
        fs::remove(temp, error);
        return false;
    }
    fs::rename(temp, path, error);
    if (error) {
        std::fprintf(stderr, "make_assets: cannot rename %s: %s\n", temp.c_str(), error.message().c_str());
        fs::remove(temp, error);
        return false;
    }
    return true;
}

bool make_masks(const fs::path& data_dir, std::set<fs::path>& made) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <masks>\n";
    for (const MaskDesign& design : mask_designs()) {
        AlphaField alpha;
        if (!design.draw(alpha)) {
            std::fprintf(stderr, "make_assets: cannot draw mask %s\n", design.name.c_str());
            return false;
        }
        Picture picture{mask_size, mask_size, {}};
        picture.rgba.resize(alpha.size() * 4);
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            picture.rgba[i * 4 + 0] = 255;
            picture.rgba[i * 4 + 1] = 255;
            picture.rgba[i * 4 + 2] = 255;
            picture.rgba[i * 4 + 3] = to_byte(alpha[i]);
        }
        const fs::path path = data_dir / "masks" / design.file;
        if (!write_png(path, picture, true))
            return false;
        made.insert(path);
        xml += "    <mask name=\"" + xml_escape(design.name) + "\" file=\"data/masks/" +
               xml_escape(design.file) + "\"/>\n";
    }
    xml += "  </masks>\n</config>\n";
    const fs::path path = data_dir / "masks.xml";
    if (!write_text(path, xml))
        return false;
    made.insert(path);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Clock face strip

constexpr int cell_width = 80;
constexpr int cell_height = 100;
constexpr double panel_grey = 0xF0 / 255.0;
constexpr double glyph_grey = 0x26 / 255.0;

void set_grey_font_options(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Draws `text` centred horizontally on its ink in cell `index`, with its baseline at `baseline`.
void draw_cell_text(cairo_t* cr, int index, const char* text, double baseline) {
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text, &ink);
    const double x = index * cell_width + (cell_width - ink.width) / 2 - ink.x_bearing;
    cairo_move_to(cr, x, baseline);
    cairo_text_path(cr, text);
    cairo_fill(cr);
}

bool make_numbers(const fs::path& data_dir, Fonts& fonts, std::set<fs::path>& made) {
    cairo_font_face_t* bold = fonts.dejavu_sans("Bold");
    if (bold == nullptr)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 12 * cell_width, cell_height);
    cairo_t* cr = cairo_create(surface);
    set_grey_font_options(cr);
    cairo_set_source_rgb(cr, panel_grey, panel_grey, panel_grey);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, glyph_grey, glyph_grey, glyph_grey);
    cairo_set_font_face(cr, bold);

    // Digits slightly condensed, as on a clock face, so neighbouring cells keep a clear gap.
    cairo_matrix_t digits;
    cairo_matrix_init_scale(&digits, 86, 100);
    cairo_set_font_matrix(cr, &digits);
    cairo_text_extents_t zero;
    cairo_text_extents(cr, "0", &zero);
    const double digit_baseline = (cell_height - zero.height) / 2 - zero.y_bearing;
    const char* labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (int i = 0; i < 10; ++i)
        draw_cell_text(cr, i, labels[i], digit_baseline);

    // The markers sit on the digits' baseline, as a small label beside the minutes.
    cairo_matrix_t markers;
    cairo_matrix_init_scale(&markers, 30, 32);
    cairo_set_font_matrix(cr, &markers);
    draw_cell_text(cr, 10, "AM", digit_baseline);
    draw_cell_text(cr, 11, "PM", digit_baseline);

    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    Picture picture;
    const bool read = drawn && picture_from_surface(surface, picture);
    cairo_surface_destroy(surface);
    if (!read) {
        std::fprintf(stderr, "make_assets: cannot draw numbers.png\n");
        return false;
    }
    // The program copies these colour bytes with red and blue swapped, so only greys survive unchanged.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != picture.rgba[i + 1] || picture.rgba[i] != picture.rgba[i + 2]) {
            std::fprintf(stderr, "make_assets: numbers.png has a pixel that is not grey\n");
            return false;
        }
    }
    const fs::path path = data_dir / "numbers.png";
    if (!write_png(path, picture, false))
        return false;
    made.insert(path);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Icons
//
// From 32 px up, each icon is drawn on a 256-unit canvas scaled to its size, with line widths chosen in
// device pixels per size (so smaller icons get proportionally bolder lines and leave out details that
// would only blur). At 16 px a scaled drawing turns to mush, so each icon has its own simpler drawing laid
// out on the pixel grid.

struct Rgb {
    double r, g, b;
};

constexpr Rgb ink{0x33 / 255.0, 0x38 / 255.0, 0x45 / 255.0};
constexpr Rgb face{1.0, 1.0, 1.0};
constexpr Rgb alarm_red{0xE8 / 255.0, 0x55 / 255.0, 0x3E / 255.0};
constexpr Rgb alarm_red_dark{0xC0 / 255.0, 0x3D / 255.0, 0x2B / 255.0};
constexpr Rgb clock_blue{0x3D / 255.0, 0x8B / 255.0, 0xD9 / 255.0};
constexpr Rgb sand{0xF2 / 255.0, 0xB1 / 255.0, 0x3B / 255.0};
constexpr Rgb wood{0xA8 / 255.0, 0x6B / 255.0, 0x3C / 255.0};
constexpr Rgb glass{0xDD / 255.0, 0xEE / 255.0, 0xFA / 255.0};
constexpr Rgb paper{0xFB / 255.0, 0xF7 / 255.0, 0xEC / 255.0};
constexpr Rgb paper_fold{0xE6 / 255.0, 0xDF / 255.0, 0xCC / 255.0};
constexpr Rgb text_line{0x9A / 255.0, 0xA3 / 255.0, 0xAE / 255.0};

struct Pen {
    cairo_t* cr;
    int size;
    // One device pixel in canvas units.
    double px() const { return 256.0 / size; }
    // The outline: 2 px at 32, 2.5 px at 48, 9 px at 256.
    double outline() const { return size <= 32 ? 2.0 * px() : size <= 48 ? 2.5 * px() : 9.0; }
    bool detailed() const { return size >= 48; }
    void colour(const Rgb& c) const { cairo_set_source_rgb(cr, c.r, c.g, c.b); }
    void fill_and_outline(const Rgb& fill) const {
        colour(fill);
        cairo_fill_preserve(cr);
        colour(ink);
        cairo_set_line_width(cr, outline());
        cairo_stroke(cr);
    }
    void line(double x0, double y0, double x1, double y1, double width, const Rgb& c) const {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_set_line_width(cr, width);
        colour(c);
        cairo_stroke(cr);
    }
    void circle(double x, double y, double r) const {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * pi);
    }
    void disc(double x, double y, double r, const Rgb& c) const {
        cairo_new_path(cr);
        circle(x, y, r);
        colour(c);
        cairo_fill(cr);
    }
    void box(double x, double y, double w, double h, const Rgb& c) const {
        cairo_rectangle(cr, x, y, w, h);
        colour(c);
        cairo_fill(cr);
    }
};

// A clock at (x, y) with radius r: a coloured rim around a white face with ticks, showing 10:10.
// Shared by three icons.
void draw_clock(const Pen& pen, double x, double y, double r, const Rgb& rim, double hand_scale) {
    pen.circle(x, y, r);
    pen.fill_and_outline(rim);
    // Below 256 px a second outline round the face would eat the thin rim, so the face sits on it bare.
    const bool large = pen.size >= 256;
    const double face_r = r * (large ? 0.8 : 0.74);
    pen.circle(x, y, face_r);
    if (large) {
        pen.fill_and_outline(face);
    } else {
        pen.colour(face);
        cairo_fill(pen.cr);
    }
    const double face_px = face_r / pen.px();
    if (face_px >= 9) {
        const int ticks = pen.detailed() && face_px >= 14 ? 12 : 4;
        for (int i = 0; i < ticks; ++i) {
            const double angle = 2 * pi * i / ticks;
            const bool major = ticks == 4 || i % 3 == 0;
            const double outer = face_r * 0.86;
            const double inner = face_r * (major ? 0.7 : 0.76);
            const double width = std::max((major ? 1.5 : 1.0) * pen.px(), face_r * (major ? 0.07 : 0.04));
            pen.line(x + outer * std::sin(angle), y - outer * std::cos(angle), x + inner * std::sin(angle),
                     y - inner * std::cos(angle), width, ink);
        }
    }
    // Hands at 10:10, the hour hand just short of 10 as on a real clock.
    const double hand_width = std::max(pen.outline() * 1.1, face_r * 0.11) * hand_scale;
    const double hour = -pi / 3 - pi / 36;
    const double minute = pi / 3;
    pen.line(x, y, x + face_r * 0.48 * std::sin(hour), y - face_r * 0.48 * std::cos(hour), hand_width, ink);
    pen.line(x, y, x + face_r * 0.64 * std::sin(minute), y - face_r * 0.64 * std::cos(minute), hand_width,
             ink);
    if (pen.detailed())
        pen.disc(x, y, hand_width * 0.9, alarm_red);
}

void draw_alarm_clock(const Pen& pen) {
    cairo_t* cr = pen.cr;
    const double cx = 128;
    const double cy = 140;
    const double r = 92;
    // Legs first, so the body covers their upper ends.
    const double leg_width = std::max(pen.outline() * 1.6, 18.0);
    pen.line(cx - r * 0.55, cy + r * 0.6, cx - r * 0.85, cy + r * 1.08, leg_width, ink);
    pen.line(cx + r * 0.55, cy + r * 0.6, cx + r * 0.85, cy + r * 1.08, leg_width, ink);
    // Bells: domes leaning outwards from the top of the body.
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        cairo_translate(cr, cx + side * r * 0.7, cy - r * 0.78);
        cairo_rotate(cr, side * pi / 4.2);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 42, pi, 2 * pi);
        cairo_close_path(cr);
        cairo_restore(cr);
        pen.fill_and_outline(alarm_red_dark);
    }
    // The striker between the bells.
    pen.line(cx, cy - r - 2, cx, cy - r - 22, pen.outline() * 1.2, ink);
    pen.circle(cx, cy - r - 24, 9);
    pen.fill_and_outline(alarm_red_dark);
    draw_clock(pen, cx, cy, r, alarm_red, 1.0);
}

void draw_clock_alarm(const Pen& pen) {
    draw_clock(pen, 128, 128, 114, clock_blue, 1.0);
}

void draw_hourglass(const Pen& pen) {
    cairo_t* cr = pen.cr;
    const double top = 16;
    const double bottom = 256 - top;
    const double cap_h = 30;
    const double cap_w = 184;
    const double glass_w = 136;
    const double neck = 10;
    const double gx0 = 128 - glass_w / 2;
    const double gx1 = 128 + glass_w / 2;
    const double gy0 = top + cap_h;
    const double gy1 = bottom - cap_h;
    const double mid = 128;

    // The glass: two bulbs meeting at a narrow neck.
    auto glass_path = [&] {
        cairo_new_path(cr);
        cairo_move_to(cr, gx0, gy0);
        cairo_line_to(cr, gx1, gy0);
        cairo_curve_to(cr, gx1, mid - 40, 128 + neck, mid - 18, 128 + neck, mid);
        cairo_curve_to(cr, 128 + neck, mid + 18, gx1, mid + 40, gx1, gy1);
        cairo_line_to(cr, gx0, gy1);
        cairo_curve_to(cr, gx0, mid + 40, 128 - neck, mid + 18, 128 - neck, mid);
        cairo_curve_to(cr, 128 - neck, mid - 18, gx0, mid - 40, gx0, gy0);
        cairo_close_path(cr);
    };
    glass_path();
    pen.colour(glass);
    cairo_fill(cr);

    // Sand: a little left in the top bulb, a heap in the bottom one and the falling stream between.
    cairo_save(cr);
    glass_path();
    cairo_clip(cr);
    pen.colour(sand);
    cairo_move_to(cr, gx0, mid - 34);
    cairo_curve_to(cr, 100, mid - 40, 156, mid - 40, gx1, mid - 34);
    cairo_line_to(cr, 128, mid + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, gx0, gy1);
    cairo_curve_to(cr, gx0 + 20, gy1 - 40, 108, mid + 34, 128, mid + 32);
    cairo_curve_to(cr, 148, mid + 34, gx1 - 20, gy1 - 40, gx1, gy1);
    cairo_close_path(cr);
    cairo_fill(cr);
    const double stream = std::max(4.0, pen.px() * 0.6);
    pen.box(128 - stream, mid, 2 * stream, 40, sand);
    cairo_restore(cr);

    glass_path();
    pen.colour(ink);
    cairo_set_line_width(cr, pen.outline());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);

    // Side posts, then the wooden caps over their ends.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const double post = std::max(pen.outline() * 1.3, 12.0);
    for (double x : {128 - cap_w / 2 + 14, 128 + cap_w / 2 - 14}) {
        cairo_rectangle(cr, x - post / 2, gy0, post, gy1 - gy0);
        pen.fill_and_outline(wood);
    }
    rounded_rectangle(cr, 128 - cap_w / 2, top, cap_w, cap_h, cap_h * 0.35);
    pen.fill_and_outline(wood);
    rounded_rectangle(cr, 128 - cap_w / 2, bottom - cap_h, cap_w, cap_h, cap_h * 0.35);
    pen.fill_and_outline(wood);
}

void draw_history(const Pen& pen) {
    cairo_t* cr = pen.cr;
    // The sheet with a folded corner.
    const double x0 = 30;
    const double y0 = 12;
    const double x1 = 196;
    const double y1 = 226;
    const double fold = 46;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1 - fold, y0);
    cairo_line_to(cr, x1, y0 + fold);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x0, y1);
    cairo_close_path(cr);
    pen.fill_and_outline(paper);
    cairo_new_path(cr);
    cairo_move_to(cr, x1 - fold, y0);
    cairo_line_to(cr, x1 - fold, y0 + fold);
    cairo_line_to(cr, x1, y0 + fold);
    cairo_close_path(cr);
    pen.fill_and_outline(paper_fold);

    // The clock badge over the lower right corner; the list's lines stop short of it.
    const double br = 64;
    const double bx = 256 - br - 6;
    const double by = 256 - br - 6;
    const double clearance = br + 18;

    // Entries: a bullet and a line of text each; fewer at 32 px so they stay apart.
    const int entries = pen.size <= 32 ? 3 : 4;
    const double first = 80;
    const double gap = pen.size <= 32 ? 44 : 34;
    const double width = std::max(2.0 * pen.px(), 11.0);
    for (int i = 0; i < entries; ++i) {
        const double y = first + i * gap;
        double end = i % 2 == 0 ? x1 - 28 : x1 - 48; // ragged, like text
        if (std::abs(y - by) < clearance)
            end = std::min(end, bx - std::sqrt(clearance * clearance - (y - by) * (y - by)));
        pen.disc(x0 + 28, y, width * 0.75, clock_blue);
        if (end > x0 + 60)
            pen.line(x0 + 52, y, end, y, width, text_line);
    }
    draw_clock(pen, bx, by, br, clock_blue, 0.8);
}

// 16 px drawings, in device pixels. Shapes are placed so their edges and hands fall on pixel boundaries.

void fill_ring_stack(const Pen& pen, double x, double y,
                     std::initializer_list<std::pair<double, Rgb>> rings) {
    for (const auto& [r, c] : rings)
        pen.disc(x, y, r, c);
}

// Clock hands at 12 and 3, 2 px wide and on whole pixels, which reads better than a blurred 10:10.
void tiny_hands(const Pen& pen, double x, double y, double minute, double hour) {
    pen.box(x - 1, y - minute, 2, minute + 1, ink);
    pen.box(x - 1, y - 1, hour + 1, 2, ink);
}

void draw_alarm_clock_16(const Pen& pen) {
    cairo_t* cr = pen.cr;
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        cairo_translate(cr, 8 + side * 5, 4);
        cairo_rotate(cr, side * pi / 4);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 3, pi, 2 * pi);
        cairo_close_path(cr);
        cairo_restore(cr);
        pen.colour(alarm_red_dark);
        cairo_fill(cr);
    }
    fill_ring_stack(pen, 8, 9, {{7, ink}, {6, alarm_red}, {4, face}});
    tiny_hands(pen, 8, 9, 3, 2);
}

void draw_clock_alarm_16(const Pen& pen) {
    fill_ring_stack(pen, 8, 8, {{8, ink}, {7, clock_blue}, {5, face}});
    tiny_hands(pen, 8, 8, 4, 3);
}

void draw_hourglass_16(const Pen& pen) {
    cairo_t* cr = pen.cr;
    auto glass_path = [&] {
        cairo_new_path(cr);
        const double points[][2] = {{3.5, 2},   {12.5, 2}, {12.5, 4}, {9, 7.5}, {9, 8.5}, {12.5, 12},
                                    {12.5, 14}, {3.5, 14}, {3.5, 12}, {7, 8.5}, {7, 7.5}, {3.5, 4}};
        for (const auto& point : points)
            cairo_line_to(cr, point[0], point[1]);
        cairo_close_path(cr);
    };
    glass_path();
    pen.colour(glass);
    cairo_fill(cr);
    cairo_save(cr);
    glass_path();
    cairo_clip(cr);
    pen.box(5, 5, 6, 1, sand);
    pen.box(6, 6, 4, 1, sand);
    pen.box(7, 7, 2, 4, sand);
    cairo_new_path(cr);
    cairo_move_to(cr, 3, 14);
    cairo_line_to(cr, 8, 10);
    cairo_line_to(cr, 13, 14);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
    glass_path();
    pen.colour(ink);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Caps: wood with an ink border, three pixels tall.
    for (double y : {0.0, 13.0}) {
        pen.box(1, y, 14, 3, ink);
        pen.box(2, y + 1, 12, 1, wood);
    }
}

void draw_history_16(const Pen& pen) {
    // The sheet: a one-pixel ink border around paper.
    pen.box(1, 0, 11, 15, ink);
    pen.box(2, 1, 9, 13, paper);
    for (int i = 0; i < 3; ++i) {
        const double y = 3 + 3 * i;
        pen.box(3, y, 1, 1, clock_blue);
        pen.box(5, y, i == 2 ? 2 : 5, 1, text_line);
    }
    fill_ring_stack(pen, 11.5, 11.5, {{4.5, ink}, {3.5, clock_blue}, {2.5, face}});
    pen.box(11, 9, 1, 3, ink);
    pen.box(11, 11, 2, 1, ink);
}

struct IconDesign {
    int id;
    void (*draw)(const Pen&);    // on the 256-unit canvas
    void (*draw_16)(const Pen&); // in device pixels
};

bool make_icons(const fs::path& data_dir, std::set<fs::path>& made) {
    const IconDesign designs[] = {{102, draw_alarm_clock, draw_alarm_clock_16},
                                  {119, draw_clock_alarm, draw_clock_alarm_16},
                                  {120, draw_hourglass, draw_hourglass_16},
                                  {122, draw_history, draw_history_16}};
    for (const IconDesign& design : designs) {
        for (int size : {16, 32, 48, 256}) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
            cairo_t* cr = cairo_create(surface);
            if (size == 16) {
                design.draw_16(Pen{cr, size});
            } else {
                cairo_scale(cr, size / 256.0, size / 256.0);
                design.draw(Pen{cr, size});
            }
            const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(cr);
            Picture picture;
            const bool read = drawn && picture_from_surface(surface, picture);
            cairo_surface_destroy(surface);
            if (!read) {
                std::fprintf(stderr, "make_assets: cannot draw icon %d at %d px\n", design.id, size);
                return false;
            }
            const fs::path path =
                data_dir / "icons" / (std::to_string(design.id) + "-" + std::to_string(size) + ".png");
            if (!write_png(path, picture, true))
                return false;
            made.insert(path);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The built-in alarm picture and sound, used by new alarms and by any run whose own files fail.

constexpr int alarm_picture_size = 512;

// An alarm clock whose dial reads at a glance: bells, legs, minute ticks, the twelve numerals and
// hands at 10:10, on a transparent ground so the alarm window shows only the clock.
bool make_alarm_picture(const fs::path& data_dir, Fonts& fonts, std::set<fs::path>& made) {
    cairo_font_face_t* bold = fonts.dejavu_sans("Bold");
    if (bold == nullptr)
        return false;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, alarm_picture_size, alarm_picture_size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, alarm_picture_size / 256.0, alarm_picture_size / 256.0);
    const Pen pen{cr, alarm_picture_size};
    const double cx = 128;
    const double cy = 140;
    const double r = 92;
    // Legs and bells as on the program icon, the body drawn over them.
    const double leg_width = 12;
    pen.line(cx - r * 0.55, cy + r * 0.6, cx - r * 0.85, cy + r * 1.08, leg_width, ink);
    pen.line(cx + r * 0.55, cy + r * 0.6, cx + r * 0.85, cy + r * 1.08, leg_width, ink);
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        cairo_translate(cr, cx + side * r * 0.7, cy - r * 0.78);
        cairo_rotate(cr, side * pi / 4.2);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 42, pi, 2 * pi);
        cairo_close_path(cr);
        cairo_restore(cr);
        pen.fill_and_outline(alarm_red_dark);
    }
    pen.line(cx, cy - r - 2, cx, cy - r - 22, 6, ink);
    pen.circle(cx, cy - r - 24, 9);
    pen.fill_and_outline(alarm_red_dark);
    // Rim and dial.
    cairo_set_line_width(cr, 5);
    pen.circle(cx, cy, r);
    pen.colour(alarm_red);
    cairo_fill_preserve(cr);
    pen.colour(ink);
    cairo_stroke(cr);
    const double face_r = r * 0.84;
    pen.circle(cx, cy, face_r);
    pen.colour(face);
    cairo_fill_preserve(cr);
    pen.colour(ink);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    for (int i = 0; i < 60; ++i) {
        const double angle = 2 * pi * i / 60;
        const bool hour = i % 5 == 0;
        const double outer = face_r * 0.94;
        const double inner = face_r * (hour ? 0.82 : 0.88);
        pen.line(cx + outer * std::sin(angle), cy - outer * std::cos(angle), cx + inner * std::sin(angle),
                 cy - inner * std::cos(angle), hour ? 3.0 : 1.2, ink);
    }
    set_grey_font_options(cr);
    cairo_set_font_face(cr, bold);
    cairo_set_font_size(cr, 15);
    pen.colour(ink);
    for (int hour = 1; hour <= 12; ++hour) {
        const std::string label = std::to_string(hour);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, label.c_str(), &extents);
        const double angle = 2 * pi * hour / 12;
        const double at = face_r * 0.66;
        const double x = cx + at * std::sin(angle) - extents.width / 2 - extents.x_bearing;
        const double y = cy - at * std::cos(angle) - extents.height / 2 - extents.y_bearing;
        cairo_move_to(cr, x, y);
        cairo_text_path(cr, label.c_str());
        cairo_fill(cr);
    }
    const double hour_angle = -pi / 3 - pi / 36;
    const double minute_angle = pi / 3;
    pen.line(cx, cy, cx + face_r * 0.4 * std::sin(hour_angle), cy - face_r * 0.4 * std::cos(hour_angle), 8,
             ink);
    pen.line(cx, cy, cx + face_r * 0.55 * std::sin(minute_angle), cy - face_r * 0.55 * std::cos(minute_angle),
             5.5, ink);
    pen.disc(cx, cy, 6, alarm_red);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    Picture picture;
    const bool read = drawn && picture_from_surface(surface, picture);
    cairo_surface_destroy(surface);
    if (!read) {
        std::fprintf(stderr, "make_assets: cannot draw alarm_picture.png\n");
        return false;
    }
    const fs::path path = data_dir / "alarm_picture.png";
    if (!write_png(path, picture, true))
        return false;
    made.insert(path);
    return true;
}

constexpr int sound_rate = 22050;
constexpr double sound_seconds = 3.0;

void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Three seconds of a digital alarm clock: four bursts of four beeps climbing an A major arpeggio,
// each beep sweeping a little upwards. The timbre is a softened square wave (odd harmonics), which
// carries through a room. Every beep starts and ends in silence with a short raised-cosine edge, so
// nothing clicks inside the sound, and the file begins and ends on silent samples, so a player that
// loops it joins the end to the start without a step.
bool make_alarm_sound(const fs::path& data_dir, std::set<fs::path>& made) {
    const int frames = static_cast<int>(sound_rate * sound_seconds);
    std::vector<double> wave(static_cast<std::size_t>(frames), 0.0);
    const double notes[] = {880.0, 1108.73, 1318.51, 1760.0};
    const double burst = 0.75; // seconds per burst of four beeps and its pause
    const double beep = 0.1;
    const double beep_step = 0.125;
    const double edge = 0.006;
    for (int b = 0; b < 4; ++b) {
        for (int n = 0; n < 4; ++n) {
            const double begin = b * burst + 0.02 + n * beep_step;
            const int first = static_cast<int>(begin * sound_rate);
            const int count = static_cast<int>(beep * sound_rate);
            double phase = 0.0;
            for (int i = 0; i < count && first + i < frames; ++i) {
                const double t = static_cast<double>(i) / sound_rate;
                const double frequency = notes[n] * (1.0 + 0.03 * t / beep);
                phase += 2 * pi * frequency / sound_rate;
                double sample = 0.0;
                for (int h = 1; h <= 7; h += 2)
                    sample += std::sin(h * phase) / (h * h * 0.5 + 0.5);
                double gain = 1.0;
                if (t < edge)
                    gain = 0.5 - 0.5 * std::cos(pi * t / edge);
                else if (t > beep - edge)
                    gain = 0.5 - 0.5 * std::cos(pi * (beep - t) / edge);
                wave[static_cast<std::size_t>(first + i)] += gain * sample;
            }
        }
    }
    double peak = 0.0;
    for (double v : wave)
        peak = std::max(peak, std::abs(v));
    if (peak <= 0.0)
        return false;
    const double scale = 0.7 * 32767.0 / peak; // about -3 dB below full scale
    std::string bytes;
    const std::uint32_t data_size = static_cast<std::uint32_t>(frames) * 2;
    bytes += "RIFF";
    put_le(bytes, 36 + data_size, 4);
    bytes += "WAVEfmt ";
    put_le(bytes, 16, 4);
    put_le(bytes, 1, 2); // PCM
    put_le(bytes, 1, 2); // mono
    put_le(bytes, sound_rate, 4);
    put_le(bytes, sound_rate * 2, 4);
    put_le(bytes, 2, 2);
    put_le(bytes, 16, 2);
    bytes += "data";
    put_le(bytes, data_size, 4);
    for (double v : wave) {
        const long sample = std::lround(v * scale);
        put_le(bytes, static_cast<std::uint32_t>(static_cast<std::int16_t>(sample)), 2);
    }
    const fs::path path = data_dir / "alarm_sound.wav";
    if (!write_text(path, bytes))
        return false;
    made.insert(path);
    return true;
}

// Removes pictures this tool once made but no longer does (a renamed mask, a dropped size).
bool remove_stale(const fs::path& folder, const std::set<fs::path>& made) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".png" && !made.contains(entry.path()) &&
            !fs::remove(entry.path(), error)) {
            std::fprintf(stderr, "make_assets: cannot remove %s\n", entry.path().c_str());
            return false;
        }
    }
    if (error) {
        std::fprintf(stderr, "make_assets: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets <output folder>\n");
        return 2;
    }
    const fs::path data_dir = argv[1];
    std::error_code error;
    for (const char* sub : {"masks", "icons"}) {
        fs::create_directories(data_dir / sub, error);
        if (error) {
            std::fprintf(stderr, "make_assets: cannot create %s: %s\n", (data_dir / sub).c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    std::set<fs::path> made;
    bool ok = false;
    {
        Fonts fonts;
        ok = make_masks(data_dir, made) && make_numbers(data_dir, fonts, made) &&
             make_icons(data_dir, made) && make_alarm_picture(data_dir, fonts, made) &&
             make_alarm_sound(data_dir, made);
    }
    ok = ok && remove_stale(data_dir / "masks", made) && remove_stale(data_dir / "icons", made);
    if (!ok)
        return 1;
    std::printf("make_assets: wrote %zu files to %s\n", made.size(), data_dir.c_str());
    return 0;
}
