/*
 * Gives tests a scratch folder that lives as long as its object, whole-file read and write
 * helpers, and a map of a tree so that two trees can be compared by value. Text goes through the
 * byte writer, which makes parent folders first. The little-endian helpers index with at(), so an
 * offset past the end throws.
 */
#include "test_tree.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp fills in the X's in place, so the pattern must be a writable string; afterwards it
  // holds the real name.
  std::string pattern = (fs::temp_directory_path() / "skysetup-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  // Tests may leave read-only folders; make them writable before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Changing permissions follows a link, so links are skipped to leave their targets alone.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string rel = item.path().lexically_relative(root).string();
    // Links are tested first because is_directory() follows them and would record a linked folder
    // as "/".
    if (item.is_symlink()) {
      out[rel] = "->" + fs::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      out[rel] = "/";
    } else {
      auto bytes = ReadBytes(item.path());
      out[rel] = std::string(bytes.begin(), bytes.end());
    }
  }
  return out;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t o) {
  return b.at(o) | (b.at(o + 1) << 8) | (b.at(o + 2) << 16) | (uint32_t{b.at(o + 3)} << 24);
}

void PutLe32(std::vector<uint8_t>& b, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(o + i) = static_cast<uint8_t>(v >> (8 * i));
}
