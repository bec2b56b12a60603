#include "snapshot/jpeg.hpp"

#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace vakle::snapshot {

namespace {

struct ErrorExit {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1); }

void say_nothing(j_common_ptr) {}

// Called as the decoder reads a progressive file's scans: past the bound it ends the decode.
void watch_scans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > static_cast<int>(MAX_JPEG_SCANS)) leave(info);
}

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorExit error;
    jpeg_progress_mgr progress{};
    bool created = false;
    Decoder() {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = leave;
        error.manager.output_message = say_nothing;
        progress.progress_monitor = watch_scans;
    }
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// The part the decoder's error exit jumps out of. Everything it changes lives in the caller, so
// nothing of this frame is read after a jump.
bool run(Decoder& d, std::span<const std::uint8_t> bytes, std::vector<std::byte>& rgba, std::uint32_t& width,
         std::uint32_t& height) {
    if (setjmp(d.error.jump) != 0) return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.info.progress = &d.progress;
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    // The size is known before anything is decoded: a picture beyond what the store shows is refused.
    if (d.info.image_width == 0 || d.info.image_height == 0 || d.info.image_width > MAX_JPEG_SIDE ||
        d.info.image_height > MAX_JPEG_SIDE)
        return false;
    d.info.out_color_space = JCS_EXT_RGBA;
    if (!jpeg_start_decompress(&d.info)) return false;
    width = d.info.output_width;
    height = d.info.output_height;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    rgba.resize(stride * height);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(rgba.data() + stride * d.info.output_scanline);
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.info);
    // Corrupt data is only a warning to the decoder (it fills in grey): not a picture here.
    return d.error.manager.num_warnings == 0;
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<engine::render::Image> decode_jpeg(std::span<const std::uint8_t> bytes) {
    if (!looks_like_jpeg(bytes) || bytes.size() > static_cast<std::size_t>(LONG_MAX)) return std::nullopt;
    Decoder decoder;
    std::vector<std::byte> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!run(decoder, bytes, rgba, width, height)) return std::nullopt;
    return engine::render::Image::rgba8(width, height, std::move(rgba), true);
}

}  // namespace vakle::snapshot
