#pragma once
// Shared by the path resolver, the listings and the file helpers.
#include <string>
#include <string_view>
#include <vector>

namespace plat::detail {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

inline char FoldCase(char c) {
  // ASCII only: the data's names are ASCII, and byte-wise folding cannot split
  // a multi-byte UTF-8 character.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b);
// Orders names as the classic file systems list them: case folded, then bytes.
bool LessNoCase(std::string_view a, std::string_view b);

// The path without a drive prefix, split at either separator; empty parts
// (doubled separators) dropped, "." and ".." kept for the resolver.
struct SplitPath {
  bool absolute = false;
  std::vector<std::string> parts;
};
SplitPath SplitProgramPath(std::string_view path);

}  // namespace plat::detail
