#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// The engine log. The program names it but never opens it, so writing costs a
// test of one pointer; Open exists so the format can be checked.
class EngineLog {
 public:
  enum Category : uint32_t { kMain = 0, kDecode = 1, kInput = 2, kOutput = 3, kPerf = 4 };

  explicit EngineLog(const char* fileName);
  virtual ~EngineLog();
  EngineLog(const EngineLog&) = delete;
  EngineLog& operator=(const EngineLog&) = delete;

  // Opens (appending) the named file. Nothing in the program calls it.
  bool Open();

  // "Error: <text>" when open.
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "<Category>: <text>" when open and bit (category mod 32) of categoryMask is
  // set, answering 0; with the bit clear answers the bit and writes nothing.
  uint32_t LogCategory(uint32_t category, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  const std::string& name() const { return name_; }

  uint32_t categoryMask = 0;

 private:
  std::atomic<FILE*> file_{nullptr};
  std::string name_;
  std::mutex writeLock_;
};
