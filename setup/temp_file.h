#pragma once
// A file written beside its target under a temporary name and renamed over
// the target only when complete, so a failure never leaves a half-written
// target behind.
#include <cstdio>
#include <filesystem>
#include <string>

class TempFile {
 public:
  explicit TempFile(std::filesystem::path target);
  ~TempFile();   // removes the temporary file unless committed
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Open();
  FILE* Stream() const { return stream_; }
  // Flushes, sets the permission bits (0644, or 0755 for a program; the
  // process umask applies) and renames over the target.
  bool Commit(bool executable = false);
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  FILE* stream_ = nullptr;
  bool committed_ = false;
  std::string error_;
};

// True when the bytes start like a program: an ELF image or a "#!" script.
bool LooksExecutable(const unsigned char* data, size_t size);
