#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "player/audio_stage.h"

class StreamSource;

// The input stage for local files and, for the name "-", standard input. A
// reader thread fills the PullBuffer 8,192 bytes at a time. ID3v2 tags at the
// start are skipped (every version); a trailing ID3v1 tag is read but not
// counted. The stream is the audio between them: its length leaves both tags
// out, and a seek from the start counts from the end of the leading tag.
class FileInputStage : public InputStage {
 public:
  static constexpr uint32_t kChunkBytes = 8192;
  static constexpr uint32_t kTailBytes = 8192;
  static constexpr int32_t kDefaultBufferKB = 64;

  explicit FileInputStage(EngineContext* context);
  // Ends the reader thread from wherever it waits, then closes the stream.
  ~FileInputStage() override;

  int32_t FlushBuffer() override;
  int32_t SetUrl(const char* text) override;
  int32_t CloseFile() override;
  int32_t OpenFile() override;
  const char* GetUrl() override;
  int32_t StartReading(PullBuffer** buffer) override;
  int32_t SeekTo(int64_t* position, int64_t offset, int origin) override;
  bool AcceptsUrl(const char* url, bool* flag) override;
  int32_t GetStreamLength(int32_t* length) override;
  virtual int32_t StartReaderThread();

 private:
  static void FileReaderThread(void* stage);
  void ReadLoop();
  void SkipId3v2();

  std::unique_ptr<StreamSource> file;
  std::mutex fileLock;  // one read or seek of `file` at a time
  // Whether the open stream can seek, readable without fileLock: the reader
  // holds that lock through a read of a pipe that may wait for its writer.
  std::atomic<bool> seekable{false};
  int32_t streamLength = 0;
  int64_t audioStart = 0;  // bytes of the leading tag skipped
  bool tagPending = false;  // a leading tag of a stream that cannot seek
  EngineThread* readerThread = nullptr;
};

// A new FileInputStage; null when memory runs out.
FileInputStage* CreateFileInputStage(EngineContext* context);
