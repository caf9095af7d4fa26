#pragma once
// Video files (AVI and whatever else the container library recognises): the
// first video stream decoded frame by frame into 16-bit 5-5-5 pixels, and
// the first audio stream as PCM blocks read by position, as the classic
// stream-file interface hands them out.
//
// Every read is bounded: a damaged or hostile file gives a clear failure
// (null frames, no audio), never a crash, and no call decodes without end.
// One thread uses a file at a time; the sound is decoded behind it by a
// thread of the file's own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace plat {

// The video stream: frames per second are rate / scale; frames are numbered
// from start to start + length - 1; the frame rectangle is 0, 0, width, height.
struct VideoStreamInfo {
  uint32_t rate = 0, scale = 1;
  int64_t start = 0, length = 0;
  int32_t width = 0, height = 0;
};

// The audio stream as PCM (8-bit unsigned or 16-bit signed, one or two
// channels); length counts blocks (one sample of every channel).
struct AudioStreamInfo {
  WaveFormat format;
  int64_t length = 0;
};

class VideoFileSource;
namespace video {
class AudioTrack;
class MediaInput;
}  // namespace video

class VideoFile {
 public:
  // Opens a file (the path resolver's rules) or an image held in memory.
  // Null when nothing in it can be read; why then says why. A file whose
  // video or audio cannot be decoded opens without that stream.
  static std::unique_ptr<VideoFile> Open(const std::string& fileName, std::string* why);
  static std::unique_ptr<VideoFile> OpenMemory(std::vector<uint8_t> image, std::string* why);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  bool HasVideo() const { return hasVideo_; }
  // The file has a sound stream whose codec is known; its samples are being
  // decoded from the open on.
  bool HasAudio() const { return hasAudio_; }
  // The length is the head's claim until the end of the stream is reached:
  // a file holding fewer frames than its head says is shortened then.
  const VideoStreamInfo& Video() const { return video_; }
  // The sound's format, and the blocks decoded so far (all of them once
  // AudioComplete()).
  AudioStreamInfo Audio() const;
  bool AudioComplete() const;
  // Waits until the whole sound is decoded (tools, tests).
  void WaitForAudio() const;

  // Frame n as width x height 16-bit 5-5-5 pixels (bit 15 clear), top row
  // first. Null when n is outside the stream or the frame cannot be
  // decoded. Valid until the next call. Going backwards decodes again from
  // the stream's start.
  const uint16_t* Frame(int64_t n);
  // Copies up to count blocks from block first into out (outBytes long),
  // of those decoded so far. The number of blocks copied: 0 at or past the end.
  int64_t ReadAudio(int64_t first, int64_t count, uint8_t* out, size_t outBytes) const;

  // Frames decoded so far, all seeks counted (tools, tests).
  int64_t FramesDecoded() const { return framesDecoded_; }

 private:
  VideoFile();
  bool OpenStreams(std::unique_ptr<video::MediaInput> input, std::string* why);
  bool DecodeUpTo(int64_t index);
  bool Rewind();

  std::unique_ptr<VideoFileSource> source_;
  std::unique_ptr<video::AudioTrack> audioTrack_;
  bool hasVideo_ = false, hasAudio_ = false;
  VideoStreamInfo video_;
  WaveFormat audioFormat_;
  std::vector<uint16_t> picture_;
  int64_t pictureIndex_ = -1;  // index (from start) of the frame in picture_
  int64_t lastSeen_ = -1;      // the highest frame index the decoder gave
  int64_t framesDecoded_ = 0;
  bool drained_ = false;  // the decoder gave its last frame
};

}  // namespace plat
