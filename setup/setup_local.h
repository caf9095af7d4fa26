#pragma once
// Helpers shared by the installer's own files. Reading goes through the
// platform's bounded reader; these only store words.
#include <cstdint>
#include <string>
#include <string_view>

inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreU64(uint8_t* p, uint64_t v) {
  StoreU32(p, static_cast<uint32_t>(v));
  StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// ASCII case-insensitive equality, as the installer compares names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
