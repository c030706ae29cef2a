#pragma once
// Decodes a JPEG file with libjpeg into an RGB image.

#include <QImage>

#include <string>

namespace reminder {

// The picture in the JPEG file PATH (Windows-1252 name), or a null image when the file is
// missing or not a readable JPEG.
QImage LoadJpegFile(const std::string& path);

}  // namespace reminder
