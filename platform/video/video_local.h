#pragma once
// Inside the video reader: the byte source and the opened container behind a
// video file, and the sound track decoded on a thread of its own.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sound.h"

namespace plat::video {

// Frames larger than this are refused (memory a hostile header could ask for).
constexpr int kMaxFrameSide = 4096;

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// The decoder of a stream, single-threaded and bounded in frame size; null
// when the codec is unknown or will not open.
CodecPtr OpenDecoder(const AVStream* stream);

// Where a container's bytes come from: a regular file's descriptor (read by
// position, so that two inputs over one file never disturb each other) or a
// memory image shared between inputs.
class MediaInput {
 public:
  // Owns fd.
  explicit MediaInput(int fd);
  explicit MediaInput(std::shared_ptr<const std::vector<uint8_t>> image);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // A second input over the same bytes with its own position; null when the
  // descriptor cannot be duplicated.
  std::unique_ptr<MediaInput> Another() const;
  int64_t Size() const { return size_; }
  int Read(uint8_t* buf, int size);
  int64_t Seek(int64_t offset, int whence);

 private:
  int fd_ = -1;
  std::shared_ptr<const std::vector<uint8_t>> image_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// A container opened over an input: only the classic stream files, and
// nothing a file names is ever opened.
class Container {
 public:
  explicit Container(std::unique_ptr<MediaInput> input) : input_(std::move(input)) {}
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // Reads the head and the streams' information; false with why.
  bool Open(std::string* why);
  AVFormatContext* format = nullptr;
  const MediaInput& Input() const { return *input_; }

 private:
  std::unique_ptr<MediaInput> input_;
  AVIOContext* io_ = nullptr;
};

// The PCM the sound track plays as: eight-bit sources stay eight-bit,
// everything else becomes 16-bit; more than two channels mix down to two.
// False when the stream's parameters make no playable sound.
bool PlayableFormat(const AVStream* stream, WaveFormat* out);

// A sound track decoded whole into memory by a thread of its own, so that
// opening a file with a long track costs its caller nothing. The blocks
// decoded so far can be read at any time from any thread.
class AudioTrack {
 public:
  // Starts decoding stream `stream` of the container read through `input`
  // (an input of the track's own) into `format`; the container is opened by
  // the thread too.
  AudioTrack(std::unique_ptr<MediaInput> input, int stream, const WaveFormat& format);
  // Stops the thread, waiting for at most one packet.
  ~AudioTrack();
  AudioTrack(const AudioTrack&) = delete;
  AudioTrack& operator=(const AudioTrack&) = delete;

  const WaveFormat& Format() const { return format_; }
  // Blocks decoded so far; final once Complete().
  int64_t Length() const;
  bool Complete() const;
  void WaitUntilComplete() const;
  // As VideoFile::ReadAudio, over the blocks decoded so far.
  int64_t Read(int64_t first, int64_t count, uint8_t* out, size_t outBytes) const;

 private:
  void Run();
  void Decode(AVFormatContext* format);
  void Append(const uint8_t* bytes, size_t size);
  void Finish();

  std::unique_ptr<MediaInput> input_;  // until the thread opens its container
  const int stream_;
  const WaveFormat format_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable completed_;
  // The PCM in blocks that never move once written, so that appending never
  // copies what is there and a reader never waits long.
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t bytes_ = 0;
  bool complete_ = false;
  bool full_ = false;  // the memory cap reached: the track plays its start
  std::thread thread_;
};

}  // namespace plat::video
