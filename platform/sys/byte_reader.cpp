/*
 * Decodes little-endian numbers, raw bytes and fixed-width text from a block of memory it does not
 * own. Reads go through Take, which checks the size and advances the position in one step, so a
 * failed read moves nothing. The failure flag is never cleared, so a caller can make a run of
 * reads and test it once at the end.
 */
#include "platform/sys/byte_reader.h"

#include <cstring>

namespace plat {

// Null data counts as an empty block, whatever size was passed.
ByteReader::ByteReader(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

bool ByteReader::Take(size_t count, const uint8_t*& at) {
  // Written as a comparison against what is left, so a huge count cannot wrap.
  if (count > size_ - pos_) {
    failed_ = true;
    return false;
  }
  at = data_ + pos_;
  pos_ += count;
  return true;
}

bool ByteReader::ReadU8(uint8_t& out) {
  const uint8_t* p;
  if (!Take(1, p)) return false;
  out = p[0];
  return true;
}

bool ByteReader::ReadU16(uint16_t& out) {
  const uint8_t* p;
  if (!Take(2, p)) return false;
  out = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return true;
}

bool ByteReader::ReadU32(uint32_t& out) {
  const uint8_t* p;
  if (!Take(4, p)) return false;
  // Widened before shifting, since a top byte of 0x80 or more would overflow a signed int.
  out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return true;
}

bool ByteReader::ReadI32(int32_t& out) {
  uint32_t u;
  if (!ReadU32(u)) return false;
  out = static_cast<int32_t>(u);
  return true;
}

bool ByteReader::ReadF32(float& out) {
  static_assert(sizeof(float) == 4, "IEEE single expected");
  uint32_t u;
  if (!ReadU32(u)) return false;
  std::memcpy(&out, &u, 4);
  return true;
}

bool ByteReader::ReadBytes(void* out, size_t count) {
  const uint8_t* p;
  if (!Take(count, p)) return false;
  // With a count of 0 the pointers may be null, which memcpy does not allow.
  if (count) std::memcpy(out, p, count);
  return true;
}

// The position moves past the whole field: "abc" in an 8-byte field yields 3 characters and
// advances 8.
bool ByteReader::ReadFixedString(size_t fieldSize, std::string& out) {
  const uint8_t* p;
  if (!Take(fieldSize, p)) return false;
  const void* nul = fieldSize ? std::memchr(p, 0, fieldSize) : nullptr;
  const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : fieldSize;
  out.assign(reinterpret_cast<const char*>(p), length);
  return true;
}

bool ByteReader::Skip(size_t count) {
  const uint8_t* p;
  return Take(count, p);
}

bool ByteReader::Seek(size_t position) {
  if (position > size_) {
    failed_ = true;
    return false;
  }
  pos_ = position;
  return true;
}

}  // namespace plat
