#pragma once
#include <cstdint>
#include <cstdio>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "mpegaudio/mpegaudio.h"
#include "player/audio_stage.h"

class EventBuffer;

// What a VBR header at the start of a stream tells: its flags, and the frame
// count and table of contents when their flag bits are set.
struct VbrHeaderInfo {
  uint32_t flags = 0;
  uint32_t frameCount = 0;            // flag bit 0
  std::unique_ptr<uint8_t[]> toc;     // 100 entries, flag bit 2
  bool HasFrameCount() const { return (flags & 1) != 0; }
  bool HasToc() const { return (flags & 4) != 0 && toc; }
};

// Reads the VBR header of the frame whose header starts at data; false when
// there is none. Never reads outside the length bytes.
bool ReadVbrHeader(const uint8_t* data, uint32_t length, VbrHeaderInfo* info);

// Whether the frame whose header starts at data needs more than the length
// bytes (a file cut inside its last frame); false when no frame header is
// there. Never reads outside the length bytes.
bool FrameIsCutShort(const uint8_t* data, uint32_t length);

// Decoder-stage results besides the engine's codes.
enum : int32_t {
  kError_NoFrameSync = 1001,
  kError_DecoderInitFailed = 1002,
  kError_DecoderThreadFailed = 1003,
};

// The middle stage: MPEG audio from the input PullBuffer to PCM blocks (one
// per frame) in an EventBuffer, with format, frame-number and end marks.
class Mp3DecoderStage : public DecoderStage {
 public:
  // Bytes searched for the first frames of a stream.
  static constexpr uint32_t kHeadBytes = 4323;
  // Bytes read for one frame: the longest frame (layer II at 384 kbit/s and
  // 32 kHz with padding is 1,729 bytes) fits whole.
  static constexpr uint32_t kFrameReadBytes = 2882;
  static constexpr uint32_t kEventBufferBytes = 64512;

  explicit Mp3DecoderStage(EngineContext* context);
  ~Mp3DecoderStage() override;

  int32_t FlushBuffer() override;
  int32_t Attach(PullBuffer* input, PullBuffer** output) override;
  int32_t SeekToFrame(int32_t frame) override;
  int32_t SetupDecoder() override;
  void SetInputStage(InputStage* stage) override;
  void SetOutputStage(OutputStage* stage) override;
  int32_t SetEqualizerEnabled(bool enabled) override;
  int32_t SetEqualizerGains(const float* gains) override;
  int32_t ListExtensions(std::vector<std::string>* extensions) override;
  int32_t GetTrackSeconds(const char* url, float* seconds) override;
  bool CanDecode(const char* url) override;
  int32_t ExtractMediaInfo(const char* url, MetaData* metadata) override;

  // The results behind CanDecode and ExtractMediaInfo.
  int32_t CanDecodeResult();
  int32_t ExtractMediaInfoResult();

  struct Timing {
    float totalSeconds = 0;
    float msPerFrame = 0;
    int32_t frameCount = 0;
    int32_t sampleRate = 0;
    int32_t layer = 0;
  };
  int32_t ComputeTrackTiming(Timing* timing);

  // For tests.
  const MpegFrameHeader& frameHeader() const { return header; }
  const VbrHeaderInfo* vbr() const { return vbrHeader.get(); }
  int32_t lastFrameLength() const { return frameLength; }

  static int32_t SampleRateOf(const MpegFrameHeader& h);
  static int32_t LayerOf(const MpegFrameHeader& h);
  static int32_t SamplesPerFrameOf(const MpegFrameHeader& h);

 private:
  static void DecoderThread(void* stage);
  void RunDecoder();
  // 0 and a pointer to n bytes of the stream (not consumed), or an answer.
  // With waitForData clear, kError_NoDataAvailable comes back instead of a
  // wait (the frame loop must not wait holding its block reservation).
  int32_t ReadFrameBytes(uint32_t n, bool allowBuffering, uint8_t** out, bool waitForData = true);
  // Gives back what ReadFrameBytes handed out, consuming `consume` bytes.
  void FinishFrameRead(uint32_t consume);
  int32_t GetHeadInfo();
  int32_t ResyncToFrame();
  // Whether the three bytes at p may begin a frame: a sync, and once the
  // stream is found, the header of one of its frames.
  bool IsStreamSync(const uint8_t* p) const;
  int32_t InitDecoder();

  InputStage* inputStage = nullptr;
  OutputStage* outputStage = nullptr;
  int32_t blockBytes = 0;
  int32_t frameLength = -1;
  bool streamFound = false;  // three consistent headers were found
  int32_t streamBufferInterval = 3;
  int32_t bufferCap = 65536;
  int32_t streamLength = 0;
  MpegFrameHeader header{};
  int32_t bitrate = 0;
  int32_t frameCount = -1;
  EngineThread* decoderThread = nullptr;
  // Set by a seek on the event thread while the decoder thread counts frames.
  std::atomic<int32_t> frameNumber{0};
  int32_t (*decoderInit)(const MpegFrameHeader*, int32_t, int32_t, int32_t, uint32_t, int32_t) =
      nullptr;
  int32_t (*decoderGetFormat)(MpegOutputFormat*) = nullptr;
  MpegDecodeResult (*decoderDecode)(const uint8_t*, uint32_t, void*) = nullptr;
  std::unique_ptr<VbrHeaderInfo> vbrHeader;
  FILE* directFile = nullptr;
  std::vector<uint8_t> directBuffer;
  EventBuffer* eventBuffer = nullptr;  // == outputBuffer
};

// A new decoder stage; null when memory runs out.
Mp3DecoderStage* CreateMp3DecoderStage(EngineContext* context);
