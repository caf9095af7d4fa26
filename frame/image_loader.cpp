// Pictures by name: the ".jpg" lookup chain and the 32-bit TGA reader.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/embedded_resources.h"
#include "platform/sys/paths.h"

// Keeps the name up to and including its first dot, so "sky.old.bmp" with "jpg" gives "sky.jpg".
// ext must therefore come without a dot, and out stays untouched on failure.
bool ReplaceExtension(const char* name, const char* ext, std::string& out) {
  if (!name) return false;
  const char* dot = strchr(name, '.');
  if (!dot || dot - name >= 256) return false;
  out.assign(name, static_cast<size_t>(dot - name) + 1);
  out += ext;
  return true;
}

namespace {

int DecodeBytes(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int& w, int& h,
                uint32_t maxSide) {
  if (size > UINT32_MAX) return 1;
  // The block only points at the caller's bytes, which must outlive the decode. Its size field has
  // 32 bits, hence the refusal of larger input above.
  JpegMemoryBlock block;
  block.data = data;
  block.size = static_cast<uint32_t>(size);
  return DecodeJpeg(block, out, w, h, maxSide);
}

// The chain from the given step on: 0 the same-name file, 1 the package.
int LoadChain(ResourcePack* pack, const char* name, std::vector<uint8_t>& out, int& width,
              int& height, uint32_t maxSide, int firstStep) {
  std::string jpg;
  if (!ReplaceExtension(name, "jpg", jpg)) return 1;
  // Holds the result of the latest decode. Each later step runs only while no decode has
  // succeeded, so a damaged file falls through to the package and then to the embedded resources.
  int last = 1;
  bool tried = false;

  if (firstStep == 0) {
    if (FILE* f = plat::OpenFile(jpg, "rb")) {
      std::vector<uint8_t> bytes(kJpegFileReadLimit);
      size_t got = fread(bytes.data(), 1, bytes.size(), f);
      fclose(f);
      last = DecodeBytes(bytes.data(), got, out, width, height, maxSide);
      tried = true;
    }
  }
  if (!tried || last != 0) {
    // A null pack means the global one; if that is null too, the package step is skipped.
    ResourcePack* p = pack ? pack : gResourcePack;
    if (p) {
      std::vector<uint8_t> bytes;
      // After the file step, LoadNamed would find the same file again.
      const bool found = firstStep == 0 ? p->LoadNamed(bytes, jpg.c_str()) != kSourceNone
                                        : p->ReadEntry(bytes, jpg.c_str()) != 0;
      // An empty entry counts as not found and leaves the embedded resource to be tried.
      if (found && !bytes.empty()) {
        last = DecodeBytes(bytes.data(), bytes.size(), out, width, height, maxSide);
        tried = true;
      }
    }
  }
  if (!tried || last != 0) {
    if (const plat::EmbeddedResource* r = plat::FindEmbeddedResource("RCDATA", jpg.c_str())) {
      last = DecodeBytes(r->data, r->size, out, width, height, maxSide);
      tried = true;
    }
  }
  // A failed decode may leave partial rows, so out never carries them to the caller.
  if (last != 0) out.clear();
  return last == 0 && !out.empty() ? 0 : 1;
}

}  // namespace

int LoadImageRgb(ResourcePack* pack, const char* name, std::vector<uint8_t>& out, int& width,
                 int& height, uint32_t maxSide) {
  return LoadChain(pack, name, out, width, height, maxSide, 0);
}

int LoadPackagedImageRgb(ResourcePack* pack, const char* name, std::vector<uint8_t>& out,
                         int& width, int& height, uint32_t maxSide) {
  return LoadChain(pack, name, out, width, height, maxSide, 1);
}

// Writes out, width and height only after the last pixel has been read; a failed load leaves the
// caller's earlier picture as it was.
int LoadTga(const char* name, std::vector<uint8_t>& out, int& width, int& height) {
  std::string tga;
  if (!ReplaceExtension(name, "tga", tga)) return 1;
  FILE* f = plat::OpenFile(tga, "rb");
  if (!f) return 1;
  uint8_t head[18];
  bool ok = fread(head, 1, sizeof head, f) == sizeof head;
  uint16_t w = 0, h = 0;
  if (ok) {
    plat::ByteReader r(head, sizeof head);
    // Width and height are 16-bit values at offsets 12 and 14 of the 18-byte header.
    ok = r.Seek(12) && r.ReadU16(w) && r.ReadU16(h);
    // Only uncompressed 32-bit pictures with eight alpha bits, rows bottom up.
    ok = ok && head[16] == 32 && head[17] == 8 && w > 0 && h > 0;
  }
  // Widening w first keeps the product out of int, which 65535 x 65535 would overflow.
  const size_t pixelBytes = size_t(w) * h * 4;
  if (ok) {
    // The header is only believed as far as the file holds its pixels.
    const long here = ftell(f);
    // Measures the bytes left after the header, then seeks back to the pixels. A 2x2 picture needs
    // 16 of them. Checking before the allocation keeps a false header from claiming gigabytes.
    ok = here >= 0 && fseek(f, 0, SEEK_END) == 0;
    const long end = ok ? ftell(f) : -1;
    ok = ok && end >= here && static_cast<uint64_t>(end - here) >= pixelBytes &&
         fseek(f, here, SEEK_SET) == 0;
    if (!ok) fprintf(stderr, "%s: %ux%u picture larger than the file\n", tga.c_str(), w, h);
  }
  if (ok) {
    std::vector<uint8_t> pixels;
    try {
      pixels.resize(pixelBytes);
    } catch (const std::bad_alloc&) {
      fprintf(stderr, "%s: no memory for %ux%u pixels\n", tga.c_str(), w, h);
      ok = false;
    }
    ok = ok && fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
    if (ok) {
      out = std::move(pixels);
      width = w;
      height = h;
    }
  }
  // Every path after a successful open comes through here, so none may return earlier.
  fclose(f);
  return ok ? 0 : 1;
}
