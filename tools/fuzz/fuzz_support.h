#pragma once
// Helpers for the fuzz targets: a private scratch folder per process, made
// the layer's current folder, and inputs written there as files for the
// readers that take a name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys/paths.h"

namespace fuzz {

// <tmp>/sky-fuzz-<pid>: made once, emptied at exit. Also the layer's current
// folder and the home of the registry store, so nothing of the user's is read.
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path d = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                              ("sky-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d / "config");
    setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
    setenv("HOME", d.c_str(), 1);
    plat::SetCurrentFolder(d.string());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Scratch(), ignored);
    });
    return d;
  }();
  return dir;
}

// Writes the bytes as Scratch()/name; the path is returned.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = Scratch() / name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path.string();
}

}  // namespace fuzz
