#pragma once
// Writers of the file formats the program reads: JPEG, Windows bitmaps and
// the resource package.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/picture.h"

namespace dataset {

std::vector<uint8_t> EncodeJpeg(const Picture& pic, int quality = 90);

// An 8-bit bitmap with its colour table (up to 256 entries, 0xRRGGBB), one
// index per pixel, rows top down in `indices`.
std::vector<uint8_t> EncodeBitmap8(int width, int height, const std::vector<uint32_t>& palette,
                                   const std::vector<uint8_t>& indices);
std::vector<uint8_t> EncodeBitmap24(const Picture& pic);

// Reduces a picture to at most 256 colours (a fixed 6x7x6 cube plus the
// reserved entries given first) and returns the bitmap.
std::vector<uint8_t> EncodeBitmap8Quantised(const Picture& pic,
                                            const std::vector<uint32_t>& reserved = {});

// A resource package of (name, data) entries, data back to back in order.
std::vector<uint8_t> BuildResourcePack(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);

// Writes bytes to path (folders made as needed); false on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace dataset
