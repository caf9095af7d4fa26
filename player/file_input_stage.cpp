#include "player/file_input_stage.h"

#include <climits>
#include <cstring>
#include <new>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_paths.h"
#include "player/engine_thread.h"
#include "player/player_prefs.h"
#include "player/engine_local.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr size_t kId3v1Bytes = 128;
constexpr size_t kId3v2HeaderBytes = 10;
constexpr size_t kId3v2FooterBytes = 10;

}  // namespace

FileInputStage* CreateFileInputStage(EngineContext* context) {
  return new (std::nothrow) FileInputStage(context);
}

FileInputStage::FileInputStage(EngineContext* context) : InputStage(context) {}

FileInputStage::~FileInputStage() {
  RequestExit();
  if (file) file->Cancel();  // a read blocked on standard input returns now
  EndThread(readerThread);
  std::lock_guard<std::mutex> hold(fileLock);
  file.reset();
}

int32_t FileInputStage::SetUrl(const char* text) {
  try {
    std::string stored;
    if (text && strncmp(text, kFileScheme, 7) == 0) {
      uint32_t length = 0;
      char probe[1];
      UrlToPath(text, probe, &length);  // asks for the size
      std::string path(length, '\0');
      if (UrlToPath(text, path.data(), &length) == kError_Success) {
        path.resize(strlen(path.c_str()));
        stored = std::move(path);
      } else {
        stored = text;
      }
    } else if (text) {
      stored = text;
    }
    EngineLock hold(stageLock);
    url = std::move(stored);
    hasUrl = text != nullptr;
  } catch (const std::bad_alloc&) {
    return kError_AllocationFailed;
  }
  return kError_Success;
}

const char* FileInputStage::GetUrl() { return hasUrl ? url.c_str() : nullptr; }

bool FileInputStage::AcceptsUrl(const char* text, bool* flag) {
  if (!text || strncmp(text, kFileScheme, 7) != 0) return false;
  if (flag) *flag = false;
  return true;
}

int32_t FileInputStage::GetStreamLength(int32_t* length) {
  if (!length) return kError_BadParameter;
  *length = streamLength;
  return kError_Success;
}

int32_t FileInputStage::OpenFile() {
  std::lock_guard<std::mutex> hold(fileLock);
  file = url == "-" ? StreamSource::OpenStandardInput() : StreamSource::OpenPath(url);
  seekable = file && file->seekable();
  if (!file) return 1;
  streamLength = 0;  // unknown for a stream that cannot seek
  audioStart = 0;
  int64_t end = 0;
  if (file->Seek(0, SEEK_END, &end)) {
    streamLength = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
    uint8_t tag[kId3v1Bytes];
    if (end >= static_cast<int64_t>(kId3v1Bytes) &&
        file->Seek(-static_cast<int64_t>(kId3v1Bytes), SEEK_END) &&
        file->Read(tag, kId3v1Bytes) == kId3v1Bytes && memcmp(tag, "TAG", 3) == 0)
      streamLength -= static_cast<int32_t>(kId3v1Bytes);
    file->Seek(0, SEEK_SET);
    SkipId3v2();
    // The tag holds no audio: a large picture would otherwise count as
    // minutes of play time.
    streamLength = audioStart >= streamLength ? 0 : static_cast<int32_t>(streamLength - audioStart);
  } else {
    // Reading the tag of a pipe may wait for its writer: the reader thread
    // does it, where destruction can interrupt the wait.
    tagPending = true;
  }
  return kError_Success;
}

void FileInputStage::SkipId3v2() {
  uint8_t h[kId3v2HeaderBytes];
  size_t got = file->Read(h, sizeof h);
  auto rewind = [&] {
    if (!file->Seek(0, SEEK_SET)) file->Unread(h, got);
  };
  if (got < sizeof h || memcmp(h, "ID3", 3) != 0) return rewind();
  // Versions 2.2 to 2.4; sizes are 7 bits a byte. Anything else is no tag we
  // know, and the decoder's frame search passes over it.
  uint8_t version = h[3];
  bool syncsafe = !((h[6] | h[7] | h[8] | h[9]) & 0x80);
  if (version < 2 || version > 4 || h[4] == 0xFF || !syncsafe) return rewind();
  uint64_t size = uint64_t{h[6]} << 21 | uint64_t{h[7]} << 14 | uint64_t{h[8]} << 7 | h[9];
  if (version == 4 && (h[5] & 0x10)) size += kId3v2FooterBytes;
  // The size counts any extended header and padding.
  if (file->Seek(static_cast<int64_t>(kId3v2HeaderBytes + size), SEEK_SET)) {
    audioStart = static_cast<int64_t>(kId3v2HeaderBytes + size);
    return;
  }
  uint8_t skip[4096];
  while (size > 0) {
    size_t n = size < sizeof skip ? static_cast<size_t>(size) : sizeof skip;
    size_t r = file->Read(skip, n);
    size -= r;
    if (r < n) break;
  }
}

