/*
 * Runs each case inside its own empty folder, so relative file names reach what WriteFile put
 * there, and sets the grid dimensions, cell size and height scale beforehand. Word reads the
 * global height grid, and Height and Class split such a word into its fields.
 */
#pragma once
// A scratch folder as the current folder and a world whose geometry is put
// back after each case.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/paths.h"
#include "world/scene_world.h"

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousFolder_ = plat::GetCurrentFolder();
    // The process id and case name keep test processes running side by side out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("terrain_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(plat::SetCurrentFolder(folder_.string()));
    gWorld.bucketCols = 30;
    gWorld.bucketRows = 25;
    gWorld.cellSize = 40.0f;
    gHeightScale = 0.15f;
  }
  void TearDown() override {
    gWorld.FreeGrids();
    // Leave the folder before deleting it, since some platforms refuse to remove a current folder.
    plat::SetCurrentFolder(previousFolder_);
    std::filesystem::remove_all(folder_);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomically((folder_ / name).string(), bytes.data(), bytes.size()));
  }
  static uint32_t Word(int column, int row) {
    return gHeightGrid[column + static_cast<size_t>(row) * gWorld.GridColumns()];
  }
  static uint32_t Height(uint32_t w) { return w & kCellHeightMask; }
  static uint32_t Class(uint32_t w) { return (w & kCellClassMask) >> kCellClassShift; }

  std::filesystem::path folder_;
  std::string previousFolder_;
};

// Low byte first: 0x1234 is stored as 34 12. The buffer must already reach past at + 1.
inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
