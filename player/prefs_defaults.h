#pragma once
#include <cstddef>
#include <cstdint>

class PlayerPrefs;

// One preference default: a text, a boolean or an integer.
struct PrefDefault {
  enum Kind { kText, kBool, kInt } kind;
  const char* name;
  const char* text;
  int32_t number;
};

extern const PrefDefault kBasePrefDefaults[];
extern const size_t kBasePrefDefaultCount;

// Reads each preference of the table with its type and writes the default only
// when the read answers kError_NoPreferenceValue.
int32_t WriteDefaults(PlayerPrefs& prefs, const PrefDefault* table, size_t count,
                      uint32_t textBufferSize);
