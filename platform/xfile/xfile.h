#pragma once
// The model-file reader: text and binary ".x" files (32-bit floats) read into
// a tree of data objects, each laid out by its template. The standard
// templates of meshes, frames, materials and animations are known; a file
// may declare more. Compressed files are refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct XFileObject;

// A child of a data object: either a data object of its own, or a reference
// by name to a data object elsewhere in the file (target null when no object
// of that name exists).
struct XFileChild {
  std::unique_ptr<XFileObject> object;
  std::string referenceName;
  const XFileObject* target = nullptr;
  bool IsReference() const { return object == nullptr; }
};

// One data object. `data` holds its members back to back, little-endian, as
// the template lays them out: WORD and SWORD 2 bytes, DWORD, SDWORD and
// FLOAT 4, DOUBLE 8, CHAR, UCHAR and BYTE 1, arrays element after element,
// members of a template type inline; a string member is a u32 index into
// `strings`.
struct XFileObject {
  std::string templateName;
  std::string name;  // empty when the object has none
  std::vector<uint8_t> data;
  std::vector<std::string> strings;
  std::vector<XFileChild> children;
};

// The top-level data objects in file order.
struct XFileDocument {
  std::vector<std::unique_ptr<XFileObject>> objects;
};

// The largest file LoadXFileDocument reads.
constexpr size_t kMaxXFileBytes = 32u << 20;

// Reads a whole file image. False with one line in *error (what and where)
// when the image is not a readable ".x" file; *out is then empty.
bool ReadXFileDocument(const uint8_t* data, size_t size, XFileDocument* out, std::string* error);
// The same for a file, found through the path resolver.
bool LoadXFileDocument(std::string_view path, XFileDocument* out, std::string* error);

}  // namespace plat
