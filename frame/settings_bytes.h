#pragma once
// Little-endian appenders for the settings file's writers (the store, the
// music record, the string lists); readers go through plat::ByteReader.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}
inline void AppendI32(std::vector<uint8_t>& out, int32_t v) {
  AppendU32(out, static_cast<uint32_t>(v));
}
inline void AppendF32(std::vector<uint8_t>& out, float v) {
  AppendU32(out, std::bit_cast<uint32_t>(v));
}
inline void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
