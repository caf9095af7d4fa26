#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Bounded little-endian reader over a block of bytes. A read past the end
// fails (returns false, leaves the output untouched) and sets the failed flag;
// nothing is ever read outside [data, data + size).
class ByteReader {
 public:
  ByteReader(const void* data, size_t size);

  bool ReadU8(uint8_t& out);
  bool ReadU16(uint16_t& out);
  bool ReadU32(uint32_t& out);
  bool ReadI32(int32_t& out);
  bool ReadF32(float& out);
  bool ReadBytes(void* out, size_t count);
  // A fixed-size text field; the result stops at the first NUL.
  bool ReadFixedString(size_t fieldSize, std::string& out);
  bool Skip(size_t count);
  bool Seek(size_t position);

  size_t Position() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  bool Failed() const { return failed_; }
  const uint8_t* Data() const { return data_; }

 private:
  bool Take(size_t count, const uint8_t*& at);
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace plat
