#pragma once
// The default data set generated into a private folder named after the
// running test, made the current folder and the install folder while the
// test runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dataset/generate.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "platform/sys/paths.h"

class DataSetFolder {
 public:
  ~DataSetFolder() { Remove(); }

  ::testing::AssertionResult Make(const std::string& prefix) {
    previous_ = plat::GetCurrentFolder();
    base = std::filesystem::temp_directory_path() /
           (prefix + "_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder = (base / "dist").string();
    std::filesystem::remove_all(base);
    std::string error;
    dataset::GenerateDataSet(folder, &error);
    if (!error.empty()) return ::testing::AssertionFailure() << error;
    if (!plat::SetCurrentFolder(folder)) return ::testing::AssertionFailure() << "no " << folder;
    std::strncpy(gInstallDir, folder.c_str(), sizeof gInstallDir - 1);
    made_ = true;
    return ::testing::AssertionSuccess();
  }

  // Back to the folder the test started in; the data set is deleted.
  void Remove() {
    if (!made_) return;
    made_ = false;
    plat::SetCurrentFolder(previous_);
    std::filesystem::remove_all(base);
    gInstallDir[0] = '\0';
  }

  std::filesystem::path base;  // holds the install folder
  std::string folder;          // the install folder
 private:
  std::string previous_;
  bool made_ = false;
};
