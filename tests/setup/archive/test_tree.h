#pragma once
// Temporary folders and small file trees for the archive tests.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
// Deterministic filler bytes.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

// Every file and folder beneath root, by relative path; folders map to "/".
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset);
void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
