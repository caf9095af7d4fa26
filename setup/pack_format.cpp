// The archive's fixed images: header, directory records, magic words, names.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/sys/byte_reader.h"
#include "setup/pack_archive.h"
#include "setup/setup_local.h"

namespace {

// The magic words are only ever produced one at a time from this masked table:
// an installer that held them back to back in its own code or data could be
// mistaken for its archive.
constexpr uint32_t kMagicMask = 0x5A3C96E1u;
// Each index gets its own mask, and since XOR undoes itself, PackMagicWord recovers a word by
// applying the same mask again.
constexpr uint32_t Masked(uint32_t word, int index) {
  return word ^ (kMagicMask + 0x01000193u * static_cast<uint32_t>(index));
}
// Being constexpr, the table is computed at compile time and holds just the masked values.
constexpr uint32_t kMaskedMagic[6] = {
    Masked(0x15678ADCu, 0), Masked(0x22567855u, 1), Masked(0xF3356DAAu, 2),
    Masked(0xEEA23459u, 3), Masked(0x41453B0Cu, 4), Masked(0x166CA81Au, 5),
};
// Read through a volatile so the compiler cannot fold the words back together.
volatile uint32_t gMagicMask = kMagicMask;

}  // namespace

// An index outside 0 to 5 gives 0 instead of reading past the table.
uint32_t PackMagicWord(int index) {
  if (index < 0 || index >= 6) return 0;
  return kMaskedMagic[index] ^ (gMagicMask + 0x01000193u * static_cast<uint32_t>(index));
}

// The scan is bounded by the array, so a stored name without a NUL yields all 64 characters, which
// IsSafePackName then refuses as too long.
std::string PackEntry::Name() const {
  size_t length = 0;
  while (length < name.size() && name[length] != '\0') ++length;
  return std::string(name.data(), length);
}

// Clearing the array first leaves no remains of an earlier name, so equal names give equal
// records. At most 63 bytes are copied, which keeps the last byte NUL; longer text is cut without
// notice.
void PackEntry::SetName(std::string_view text) {
  name.fill('\0');
  std::memcpy(name.data(), text.data(), std::min(text.size(), name.size() - 1));
}

// The magic words fill bytes 0 to 23 and the five header fields bytes 24 to 43.
void EncodePackHeader(const PackHeader& header, uint8_t out[kPackHeaderSize]) {
  for (int i = 0; i < 6; ++i) StoreU32(out + 4 * i, PackMagicWord(i));
  StoreU32(out + 24, header.reserved0);
  StoreU32(out + 28, header.totalLength);
  StoreU32(out + 32, header.entryCount);
  StoreU32(out + 36, header.reserved1);
  StoreU32(out + 40, header.reserved2);
}

// The header is decoded into a local and copied at the end, so out keeps its old value when the
// block is refused.
bool DecodePackHeader(const uint8_t* data, size_t size, PackHeader& out) {
  if (data == nullptr || size != kPackHeaderSize) return false;
  plat::ByteReader in(data, size);
  for (int i = 0; i < 6; ++i) {
    uint32_t word = 0;
    if (!in.ReadU32(word) || word != PackMagicWord(i)) return false;
  }
  PackHeader h;
  if (!in.ReadU32(h.reserved0) || !in.ReadU32(h.totalLength) || !in.ReadU32(h.entryCount) ||
      !in.ReadU32(h.reserved1) || !in.ReadU32(h.reserved2)) {
    return false;
  }
  out = h;
  return true;
}

void EncodePackEntry(const PackEntry& entry, uint8_t out[kPackEntrySize]) {
  std::memcpy(out, entry.name.data(), kPackNameSize);
  StoreU32(out + 64, entry.byteSum);
  StoreU32(out + 68, entry.isFolder);
  StoreU32(out + 72, entry.valueA);
  StoreU32(out + 76, entry.valueB);
  StoreU32(out + 80, entry.nextSibling);
  StoreU32(out + 84, entry.prevSibling);
  StoreU32(out + 88, entry.parent);
  StoreU32(out + 92, entry.firstChild);
}

// Checks only the block size, not the values; links, counts and offsets can be judged only against
// the other entries, which CheckTree does.
bool DecodePackEntry(const uint8_t* data, size_t size, PackEntry& out) {
  if (data == nullptr || size != kPackEntrySize) return false;
  plat::ByteReader in(data, size);
  PackEntry e;
  if (!in.ReadBytes(e.name.data(), kPackNameSize) || !in.ReadU32(e.byteSum) ||
      !in.ReadU32(e.isFolder) || !in.ReadU32(e.valueA) || !in.ReadU32(e.valueB) ||
      !in.ReadU32(e.nextSibling) || !in.ReadU32(e.prevSibling) || !in.ReadU32(e.parent) ||
      !in.ReadU32(e.firstChild)) {
    return false;
  }
  out = e;
  return true;
}

// The limit of 63 bytes leaves room for the NUL in the 64-byte name field.
bool IsSafePackName(std::string_view name) {
  if (name.empty() || name.size() >= kPackNameSize) return false;
  if (name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

// Chaining the two blocks gives the same CRC as one pass over the header followed by the directory
// as they lie in the file. With directorySize 0 the directory pointer is never used.
uint32_t PackDirectoryChecksum(const uint8_t* header, const uint8_t* directory,
                               size_t directorySize) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, header, kPackHeaderSize);
  // In pieces: zlib takes lengths as unsigned int.
  for (size_t done = 0; done < directorySize;) {
    const uInt n = static_cast<uInt>(std::min<size_t>(directorySize - done, 1u << 30));
    crc = crc32(crc, directory + done, n);
    done += n;
  }
  return static_cast<uint32_t>(crc);
}