int32_t FileInputStage::StartReading(PullBuffer** buffer) {
  if (readerThread) return kError_InvalidError;  // the reader still uses the buffer
  int32_t kb = kDefaultBufferKB;
  if (!context || !context->prefs || context->prefs->GetInputBufferSize(&kb) != kError_Success)
    kb = kDefaultBufferKB;
  {
    EngineLock hold(stageLock);
    delete outputBuffer;
    outputBuffer = new (std::nothrow) PullBuffer(static_cast<uint32_t>(kb) * 1024, kTailBytes,
                                                 context);
    if (!outputBuffer || outputBuffer->ringSize() == 0) {
      delete outputBuffer;
      outputBuffer = nullptr;
      return kError_AllocationFailed;
    }
  }
  int32_t rc = OpenFile();
  if (rc != kError_Success) {
    PostErrorText("Cannot open file %s.", url.c_str());
    return rc;
  }
  rc = StartReaderThread();
  if (rc != kError_Success) {
    PostErrorText("Could not run the input plugin.");
    return rc;
  }
  if (buffer) *buffer = outputBuffer;
  return kError_Success;
}

int32_t FileInputStage::StartReaderThread() {
  if (readerThread) return kError_Success;
  readerThread = CreateEngineThread();
  if (!readerThread) {
    if (log()) log()->LogError("Could not create filebuffer thread.");
    return kError_ThreadNotCreated;
  }
  if (!readerThread->Start(&FileInputStage::FileReaderThread, this)) {
    delete readerThread;
    readerThread = nullptr;
    if (log()) log()->LogError("Could not create filebuffer thread.");
    return kError_ThreadNotCreated;
  }
  return kError_Success;
}

void FileInputStage::FileReaderThread(void* stage) { static_cast<FileInputStage*>(stage)->ReadLoop(); }

void FileInputStage::ReadLoop() {
  PullBuffer* buffer = outputBuffer;
  wakeSemaphore->Wait();  // nothing to do until the decoder first asks
  {
    std::lock_guard<std::mutex> hold(fileLock);
    if (tagPending && file && !exiting) SkipId3v2();
    tagPending = false;
  }
  while (!exiting) {
    if (paused) {
      pauseSemaphore->Wait();
      continue;
    }
    if (buffer->IsEndOfStream()) {
      wakeSemaphore->Wait();
      continue;
    }
    std::unique_lock<std::mutex> hold(fileLock);
    uint8_t* room = nullptr;
    int32_t rc = buffer->ReserveWrite(&room, kChunkBytes);
    if (rc == kError_Interrupt) break;
    if (rc == kError_Success) {
      size_t got = file ? file->Read(room, kChunkBytes) : 0;
      int32_t committed = buffer->EndWrite(static_cast<uint32_t>(got));
      if (committed != kError_Success) {
        if (log()) log()->LogError("local: EndWrite returned: %d\n", committed);
        break;
      }
      if (got < kChunkBytes) buffer->SetEndOfStream(true);
      continue;
    }
    hold.unlock();
    // Full: the decoder wakes us after reading. Any other answer waits the
    // same way rather than spinning.
    wakeSemaphore->Wait();
  }
  if (log()) log()->LogCategory(EngineLog::kInput, "PMI: filebuffer thread exit\n");
}

int32_t FileInputStage::SeekTo(int64_t* position, int64_t offset, int origin) {
  // A stream that cannot seek is left as it is, without waiting for the file
  // lock: its reader may hold it, waiting for input with a reservation open.
  if (!seekable) {
    if (position) *position = -1;
    return kError_SeekOperationFailed;
  }
  std::lock_guard<std::mutex> hold(fileLock);
  if (!file || !file->seekable()) {
    if (position) *position = -1;
    return kError_SeekOperationFailed;
  }
  if (outputBuffer) outputBuffer->Clear();
  int64_t at = -1;
  const bool fromStart = origin == SEEK_SET;
  bool moved = file->Seek(fromStart ? offset + audioStart : offset, origin, &at);
  if (fromStart && at >= 0) at -= audioStart;
  if (position) *position = at;
  return moved ? kError_Success : kError_SeekOperationFailed;
}

int32_t FileInputStage::FlushBuffer() {
  // The rewind and the clear happen together: a chunk the reader took from
  // the start in between would otherwise be cleared away and lost. A stream
  // that cannot seek has nothing to rewind; its reader may hold the lock.
  if (!seekable) return kError_Success;
  std::lock_guard<std::mutex> hold(fileLock);
  if (!file || !file->seekable()) return kError_Success;
  file->Seek(0, SEEK_SET);
  return AudioStage::FlushBuffer();
}

int32_t FileInputStage::CloseFile() {
  seekable = false;
  if (file) file->Cancel();
  {
    std::lock_guard<std::mutex> hold(fileLock);
    file.reset();
  }
  SignalWake();
  return kError_Success;
}
