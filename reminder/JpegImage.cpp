/*
 * Reads a JPEG through libjpeg into a plain byte buffer and copies that into a QImage. Errors
 * inside libjpeg jump back into Decode, which reports them as false, and the caller turns that
 * into a null image.
 */
#include "reminder/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/core/CodePage.h"

namespace reminder {
namespace {

// base must stay the first member: libjpeg hands back a pointer to it, and OnError casts that to
// the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process; a damaged picture must only give no picture.
void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

void Silent(j_common_ptr) {}

// Decodes into Pixels; false on any error. Kept free of objects with destructors across the
// jump.
bool Decode(std::FILE* file, std::vector<unsigned char>& pixels, int& width, int& height) {
    jpeg_decompress_struct info;
    ErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    error.base.output_message = Silent;
    // The jump target has to be set before the first libjpeg call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Reading the header sets the default colour space, so the choice of RGB must come after it
    // and before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    const size_t stride = static_cast<size_t>(width) * 3;
    pixels.resize(stride * static_cast<size_t>(height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

QImage LoadJpegFile(const std::string& path) {
    std::FILE* file = std::fopen(platform::Win1252ToUtf8(path).c_str(), "rbe");
    if (file == nullptr) return {};
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    const bool ok = Decode(file, pixels, width, height);
    std::fclose(file);
    if (!ok || width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB888);
    // Rows are copied one by one because QImage pads each to a multiple of 4 bytes: at width 5 a
    // row has 15 bytes of pixels but takes 16.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * width * 3, width * 3, image.scanLine(y));
    return image;
}

}  // namespace reminder
