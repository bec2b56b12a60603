/*
 * Decodes PNG data from memory or a file into tightly packed 8-bit RGBA, and encodes such pixels
 * to a file. The three functions follow libpng's order: create the structs, set the jump point,
 * name the source or target, handle the header, then rows, then the end, and destroy the structs.
 * libpng reports errors by jumping, so each function has a setjmp branch that frees the structs
 * and returns an error, and objects with destructors are declared ahead of it. Decoding from
 * memory adds its own read and error callbacks, which share one MemoryInput.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "engine/render/image.hpp"
#include "engine/render/screenshot.hpp"

namespace engine::render {

namespace {
// Lets a unique_ptr own the FILE, so that each return, including those taken after a jump, closes
// it.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// PNG bytes in memory as libpng's input, and the message of the error that stopped decoding.
struct MemoryInput {
    // The offset stays at or below bytes.size(); read_memory relies on that for its subtraction.
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    char message[200] = {};
};

void read_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    // Compares with what is left, so nothing can overflow: with 100 bytes and offset 90, a request
    // for 12 exceeds 10 and fails. png_error does not return, so the copy is not reached.
    if (length > in->bytes.size() - in->offset) png_error(png, "the data ends early");
    std::memcpy(out, in->bytes.data() + in->offset, length);
    in->offset += length;
}

// libpng requires that an error handler not return. The text is copied before the jump, since it
// may live in a stack frame the jump discards, and is cut to 199 characters.
[[noreturn]] void keep_error(png_structp png, png_const_charp message) {
    auto* in = static_cast<MemoryInput*>(png_get_error_ptr(png));
    std::snprintf(in->message, sizeof in->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to stderr. Decoding goes on after a warning.
void ignore_warning(png_structp, png_const_charp) {}

// Larger pictures are refused before their pixels are allocated.
constexpr png_uint_32 MAX_PNG_SIDE = 16384;
}  // namespace

RenderResult<Image> Image::from_png(std::span<const std::uint8_t> bytes, bool srgb) {
    constexpr std::size_t signature = 8;
    // The length test comes first, so the signature compare cannot read past a short span.
    if (bytes.size() < signature || png_sig_cmp(bytes.data(), 0, signature) != 0)
        return render_err(RenderErrorKind::InvalidInput, "not a PNG: the bytes do not start with the PNG signature");
    // Starts at offset 0 although the signature was just checked, because libpng reads those 8
    // bytes again itself.
    MemoryInput input{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, keep_error, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return render_err(RenderErrorKind::OutOfMemory, "png reader");
    }
    // Everything with a destructor exists before the jump point, so an error skips none.
    Image image;
    std::vector<png_bytep> rows;
    // setjmp gives 0 when first passed and 1 when keep_error jumps back here, by which time
    // input.message is filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return render_err(RenderErrorKind::InvalidInput, std::string("damaged PNG: ") + input.message);
    }
    png_set_read_fn(png, &input, read_memory);
    // Set before the header is read, so that png_read_info rejects a larger side. The largest
    // picture let through needs 16384 x 16384 x 4 bytes, which is 1 GiB.
    png_set_user_limits(png, MAX_PNG_SIDE, MAX_PNG_SIDE);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // These calls bring every colour type to RGBA: palettes and low bit depths are expanded, 16
    // bits cut to 8, grey copied to three channels, and opaque alpha added where there is none. A
    // white 1-bit grey pixel becomes 255, 255, 255, 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the conversions above, so that png_get_rowbytes reports the converted row size
    // and not the stored one.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unexpected row layout");
    image.width = width;
    image.height = height;
    // The flag only picks the format label; the pixel values are the same either way.
    image.format = srgb ? ImageFormat::Rgba8Srgb : ImageFormat::Rgba8Unorm;
    image.levels.assign(1, std::vector<std::byte>(std::size_t(width) * height * 4));
    rows.resize(height);
    // libpng decodes straight into level 0 through these pointers, so the level must not be
    // resized before the read. With width 10, row 3 starts at byte 120.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image.levels[0].data() + std::size_t(y) * width * 4);
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so data cut off after the last pixel is also reported as damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Writes a temporary file and renames it over the target at the end, so a failed encode leaves an
// existing picture as it was.
RenderResult<void> write_png(const std::filesystem::path& path, const PixelImage& image) {
    // The cast widens the product before it is computed: in 32 bits, 32768 x 32768 x 4 would wrap
    // to 0.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return render_err(RenderErrorKind::InvalidInput, "picture size does not match its pixels");
    std::filesystem::path temp = path;
    // Appends to the name, as in shot.png.tmp, which keeps the file in the target's directory and
    // so lets a plain rename work.
    temp += ".tmp";
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temp.c_str(), "wb"));
        if (!file) return render_err(RenderErrorKind::Io, "cannot open " + temp.string() + " for writing");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info) {
            png_destroy_write_struct(&png, &info);
            return render_err(RenderErrorKind::OutOfMemory, "png writer");
        }
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::error_code ec;
            // The error code is dropped on purpose: the caller hears of the encoding failure, not
            // of a failed removal.
            std::filesystem::remove(temp, ec);
            return render_err(RenderErrorKind::Io, "png encoding failed for " + path.string());
        }
        png_init_io(png, file.get());
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        // Pictures are written while the game runs: the fastest deflate level with one fixed row
        // filter encodes a 1600 x 900 picture about five times faster than libpng's defaults, for
        // a larger file (bench_pictures).
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < image.height; ++y)
            png_write_row(png, const_cast<png_bytep>(image.rgba.data() + std::size_t(y) * image.width * 4));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Pushes out what stdio still buffers, so a full disk shows here; the result of fclose is
        // discarded by the deleter.
        if (std::fflush(file.get()) != 0) return render_err(RenderErrorKind::Io, "cannot write " + temp.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) return render_err(RenderErrorKind::Io, "cannot rename " + temp.string() + ": " + ec.message());
    return {};
}

// Yields the layout write_png takes, so a picture written there reads back with equal pixels.
// libpng's default handler prints its own message, and the returned error names just the path.
RenderResult<PixelImage> read_png(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return render_err(RenderErrorKind::Io, "cannot open " + path.string());
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return render_err(RenderErrorKind::OutOfMemory, "png reader");
    }
    PixelImage out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return render_err(RenderErrorKind::Io, "png decoding failed for " + path.string());
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Tested before any row is read, because rows are placed width * 4 bytes apart and a longer
    // one would run into the next.
    if (png_get_rowbytes(png, info) != std::size_t(out.width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return render_err(RenderErrorKind::Io, "unexpected png layout in " + path.string());
    }
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y) png_read_row(png, out.rgba.data() + std::size_t(y) * out.width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

}  // namespace engine::render
