#pragma once
// Pictures by name: JPEG through libjpeg with the program's own data source
// (a file or a memory block), and uncompressed 32-bit TGA with alpha.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ResourcePack;

constexpr uint32_t kJpegMemoryMarker = 0x12345678;
// Pictures larger than this on either side are refused.
constexpr uint32_t kMaxPictureSide = 16384;
// A same-name JPEG file is read in one piece of at most this many bytes.
constexpr size_t kJpegFileReadLimit = 800000;

// A block of JPEG bytes the decoder reads from; it does not own the data.
struct JpegMemoryBlock {
  const uint8_t* data = nullptr;
  uint32_t position = 0;
  uint32_t size = 0;
  uint32_t marker = kJpegMemoryMarker;
};

// RGB bytes, rows top down, packed at width x 3 (the buffer holds
// (width x 3 rounded up to even) x height bytes). 0 on success, 1 on error.
// A picture with a side above maxSide (what the caller can use, at most
// kMaxPictureSide) is refused from its header, before anything is decoded.
int DecodeJpeg(FILE* source, std::vector<uint8_t>& out, int& width, int& height,
               uint32_t maxSide = kMaxPictureSide);
int DecodeJpeg(JpegMemoryBlock& source, std::vector<uint8_t>& out, int& width, int& height,
               uint32_t maxSide = kMaxPictureSide);

// The name with its extension replaced by ".jpg", found by the lookup chain
// (same-name file, the package, the program's own resources). 0 on success.
int LoadImageRgb(ResourcePack* pack, const char* name, std::vector<uint8_t>& out, int& width,
                 int& height, uint32_t maxSide = kMaxPictureSide);
// The chain without its first step, for a caller that has already decoded
// the same-name file itself.
int LoadPackagedImageRgb(ResourcePack* pack, const char* name, std::vector<uint8_t>& out,
                         int& width, int& height, uint32_t maxSide = kMaxPictureSide);

// B, G, R, A per pixel, rows bottom up, exactly as stored. 0 on success; a
// header that promises more pixels than the file holds is refused.
int LoadTga(const char* name, std::vector<uint8_t>& out, int& width, int& height);

// Replaces everything after the name's first '.' by ext; false when the name
// has no '.' or the '.' lies at 256 or beyond.
bool ReplaceExtension(const char* name, const char* ext, std::string& out);
