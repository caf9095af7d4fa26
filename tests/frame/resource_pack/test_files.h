#pragma once
// Fixture makers for the package and picture tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testfiles {

// A package image of the given (name, bytes) entries, data back to back.
std::vector<uint8_t> MakePackage(const std::vector<std::pair<std::string, std::string>>& files);
// A fresh empty folder under the suite's build folder.
std::string FreshFolder(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A JPEG of w x h with a colour gradient (components 3) or grey (1).
std::vector<uint8_t> MakeJpeg(int w, int h, int components);
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v);

}  // namespace testfiles
