#pragma once
// The resource package: a plain archive of named files (texpk.dat, or one
// appended to the program file), and the lookup chain that finds data files
// by name: a plain file, the aircraft texture packages, the package.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kResourcePackMagic = 0x075BCD15;
constexpr int kResourcePackEntrySize = 24;
constexpr int kResourcePackHeaderSize = 12;
constexpr uint32_t kResourcePackMaxCount = 10000;   // entries read from a package file
constexpr uint32_t kAppendedPackMaxCount = 1000;    // entries an appended package may have
constexpr uint32_t kAppendedPackMaxTotal = 10000000;
constexpr uint32_t kAppendedPackScanLimit = 10000000;

struct ResourcePackEntry {
  char name[16];      // NUL-padded; a 16-character name has no terminator
  uint32_t offset;    // from the package's first byte (the magic)
  uint32_t length;    // 0 = absent
};

// Where LoadNamed found the data.
enum ResourceSource : int {
  kSourceNone = 0,
  kSourcePlainFile = 1,
  kSourcePackageFile = 2,
  kSourcePackageImage = 3,
  kSourceAircraftPackage = 5,
};

class ResourcePack {
 public:
  // With an image: a package over the caller's bytes (kept, not copied).
  // With a file name: the file is scanned for an appended package, else
  // "texpk.dat" in the current folder is opened. Never fails.
  ResourcePack(const char* fileName, const uint8_t* image, size_t imageSize);
  virtual ~ResourcePack();
  ResourcePack(const ResourcePack&) = delete;
  ResourcePack& operator=(const ResourcePack&) = delete;

  int FindEntry(const char* name) const;
  // The entry's bytes; 0 and an empty buffer when absent.
  size_t ReadEntry(std::vector<uint8_t>& out, const char* name);
  ResourceSource LoadNamed(std::vector<uint8_t>& out, const char* name);
  // Appends file names of folder\mask, then (flags bit 0) package entries
  // with the mask's extension, NUL after each and one more at the end.
  // capacity in bytes in, names listed out; 1 when the buffer ran out.
  int ListFiles(const char* folder, const char* mask, int& count, char* buffer, int flags);

  static int ReadDirectory(std::vector<ResourcePackEntry>& out, const uint8_t* image,
                           size_t imageSize, uint32_t& totalSize, uint32_t& count);
  static int FindAppendedPackage(FILE* file, long& offset);

  int count = 0;
  int entrySize = kResourcePackEntrySize;
  int mode = 0;   // 0 none / caller's image, 1 texpk.dat open, 3 appended package in memory

 private:
  bool EntryInBounds(const ResourcePackEntry& e) const;
  void OpenPackageFile();

  const uint8_t* image_ = nullptr;
  size_t imageSize_ = 0;
  std::vector<uint8_t> ownImage_;
  std::vector<ResourcePackEntry> directory_;
  FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
};

extern ResourcePack* gResourcePack;

// The second step of the lookup chain: the texture packages inside the loaded
// aircraft type files. The aircraft type table installs it while it exists;
// it answers true with the entry's bytes.
using AircraftTextureLookup = bool (*)(std::vector<uint8_t>& out, const char* name);
extern AircraftTextureLookup gAircraftTextureLookup;

// Builds gResourcePack from the program file when nothing has yet.
ResourcePack* EnsureResourcePack();
