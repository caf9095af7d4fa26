#pragma once
// Declarations shared by the engine's own files only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class PlayerPrefs;

// One preference default: a text, a boolean or an integer.
struct PrefDefault {
  enum Kind { kText, kBool, kInt } kind;
  const char* name;
  const char* text;
  int32_t number;
};

extern const PrefDefault kBasePrefDefaults[];
extern const size_t kBasePrefDefaultCount;

// Reads each preference of the table with its type and writes the default only
// when the read answers kError_NoPreferenceValue.
int32_t WriteDefaults(PlayerPrefs& prefs, const PrefDefault* table, size_t count,
                      uint32_t textBufferSize);

// A byte stream the input stage reads: a file or standard input. Reads wait
// on the descriptor and on a cancel pipe, so a read blocked on a pipe or
// terminal returns as soon as Cancel is called.
class StreamSource {
 public:
  static std::unique_ptr<StreamSource> OpenPath(const std::string& path);
  static std::unique_ptr<StreamSource> OpenStandardInput();
  ~StreamSource();
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  bool seekable() const { return seekable_; }
  // origin: SEEK_SET, SEEK_CUR or SEEK_END. False (nothing moved) when the
  // stream cannot seek or the position is invalid.
  bool Seek(int64_t offset, int origin, int64_t* position = nullptr);
  // Reads up to n bytes; fewer only at the end, on an error or when cancelled.
  size_t Read(uint8_t* out, size_t n);
  // Puts bytes back in front of the stream (for a stream that cannot seek).
  void Unread(const uint8_t* bytes, size_t n);
  // Makes a waiting Read return now, and every later one at once.
  void Cancel();

 private:
  StreamSource(FILE* file, int fd, bool ownsFd);

  FILE* file_;      // owned when opened by path
  int fd_;
  bool ownsFd_;
  bool seekable_;
  int cancelPipe_[2] = {-1, -1};
  std::vector<uint8_t> pushedBack_;
};
