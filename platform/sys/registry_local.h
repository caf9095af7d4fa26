#pragma once
// The registry store's tree and its file image, shared by the store and its
// file reader and writer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/registry.h"

namespace plat {

// An open handle names its key by path, so it survives the store being read
// again from disk; a handle whose key has gone answers kRegKeyDeleted.
struct RegistryKeyObject {
  int root = 0;                   // index into RegistryTree::roots
  std::vector<std::string> path;  // the keys' own spellings below the root
};

namespace registry {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxValueSize = 16u << 20;
constexpr size_t kMaxFileSize = 64u << 20;

struct FoldLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct Value {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

struct Node {
  std::map<std::string, std::unique_ptr<Node>, FoldLess> children;
  std::map<std::string, Value, FoldLess> values;
};

constexpr int kRootCount = 2;
extern const char* const kRootNames[kRootCount];  // in the file: "HKCU", "HKLM"

struct RegistryTree {
  Node roots[kRootCount];
};

// The whole tree as the store file's text.
std::string WriteRegistryFile(const RegistryTree& tree);
// Reads a store file image; on failure `out` is left empty and `error` says
// what was wrong and where.
bool ParseRegistryFile(std::string_view text, RegistryTree& out, std::string& error);

}  // namespace registry
}  // namespace plat
