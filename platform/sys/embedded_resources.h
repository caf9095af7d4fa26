#pragma once
// The program's own resources (pictures, cursors, sounds, ...) compiled into
// the program. Tables register themselves at start; lookups ignore case.
#include <cstddef>
#include <cstdint>

namespace plat {

struct EmbeddedResource {
  const char* type;   // "RCDATA", "CURSOR", "WAVE", ...
  const char* name;
  const uint8_t* data;
  size_t size;
};

void RegisterEmbeddedResources(const EmbeddedResource* table, size_t count);
// The resource of that type and name, or null.
const EmbeddedResource* FindEmbeddedResource(const char* type, const char* name);

}  // namespace plat
