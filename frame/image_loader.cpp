// Pictures by name: the ".jpg" lookup chain and the 32-bit TGA reader.
#include <cstring>
#include <memory>

#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/embedded_resources.h"
#include "platform/sys/paths.h"

bool ReplaceExtension(const char* name, const char* ext, std::string& out) {
  if (!name) return false;
  const char* dot = strchr(name, '.');
  if (!dot || dot - name >= 256) return false;
  out.assign(name, static_cast<size_t>(dot - name) + 1);
  out += ext;
  return true;
}

namespace {

int DecodeBytes(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int& w, int& h) {
  JpegMemoryBlock block;
  block.data = data;
  block.size = static_cast<uint32_t>(size);
  return DecodeJpeg(block, out, w, h);
}

}  // namespace

int LoadImageRgb(ResourcePack* pack, const char* name, std::vector<uint8_t>& out, int& width,
                 int& height) {
  std::string jpg;
  if (!ReplaceExtension(name, "jpg", jpg)) return 1;
  int last = 1;
  bool tried = false;

  if (FILE* f = plat::OpenFile(jpg, "rb")) {
    std::vector<uint8_t> bytes(kJpegFileReadLimit);
    size_t got = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    last = DecodeBytes(bytes.data(), got, out, width, height);
    tried = true;
  }
  if (!tried || last != 0) {
    ResourcePack* p = pack ? pack : gResourcePack;
    if (p) {
      std::vector<uint8_t> bytes;
      if (p->LoadNamed(bytes, jpg.c_str()) != kSourceNone && !bytes.empty()) {
        last = DecodeBytes(bytes.data(), bytes.size(), out, width, height);
        tried = true;
      }
    }
  }
  if (!tried || last != 0) {
    if (const plat::EmbeddedResource* r = plat::FindEmbeddedResource("RCDATA", jpg.c_str())) {
      last = DecodeBytes(r->data, r->size, out, width, height);
      tried = true;
    }
  }
  if (last != 0) out.clear();
  return last == 0 && !out.empty() ? 0 : 1;
}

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
    ok = r.Seek(12) && r.ReadU16(w) && r.ReadU16(h);
    // Only uncompressed 32-bit pictures with eight alpha bits, rows bottom up.
    ok = ok && head[16] == 32 && head[17] == 8 && w > 0 && h > 0;
  }
  if (ok) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    ok = fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
    if (ok) {
      out = std::move(pixels);
      width = w;
      height = h;
    }
  }
  fclose(f);
  return ok ? 0 : 1;
}
