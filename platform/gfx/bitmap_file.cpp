/*
 * Turns .bmp bytes, in memory or on disk, into a Bitmap and reads single pixels back out of one.
 * ParseBitmapHeader fills in size, depth, masks and colours and reports where the rows start and
 * in which order; the rows are then copied so that they end up bottom-up. The file loaders read
 * just the head first, so a bad header stops them before any pixels are read, and then either pass
 * the whole file to DecodeBitmap or seek to the rows of one corner. Results are built in a local
 * Bitmap and moved out after the last check.
 */
#include "platform/gfx/bitmap_file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"

namespace plat {
namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;
// The side limit alone does not bound a file to this: 16384 x 16384 pixels at 32 bits take 1 GiB.
// The corner loader does not use this cap, since it reads no whole file.
constexpr size_t kMaxBitmapFileBytes = 256u * 1024 * 1024;

// Returns false in every case, so a caller can report and leave with one return statement. A null
// error drops the text.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Scales a masked channel value to 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so it has
  // to leave here.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  uint32_t v = (pixel & mask) >> shift;
  // Adding max / 2 rounds to the nearest value: a 5-bit 16 gives (16 * 255 + 15) / 31 = 132, and
  // max itself gives 255.
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// Shifted down, an unbroken run of ones shares no bit with its successor: 0x03E0 becomes 0x1F, and
// 0x1F & 0x20 is 0. A gap leaves a bit over: 5 & 6 is 4. Zero passes, as it stands for a channel
// the picture lacks.
bool ContiguousMask(uint32_t m) {
  if (!m) return true;
  uint32_t shifted = m >> std::countr_zero(m);
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

uint8_t Bitmap::PixelIndex(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bitsPerPixel) {
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it by 7 - 2 = 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

uint32_t Bitmap::PixelArgb(int x, int y) const {
  if (bitsPerPixel <= 8) {
    uint8_t i = PixelIndex(x, y);
    // The table may hold fewer colours than the depth can index, so an index past its end reads as
    // black.
    BitmapColour c = i < colourTable.size() ? colourTable[i] : BitmapColour{};
    return 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
  }
  const uint8_t* row = Row(y);
  uint32_t p = 0;
  if (bitsPerPixel == 24) {
    const uint8_t* at = row + x * 3;
    return 0xFF000000u | (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
  }
  if (bitsPerPixel == 16) {
    // Putting the value together byte by byte keeps the result independent of the host's byte
    // order and of the row's alignment.
    p = uint32_t(row[x * 2]) | (uint32_t(row[x * 2 + 1]) << 8);
  } else {
    const uint8_t* at = row + x * 4;
    p = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
  }
  uint32_t a = alphaMask ? Channel(p, alphaMask) : 0xFF;
  return (a << 24) | (uint32_t(Channel(p, redMask)) << 16) | (uint32_t(Channel(p, greenMask)) << 8) |
         Channel(p, blueMask);
}

namespace {

// Everything of a bitmap but its pixels, from the bytes up to its colour
// table: the size (refused above maxSide, before anything is allocated for
// the pixels), depth, masks and colours, where the pixels start and their order.
bool ParseBitmapHeader(const uint8_t* data, size_t size, int maxSide, Bitmap& bmp,
                       uint32_t& pixelOffset, bool& topDown, std::string* error) {
  ByteReader r(data, size);
  uint16_t magic = 0;
  uint32_t fileSize = 0, headerSize = 0;
  if (!r.ReadU16(magic) || magic != 0x4D42) return Fail(error, "not a bitmap file");
  if (!r.ReadU32(fileSize) || !r.Skip(4) || !r.ReadU32(pixelOffset) || !r.ReadU32(headerSize))
    return Fail(error, "truncated bitmap header");
  (void)fileSize;  // often wrong in the wild; the data's real size decides

  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  uint32_t compression = kCompressionNone, coloursUsed = 0;
  // The reads above take 2 + 4 + 4 + 4 = 14 bytes before headerSize, and headerSize counts its own
  // four bytes, so the header ends at infoStart + headerSize.
  const size_t infoStart = 14;
  // The sides are unsigned 16-bit here, so such a picture cannot be top-down. Compression and
  // coloursUsed keep their zeros.
  if (headerSize == 12) {
    uint16_t w16 = 0, h16 = 0;
    if (!r.ReadU16(w16) || !r.ReadU16(h16) || !r.ReadU16(planes) || !r.ReadU16(bits))
      return Fail(error, "truncated bitmap header");
    width = w16;
    height = h16;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
             headerSize == 124) {
    uint32_t imageSize = 0;
    if (!r.ReadI32(width) || !r.ReadI32(height) || !r.ReadU16(planes) || !r.ReadU16(bits) ||
        !r.ReadU32(compression) || !r.ReadU32(imageSize) || !r.Skip(8) || !r.ReadU32(coloursUsed) ||
        !r.Skip(4))
      return Fail(error, "truncated bitmap header");
    // The reads so far end exactly 40 bytes into the header, so the masks come next in both
    // layouts.
    if (compression == kCompressionBitFields || compression == kCompressionAlphaBitFields) {
      // The masks follow a 40-byte header, or are part of a longer one.
      if (!r.ReadU32(bmp.redMask) || !r.ReadU32(bmp.greenMask) || !r.ReadU32(bmp.blueMask))
        return Fail(error, "truncated bit-field masks");
      if ((headerSize >= 56 || compression == kCompressionAlphaBitFields) && !r.ReadU32(bmp.alphaMask))
        return Fail(error, "truncated bit-field masks");
    }
  } else {
    return Fail(error, "unknown bitmap header");
  }

  if (planes != 1) return Fail(error, "bitmap with more than one plane");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(error, "unsupported bits per pixel");
  if (compression != kCompressionNone && compression != kCompressionBitFields &&
      compression != kCompressionAlphaBitFields)
    return Fail(error, "compressed bitmaps are not supported");
  if ((compression != kCompressionNone) && bits != 16 && bits != 32)
    return Fail(error, "bit fields need 16 or 32 bits per pixel");
  topDown = height < 0;
  // Negated in 64 bits because the lowest int32_t has no positive counterpart in 32.
  const int64_t h64 = topDown ? -int64_t(height) : height;
  const int64_t limit = std::min(maxSide, kMaxBitmapSide);
  if (width <= 0 || h64 <= 0) return Fail(error, "bitmap size out of range");
  if (width > limit || h64 > limit)
    return Fail(error, "bitmap of " + std::to_string(width) + "x" + std::to_string(h64) +
                           " is larger than " + std::to_string(limit) + " pixels a side");
  bmp.width = width;
  bmp.height = static_cast<int>(h64);
  bmp.bitsPerPixel = bits;
  // Rounds the row's bits up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 + 31)
  // / 32 = 8 words, 32 bytes.
  bmp.stride = ((size_t(width) * bits + 31) / 32) * 4;

  // Without bit fields the layout is fixed. alphaMask stays 0, so PixelArgb reports these pixels
  // as opaque whatever their spare bits hold.
  if (compression == kCompressionNone && bits == 16) {
    bmp.redMask = 0x7C00;
    bmp.greenMask = 0x03E0;
    bmp.blueMask = 0x001F;
  } else if (compression == kCompressionNone && bits == 32) {
    bmp.redMask = 0x00FF0000;
    bmp.greenMask = 0x0000FF00;
    bmp.blueMask = 0x000000FF;
  }
  if (!ContiguousMask(bmp.redMask) || !ContiguousMask(bmp.greenMask) ||
      !ContiguousMask(bmp.blueMask) || !ContiguousMask(bmp.alphaMask))
    return Fail(error, "bit-field masks are not contiguous");

  if (bits <= 8) {
    // A count of 0 means the full table, 256 colours at 8 bits. A larger count is refused before
    // it can size the resize below.
    uint32_t entries = coloursUsed ? coloursUsed : (1u << bits);
    if (entries > (1u << bits)) return Fail(error, "colour table too large");
    size_t entrySize = headerSize == 12 ? 3 : 4;
    // Parsing stopped 40 bytes into a longer header, so the rest of it has to be jumped over to
    // reach the colours.
    if (!r.Seek(infoStart + headerSize)) return Fail(error, "truncated colour table");
    bmp.colourTable.resize(entries);
    for (BitmapColour& c : bmp.colourTable) {
      uint8_t q[4] = {};
      if (!r.ReadBytes(q, entrySize)) return Fail(error, "truncated colour table");
      c.blue = q[0];
      c.green = q[1];
      c.red = q[2];
    }
  }
  return true;
}

// Headers, masks and the largest colour table all lie within this many
// bytes of a file's start.
constexpr size_t kBitmapHeadBytes = 14 + 124 + 16 + 256 * 4;

// The start of a file (at most kBitmapHeadBytes) and its size.
bool ReadBitmapHead(FILE* f, std::vector<uint8_t>& head, uint64_t& fileSize) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  fileSize = static_cast<uint64_t>(end);
  head.resize(static_cast<size_t>(std::min<uint64_t>(fileSize, kBitmapHeadBytes)));
  // A short read counts as failure. An empty file gives an empty head and gets its refusal from
  // the parser.
  return std::fread(head.data(), 1, head.size(), f) == head.size();
}

}  // namespace

bool DecodeBitmap(const uint8_t* data, size_t size, Bitmap& out, std::string* error, int maxSide) {
  Bitmap bmp;
  uint32_t pixelOffset = 0;
  bool topDown = false;
  if (!ParseBitmapHeader(data, size, maxSide, bmp, pixelOffset, topDown, error)) return false;
  size_t pixelBytes = bmp.stride * size_t(bmp.height);
  // Comparing pixelOffset first keeps size - pixelOffset from wrapping below zero.
  if (pixelOffset > size || size - pixelOffset < pixelBytes) return Fail(error, "truncated pixel data");
  bmp.pixels.resize(pixelBytes);
  for (int row = 0; row < bmp.height; ++row) {
    // Stored row i goes to bottom-up row i, or to the mirrored row when top-down.
    int dest = topDown ? bmp.height - 1 - row : row;
    std::copy_n(data + pixelOffset + bmp.stride * row, bmp.stride,
                bmp.pixels.begin() + bmp.stride * dest);
  }
  out = std::move(bmp);
  return true;
}

bool LoadBitmapFile(std::string_view path, Bitmap& out, std::string* error, int maxSide) {
  // The size is checked from the header before the file is read whole.
  FILE* f = OpenFile(path, "rb");
  if (!f) return Fail(error, "cannot read the file");
  std::vector<uint8_t> bytes;
  uint64_t fileSize = 0;
  const bool headRead = ReadBitmapHead(f, bytes, fileSize);
  std::fclose(f);
  if (!headRead) return Fail(error, "cannot read the file");
  // The probe serves the early refusal alone; DecodeBitmap parses the header again from the full
  // data.
  Bitmap probe;
  uint32_t pixelOffset = 0;
  bool topDown = false;
  // The head holds everything the header parse reads: what fails here
  // fails on the whole file too.
  if (!ParseBitmapHeader(bytes.data(), bytes.size(), maxSide, probe, pixelOffset, topDown, error))
    return false;
  if (!ReadWholeFile(path, bytes, kMaxBitmapFileBytes)) return Fail(error, "cannot read the file");
  return DecodeBitmap(bytes.data(), bytes.size(), out, error, maxSide);
}

bool LoadBitmapFileCorner(std::string_view path, int maxWidth, int maxHeight, Bitmap& out,
                          std::string* error) {
  if (maxWidth <= 0 || maxHeight <= 0) return Fail(error, "nothing to read into");
  FILE* f = OpenFile(path, "rb");
  if (!f) return Fail(error, "cannot read the file");
  std::vector<uint8_t> head;
  uint64_t fileSize = 0;
  Bitmap bmp;
  uint32_t pixelOffset = 0;
  bool topDown = false;
  // From here on failures go through ok instead of returning, so that the one fclose at the end is
  // reached on every path.
  bool ok = ReadBitmapHead(f, head, fileSize);
  if (!ok) Fail(error, "cannot read the file");
  ok = ok && ParseBitmapHeader(head.data(), head.size(), kMaxBitmapSide, bmp, pixelOffset, topDown,
                               error);
  const uint64_t allRows = uint64_t(bmp.stride) * uint64_t(bmp.height);
  if (ok && (pixelOffset > fileSize || fileSize - pixelOffset < allRows)) {
    Fail(error, "truncated pixel data");
    ok = false;
  }
  if (ok) {
    // Only the corner's rows, and of each only the bytes of the corner's
    // columns, are read; they are kept bottom-up like any bitmap's rows.
    const int width = std::min(bmp.width, maxWidth), height = std::min(bmp.height, maxHeight);
    // Rounded up to whole bytes: 3 pixels at 4 bits are 12 bits, so 2 bytes are read into a 4-byte
    // stride. The remaining padding keeps the zeros the vector began with.
    const size_t used = (size_t(width) * bmp.bitsPerPixel + 7) / 8;
    const size_t stride = ((size_t(width) * bmp.bitsPerPixel + 31) / 32) * 4;
    std::vector<uint8_t> pixels(stride * size_t(height), 0);
    for (int y = 0; y < height && ok; ++y) {
      // y counts from the top. In a bottom-up file of 100 rows, the top row is stored row 99.
      const uint64_t stored = topDown ? uint64_t(y) : uint64_t(bmp.height - 1 - y);
      const uint64_t at = pixelOffset + stored * bmp.stride;
      // fseek takes a long, which has 32 bits on some platforms, so an offset beyond its range
      // fails instead of being cut short.
      ok = at <= uint64_t(LONG_MAX) && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(pixels.data() + stride * size_t(height - 1 - y), 1, used, f) == used;
    }
    if (!ok) Fail(error, "cannot read the pixel rows");
    // The corner's size replaces the picture's only after the loop, which needs the full height
    // and stride to find each stored row.
    bmp.width = width;
    bmp.height = height;
    bmp.stride = stride;
    bmp.pixels = std::move(pixels);
  }
  std::fclose(f);
  if (ok) out = std::move(bmp);
  return ok;
}

}  // namespace plat
