/*
 * Reads named files out of a package: a 12-byte header of magic, total size and count, a table of
 * 24-byte entries, then the files' bytes. The constructor settles once where the package comes
 * from (the caller's bytes, a package at the end of the named file, or texpk.dat) and fills
 * directory_ together with either image_ or file_. Lookups by name then go through FindEntry,
 * which also checks bounds, so ReadEntry can use an entry's offset and length as they stand.
 * LoadNamed puts plain files and the aircraft lookup ahead of the package.
 */
#include "frame/resource_pack.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"

ResourcePack* gResourcePack = nullptr;
AircraftTextureLookup gAircraftTextureLookup = nullptr;

namespace {

// Step of the scan for an appended package. It must stay larger than the biggest directory
// AcceptCandidate admits, 12 + 999 * 24 = 23988 bytes, so that a candidate anywhere in the lower
// half of the window has its whole directory in memory.
constexpr size_t kScanHalf = 65536;
// A plain file bigger than this is not data of ours.
constexpr size_t kPlainFileLimit = 256u * 1024 * 1024;

// The program scans its own file for an appended package, so the magic word
// must never stand in the program as four contiguous bytes: it is put
// together at run time from two halves.
volatile uint16_t gMagicHigh = static_cast<uint16_t>(kResourcePackMagic >> 16);
// The volatile read keeps the two halves from being folded into one constant; 0x075B shifted up
// and joined with 0xCD15 gives 0x075BCD15.
uint32_t PackMagic() { return (uint32_t(gMagicHigh) << 16) | 0xCD15u; }

struct PackHeader {
  uint32_t magic = 0, total = 0, count = 0;
};

bool ReadHeader(const uint8_t* bytes, size_t size, PackHeader& h) {
  plat::ByteReader r(bytes, size);
  return r.ReadU32(h.magic) && r.ReadU32(h.total) && r.ReadU32(h.count);
}

// Fills a local table first and moves it to out only when every entry was read, so a failure
// leaves out as it was. The product is taken in 64 bits: a count of 200,000,000 needs
// 4,800,000,000 bytes, which would wrap to a small number in 32 bits and pass the test.
bool ParseDirectory(const uint8_t* bytes, size_t size, uint32_t count,
                    std::vector<ResourcePackEntry>& out) {
  // The table is sized only for entries the bytes can hold.
  if (uint64_t(count) * kResourcePackEntrySize > size) return false;
  plat::ByteReader r(bytes, size);
  std::vector<ResourcePackEntry> entries(count);
  for (auto& e : entries) {
    if (!r.ReadBytes(e.name, sizeof e.name) || !r.ReadU32(e.offset) || !r.ReadU32(e.length))
      return false;
  }
  out = std::move(entries);
  return true;
}

// Puts the read position back where it was, which OpenPackageFile and the scan can then go on
// from. A failed seek or tell gives 0, and with that size no entry is in bounds.
uint64_t FileSizeOf(FILE* f) {
  long here = ftell(f);
  if (fseek(f, 0, SEEK_END) != 0) return 0;
  long end = ftell(f);
  fseek(f, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// The chain tests of an appended package candidate at p (bytes from at,
// avail of them readable), plus bounds against the file.
bool AcceptCandidate(const uint8_t* at, size_t avail, uint64_t p, uint64_t fileSize) {
  PackHeader h;
  if (!ReadHeader(at, avail, h)) return false;
  if (h.magic != PackMagic()) return false;
  if (h.count >= kAppendedPackMaxCount || h.total >= kAppendedPackMaxTotal) return false;
  uint64_t dirEnd = kResourcePackHeaderSize + uint64_t(h.count) * kResourcePackEntrySize;
  if (dirEnd > avail) return false;
  // An appended package ends exactly at the end of the file; anything else
  // (a stray magic word inside the program's own code, say) is no package.
  if (h.total < dirEnd || p + h.total != fileSize) return false;
  std::vector<ResourcePackEntry> dir;
  if (!ParseDirectory(at + kResourcePackHeaderSize, avail - kResourcePackHeaderSize, h.count, dir))
    return false;
  // Files must lie back to back in table order. With two entries the directory ends at 12 + 2 * 24
  // = 60; a first file at 60 of length 100 requires the second at 160, and a second of length 40
  // requires a total of 200. Together with the two tests below this keeps each entry inside the
  // package.
  for (size_t i = 0; i + 1 < dir.size(); ++i) {
    if (uint64_t(dir[i].offset) + dir[i].length != dir[i + 1].offset) return false;
  }
  if (!dir.empty()) {
    if (uint64_t(dir.back().offset) + dir.back().length != h.total) return false;
    if (dir.front().offset < dirEnd) return false;
  }
  return true;
}

// The stored name's byte j (the 16-byte field is NUL-padded; past it, NUL).
int StoredByte(const ResourcePackEntry& e, size_t j) {
  // Sign-extended like the query byte in FindEntry, so that characters above 127 compare equal on
  // both sides.
  return j < sizeof e.name ? static_cast<int>(static_cast<int8_t>(e.name[j])) : 0;
}

std::string EntryName(const ResourcePackEntry& e) {
  return std::string(e.name, strnlen(e.name, sizeof e.name));
}

}  // namespace

ResourcePack::ResourcePack(const char* fileName, const uint8_t* image, size_t imageSize) {
  // With an image no file is touched, even when the image turns out to be no package; count then
  // stays 0. mode stays 0 in either case.
  if (image) {
    PackHeader h;
    if (ReadHeader(image, imageSize, h) && h.magic == PackMagic()) {
      uint32_t n = std::min(h.count, kResourcePackMaxCount);
      if (ParseDirectory(image + kResourcePackHeaderSize, imageSize - kResourcePackHeaderSize, n,
                         directory_)) {
        image_ = image;
        imageSize_ = imageSize;
        count = static_cast<int>(n);
      }
    }
    return;
  }
  // Without a file name there is no package at all: texpk.dat is not tried either.
  if (!fileName || !*fileName) return;

  if (FILE* f = plat::OpenFile(fileName, "rb")) {
    long at = 0;
    if (FindAppendedPackage(f, at)) {
      PackHeader h;
      uint8_t head[kResourcePackHeaderSize];
      if (fseek(f, at, SEEK_SET) == 0 && fread(head, 1, sizeof head, f) == sizeof head &&
          ReadHeader(head, sizeof head, h) && h.magic == PackMagic()) {
        std::vector<uint8_t> img(h.total);
        memcpy(img.data(), head, sizeof head);
        // Cannot wrap: AcceptCandidate took the package only with a total of at least header plus
        // directory.
        size_t rest = h.total - sizeof head;
        if (fread(img.data() + sizeof head, 1, rest, f) == rest) {
          uint32_t n = std::min(h.count, kResourcePackMaxCount);
          if (ParseDirectory(img.data() + sizeof head, rest, n, directory_)) {
            // The pointer is taken from ownImage_ after the move, since img no longer holds the
            // bytes. The vector must not be resized while image_ points into it.
            ownImage_ = std::move(img);
            image_ = ownImage_.data();
            imageSize_ = ownImage_.size();
            count = static_cast<int>(n);
            mode = 3;
          }
        }
      }
    }
    fclose(f);
  }
  // The mode test matters for an appended package with no entries: its directory is empty, yet
  // mode is 3 and texpk.dat must not replace it.
  if (directory_.empty() && mode == 0) OpenPackageFile();
}

void ResourcePack::OpenPackageFile() {
  FILE* f = plat::OpenFile("texpk.dat", "rb");
  if (!f) return;
  uint8_t head[kResourcePackHeaderSize];
  PackHeader h;
  if (fread(head, 1, sizeof head, f) != sizeof head || !ReadHeader(head, sizeof head, h) ||
      h.magic != PackMagic()) {
    fclose(f);
    return;
  }
  // A larger count is cut to 10000 here, not refused, which also limits the table read to 240,000
  // bytes.
  uint32_t n = std::min(h.count, kResourcePackMaxCount);
  std::vector<uint8_t> dir(size_t(n) * kResourcePackEntrySize);
  if (fread(dir.data(), 1, dir.size(), f) != dir.size() ||
      !ParseDirectory(dir.data(), dir.size(), n, directory_)) {
    fclose(f);
    directory_.clear();
    return;
  }
  // From here the object owns the open file: ReadEntry seeks in it and the destructor closes it.
  file_ = f;
  fileSize_ = FileSizeOf(f);
  count = static_cast<int>(n);
  mode = 1;
}

ResourcePack::~ResourcePack() {
  if (file_) fclose(file_);
}

// An open file takes precedence over an image. The sum is 64-bit, so a large offset plus length
// cannot wrap into range.
bool ResourcePack::EntryInBounds(const ResourcePackEntry& e) const {
  uint64_t end = uint64_t(e.offset) + e.length;
  if (file_) return end <= fileSize_;
  return image_ && end <= imageSize_;
}

// Compares only as many characters as name has, so "wing" also finds a stored "WING01.BMP", and
// table order decides between several. Case folds one way: a lower-case 'a' (97) in the query
// matches a stored 'A' (65), but an upper-case query does not match a stored lower-case letter.
int ResourcePack::FindEntry(const char* name) const {
  if (!name) return -1;
  size_t len = strlen(name);
  for (size_t i = 0; i < directory_.size(); ++i) {
    const ResourcePackEntry& e = directory_[i];
    bool match = true;
    for (size_t j = 0; j < len && match; ++j) {
      int q = static_cast<int8_t>(name[j]);
      int s = StoredByte(e, j);
      match = (q == s || q == s + 32);
    }
    if (!match) continue;
    // The first match decides; an empty or broken entry counts as absent.
    if (e.length == 0 || !EntryInBounds(e)) return -1;
    return static_cast<int>(i);
  }
  return -1;
}

size_t ResourcePack::ReadEntry(std::vector<uint8_t>& out, const char* name) {
  out.clear();
  int i = FindEntry(name);
  if (i < 0) return 0;
  const ResourcePackEntry& e = directory_[i];
  // A failed seek or short read shrinks the buffer to what was really read, so its size and the
  // result agree.
  if (file_) {
    out.resize(e.length);
    size_t got = 0;
    if (fseek(file_, static_cast<long>(e.offset), SEEK_SET) == 0) got = fread(out.data(), 1, e.length, file_);
    out.resize(got);
    return got;
  }
  if (image_) {
    out.assign(image_ + e.offset, image_ + e.offset + e.length);
    return out.size();
  }
  return 0;
}

ResourceSource ResourcePack::LoadNamed(std::vector<uint8_t>& out, const char* name) {
  out.clear();
  if (!name || !*name) return kSourceNone;
  if (plat::FileExists(name) && plat::ReadWholeFile(name, out, kPlainFileLimit))
    return kSourcePlainFile;
  // Cleared again before each further step, so bytes from a failed attempt cannot mix with the
  // next source's.
  out.clear();
  if (gAircraftTextureLookup && gAircraftTextureLookup(out, name)) return kSourceAircraftPackage;
  out.clear();
  if (FindEntry(name) < 0) return kSourceNone;
  if (file_) {
    ReadEntry(out, name);
    return kSourcePackageFile;
  }
  if (image_) {
    ReadEntry(out, name);
    return kSourcePackageImage;
  }
  return kSourceNone;
}

int ResourcePack::ListFiles(const char* folder, const char* mask, int& capacity, char* buffer,
                            int flags) {
  int listed = 0;
  if (!buffer || capacity < 1 || !mask) {
    capacity = 0;
    return 1;
  }
  size_t cap = static_cast<size_t>(capacity);
  size_t used = 0;
  bool overflow = false;
  auto append = [&](const std::string& n) {
    // The 2 covers the name's own NUL and the closing one. With a capacity of 10, "a.bmp" needs 7
    // and leaves used at 6; a second such name needs 13 and stops the listing. This also keeps the
    // final write at buffer[used] in range.
    if (n.size() + used + 2 > cap) {
      overflow = true;
      return false;
    }
    memcpy(buffer + used, n.c_str(), n.size() + 1);
    used += n.size() + 1;
    ++listed;
    return true;
  };

  if (folder && plat::FolderExists(folder)) {
    std::string pattern = std::string(folder) + "\\" + mask;
    for (const plat::FolderEntry& f : plat::FindFiles(pattern)) {
      if (f.isFolder) continue;
      if (!append(f.name)) break;
    }
  }
  if (!overflow && (flags & 1) && mask[0]) {
    // Drops the mask's first character, so "*.bmp" becomes ".bmp". It must equal everything from
    // the name's first dot, case included: "wing.bmp" fits, "wing.a.bmp" does not. Names already
    // listed from the folder are not filtered out.
    const char* wanted = mask + 1;
    for (const ResourcePackEntry& e : directory_) {
      std::string n = EntryName(e);
      size_t dot = n.find('.');
      if (dot == std::string::npos) continue;
      if (n.compare(dot, std::string::npos, wanted) != 0) continue;
      if (!append(n)) break;
    }
  }
  buffer[used] = '\0';
  capacity = listed;
  return overflow ? 1 : 0;
}

// Returns 0 on success and -1 otherwise; out, totalSize and count are written only on success.
int ResourcePack::ReadDirectory(std::vector<ResourcePackEntry>& out, const uint8_t* image,
                                size_t imageSize, uint32_t& totalSize, uint32_t& count) {
  PackHeader h;
  if (!image || !ReadHeader(image, imageSize, h) || h.magic != PackMagic()) return -1;
  // The same cap as every other reader of a package, and a directory the
  // image does not hold whole is refused.
  if (h.count > kResourcePackMaxCount) return -1;
  if (!ParseDirectory(image + kResourcePackHeaderSize, imageSize - kResourcePackHeaderSize,
                      h.count, out))
    return -1;
  totalSize = h.total;
  count = h.count;
  return 0;
}

// Slides a window of two halves over the file, testing offsets in the lower half only. A magic
// word at offset 65534 runs on into the upper half and is still seen whole. The first pass only
// loads data. Given the limit, a package has to start before byte 9,961,472 to be found.
int ResourcePack::FindAppendedPackage(FILE* file, long& offset) {
  if (!file) return 0;
  uint64_t fileSize = FileSizeOf(file);
  if (fseek(file, 0, SEEK_SET) != 0) return 0;
  std::vector<uint8_t> work(2 * kScanHalf, 0);
  const uint32_t magic = PackMagic();
  for (uint64_t w = 0; w < kAppendedPackScanLimit; w += kScanHalf) {
    size_t got = fread(work.data() + kScanHalf, 1, kScanHalf, file);
    // After a short read the upper half still holds the previous block; zeroing the rest keeps
    // those old bytes from being taken for file contents.
    std::fill(work.begin() + kScanHalf + got, work.end(), 0);
    if (w > 0) {
      uint64_t base = w - kScanHalf;
      if (base >= fileSize) break;
      for (size_t i = 0; i < kScanHalf && base + i < fileSize; ++i) {
        const uint8_t* at = work.data() + i;
        uint32_t word;
        memcpy(&word, at, 4);
        if (word != magic) continue;
        if (AcceptCandidate(at, work.size() - i, base + i, fileSize)) {
          offset = static_cast<long>(base + i);
          return 1;
        }
      }
    }
    memcpy(work.data(), work.data() + kScanHalf, kScanHalf);
  }
  return 0;
}

// The object is created on the first call and shared by later ones; a pack already set in
// gResourcePack is kept.
ResourcePack* EnsureResourcePack() {
  if (!gResourcePack) {
    std::string self = plat::ModulePath();
    gResourcePack = new ResourcePack(self.c_str(), nullptr, 0);
  }
  return gResourcePack;
}
