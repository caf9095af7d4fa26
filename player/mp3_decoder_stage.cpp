/*
 * Decodes MPEG audio from the input buffer into PCM blocks in the event buffer, on its own thread.
 * Attach creates the buffer and the thread, which sleeps until first woken, then finds the stream,
 * posts the track information, sets up the decoder and enters the decode loop. Reads go through
 * ReadFrameBytes, and each successful one is closed by FinishFrameRead, which says how much was
 * used. While directFile is set the same two methods read that file instead, so a track's length
 * can be worked out without an input stage. The stream header kept in header guides resyncs,
 * timing and setup.
 */
#include "player/mp3_decoder_stage.h"

#include <climits>
#include <cstring>
#include <new>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_paths.h"
#include "player/engine_thread.h"
#include "player/player_prefs.h"

namespace {

constexpr int32_t kHeadTries = 32;
constexpr int32_t kReduction = 0;
constexpr int32_t kOutputMode = 0;  // both channels, 16-bit
constexpr int32_t kFrequencyLimit = 24000;
constexpr const char* kCannotPlay =
    "Quillmar cannot play this file/stream. This file/stream may be corrupted.";
constexpr const char* kCannotRead = "Cannot read MP3 data from input plugin.";
constexpr const char* kCannotWrite = "Cannot write audio data to output buffer.";

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Bitrate and padding are not compared, since they may change from frame to frame within one
// stream.
bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
  return a.sampleRateIndex == b.sampleRateIndex && a.layerCode == b.layerCode && a.id == b.id &&
         a.mode == b.mode && a.syncKind == b.syncKind;
}

}  // namespace

// Tells whether the frame at data runs past length. The computed length leaves padding out, so it
// is added here: a layer III frame of 417 bytes with its padding bit set needs 418, and 417 held
// bytes are too few.
bool FrameIsCutShort(const uint8_t* data, uint32_t length) {
  if (!data || length > INT32_MAX) return false;
  MpegFrameHeader h{};
  const int32_t bytes = ComputeMpegFrameLength(data, static_cast<int32_t>(length), &h);
  if (bytes <= 0) return false;  // no frame here: the decoder says so
  const uint32_t slot = h.layerCode == 3 ? 4 : 1;  // layer I pads by a 4-byte slot
  return static_cast<uint32_t>(bytes) + slot * static_cast<uint32_t>(h.paddingBit) > length;
}

// Looks for the "Xing" header in the first frame and takes the frame count and seek table from it.
// False leaves info untouched; true may still come with flags cleared for fields that could not be
// read.
bool ReadVbrHeader(const uint8_t* data, uint32_t length, VbrHeaderInfo* info) {
  if (!data || length < 4 || !info) return false;
  const bool mono = (data[3] & 0xC0) == 0xC0;
  const bool mpeg1 = (data[1] & 0x08) != 0;
  // The header follows the 4-byte frame header and the layer III side information: 4 + 32 = 36 for
  // MPEG 1 stereo, 4 + 17 = 21 for MPEG 1 mono or lower-rate stereo, 4 + 9 = 13 for lower-rate
  // mono.
  uint32_t at = mpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
  // at is compared first because length - at is unsigned and would wrap if at were larger.
  auto have = [&](uint32_t n) { return at <= length && length - at >= n; };
  if (!have(8) || memcmp(data + at, "Xing", 4) != 0) return false;
  at += 4;
  info->flags = BigEndian32(data + at);
  at += 4;
  info->toc.reset();
  info->frameCount = 0;
  // A field the read does not hold is taken as absent.
  if (info->flags & 1) {
    // The fields lie one after another, so when this one is missing the later ones are too, and
    // their bits go with it: flags 7 becomes 0.
    if (!have(4)) { info->flags &= ~7u; return true; }
    info->frameCount = BigEndian32(data + at);
    at += 4;
  }
  if (info->flags & 2) {
    if (!have(4)) { info->flags &= ~6u; return true; }
    // The byte count is stepped over, not kept; the seek table starts after it.
    at += 4;
  }
  if (info->flags & 4) {
    if (!have(100)) { info->flags &= ~4u; return true; }
    info->toc.reset(new (std::nothrow) uint8_t[100]);
    if (!info->toc) { info->flags &= ~4u; return true; }
    memcpy(info->toc.get(), data + at, 100);
  }
  return true;
}

// Row 0 holds the MPEG 2 rates and row 1 those of MPEG 1; syncKind 2 halves the rate, 22050 to
// 11025. The reserved index 3 gives 1 and is not halved, so callers can divide by the result.
int32_t Mp3DecoderStage::SampleRateOf(const MpegFrameHeader& h) {
  static const int32_t kRates[2][4] = {{22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}};
  int32_t rate = kRates[h.id ? 1 : 0][h.sampleRateIndex & 3];
  if (h.syncKind == 2 && rate > 1) rate /= 2;
  return rate;
}

int32_t Mp3DecoderStage::LayerOf(const MpegFrameHeader& h) {
  static const int32_t kLayers[4] = {0, 3, 2, 1};
  return kLayers[h.layerCode & 3];
}

int32_t Mp3DecoderStage::SamplesPerFrameOf(const MpegFrameHeader& h) {
  return h.layerCode == 1 && (h.id == 0 || h.syncKind == 2) ? 576 : 1152;
}

Mp3DecoderStage::Mp3DecoderStage(EngineContext* engineContext) : DecoderStage(engineContext) {}

Mp3DecoderStage* CreateMp3DecoderStage(EngineContext* context) {
  return new (std::nothrow) Mp3DecoderStage(context);
}

Mp3DecoderStage::~Mp3DecoderStage() { EndThread(decoderThread); }

// Before Attach there is no event buffer and nothing to clear, which counts as success.
int32_t Mp3DecoderStage::FlushBuffer() {
  return eventBuffer ? eventBuffer->ClearMarks() : kError_Success;
}

void Mp3DecoderStage::SetInputStage(InputStage* stage) {
  DecoderStage::SetInputStage(stage);
  inputStage = stage;
}

void Mp3DecoderStage::SetOutputStage(OutputStage* stage) {
  DecoderStage::SetOutputStage(stage);
  outputStage = stage;
}

// The event buffer and the thread are made once; a later call only changes the input buffer and
// hands out the same event buffer. The input is set before the thread starts, because the thread
// reads from it.
int32_t Mp3DecoderStage::Attach(PullBuffer* input, PullBuffer** output) {
  SetInputBuffer(input);
  if (!eventBuffer) {
    // This size is provisional: SetupDecoder resizes the buffer once the block size is known.
    eventBuffer = new (std::nothrow) EventBuffer(kEventBufferBytes, 0, context);
    if (!eventBuffer) return kError_AllocationFailed;
    outputBuffer = eventBuffer;
  }
  if (!decoderThread) {
    decoderThread = CreateEngineThread();
    if (!decoderThread) return kError_DecoderThreadFailed;
    if (!decoderThread->Start(&Mp3DecoderStage::DecoderThread, this)) {
      // Clearing the pointer lets a later Attach try again.
      delete decoderThread;
      decoderThread = nullptr;
      return kError_DecoderThreadFailed;
    }
  }
  if (output) *output = eventBuffer;
  return kError_Success;
}

// Gives a view of the next n bytes without consuming them; FinishFrameRead then moves on. With
// waitForData false an empty buffer is reported at once, which the decode loop needs so that it
// can close its write reservation before it waits.
int32_t Mp3DecoderStage::ReadFrameBytes(uint32_t n, bool, uint8_t** out, bool waitForData) {
  if (directFile) {
    try {
      directBuffer.assign(n, 0);
    } catch (const std::bad_alloc&) {
      return kError_AllocationFailed;
    }
    long at = ftell(directFile);
    size_t got = fread(directBuffer.data(), 1, n, directFile);
    // The position goes back, so that FinishFrameRead alone decides how far the file advances.
    fseek(directFile, at, SEEK_SET);
    *out = directBuffer.data();
    return got == n ? kError_Success : kError_StreamEnded;
  }
  // Network buffering: the file input never streams from the network.
  for (;;) {
    int32_t rc = inputBuffer->ReserveRead(out, n);
    if (rc != kError_NoDataAvailable || !waitForData) return rc;
    // The reader may be asleep on a full buffer or waiting for its first wake. Waiting here
    // without waking it could leave both threads asleep.
    if (inputStage) inputStage->SignalWake();
    if (WaitForWake()) return kError_Interrupt;
  }
}

// A count of 0 ends the read and keeps every byte for the next one.
void Mp3DecoderStage::FinishFrameRead(uint32_t consume) {
  if (directFile) {
    fseek(directFile, static_cast<long>(consume), SEEK_CUR);
    return;
  }
  inputBuffer->FinishRead(consume);
}

// Finds the start of the stream by asking for three matching frame headers in a row, as a single
// sync pattern can turn up by chance in other data. Each failed attempt moves on to a later sync,
// for at most kHeadTries attempts.
int32_t Mp3DecoderStage::GetHeadInfo() {
  for (int32_t attempt = 0; attempt < kHeadTries; ++attempt) {
    uint8_t* data = nullptr;
    int32_t rc = ReadFrameBytes(kHeadBytes, false, &data);
    if (rc == kError_StreamEnded || rc == kError_Interrupt) return rc;
    if (rc != kError_Success) {
      PostErrorText("%s", kCannotRead);
      return rc;
    }
    uint32_t at = 0;
    int32_t accepted = 0;
    uint32_t firstAt = 0;
    MpegFrameHeader previous{};
    while (accepted < 3) {
      if (at >= kHeadBytes) break;
      MpegFrameHeader found{};
      int32_t rate = 0, skip = 0;
      int32_t length = FindMpegFrameHeader(data + at, kHeadBytes - at, &found, &rate, &skip);
      if (length <= 0) break;
      if (accepted > 0 &&
          (length >= static_cast<int32_t>(kFrameReadBytes) - 1 ||
           (found.layerCode != 1 && found.layerCode != 2) || !SameStream(found, previous)))
        break;
      // These are overwritten at each accepted header, so on success they describe the third
      // frame, not the first.
      header = found;
      bitrate = rate;
      frameLength = length;
      if (accepted == 0) firstAt = at + static_cast<uint32_t>(skip);
      previous = found;
      ++accepted;
      // Steps to where the next frame should begin: 10 bytes skipped, a frame of 417 and 1 of
      // padding put the next search at 428.
      at += static_cast<uint32_t>(skip) + static_cast<uint32_t>(length) +
            static_cast<uint32_t>(found.paddingBit);
    }
    if (accepted == 3) {
      // The VBR header sits in the first frame, wherever its sync was found.
      auto info = std::make_unique<VbrHeaderInfo>();
      if (ReadVbrHeader(data + firstAt, kHeadBytes - firstAt, info.get()))
        vbrHeader = std::move(info);
      else
        vbrHeader.reset();
      // Nothing is consumed, so decoding starts with the very frames examined here.
      FinishFrameRead(0);
      // From now on IsStreamSync accepts only headers that fit this stream.
      streamFound = true;
      return kError_Success;
    }
    FinishFrameRead(0);
    rc = ResyncToFrame();
    if (rc != kError_Success) return rc;
  }
  return kError_NoFrameSync;
}

// Moves the input forward to a later sync. The search starts at offset 1, so the place that just
// failed is not found again.
int32_t Mp3DecoderStage::ResyncToFrame() {
  constexpr uint32_t n = kFrameReadBytes;
  for (;;) {
    uint8_t* data = nullptr;
    int32_t rc = ReadFrameBytes(n, true, &data);
    if (rc == kError_StreamEnded && !directFile && inputBuffer->IsEndOfStream()) {
      // Fewer than n bytes are left: search what there is.
      uint32_t held = inputBuffer->held();
      if (held > 1) rc = ReadFrameBytes(held, true, &data);
      if (rc == kError_Success) {
        uint32_t sync = 0;
        // IsStreamSync looks at three bytes, so i stops at the last offset with two more after it.
        for (uint32_t i = 1; i + 2 < held; ++i)
          if (IsStreamSync(data + i)) {
            sync = i;
            break;
          }
        if (sync >= 2) {
          FinishFrameRead(sync);
          return kError_Success;
        }
        // With no sync in the remainder, all of it is consumed and the stream counts as ended.
        FinishFrameRead(sync ? 1 : held);
        if (sync) continue;
        return kError_StreamEnded;
      }
    }
    if (rc == kError_StreamEnded || rc == kError_Interrupt) return rc;
    if (rc != kError_Success) {
      PostErrorText("%s", kCannotRead);
      return rc;
    }
    uint32_t sync = 0;
    for (uint32_t i = 1; i + 2 < n; ++i)
      if (IsStreamSync(data + i)) {
        sync = i;
        break;
      }
    // Without a sync the last two bytes stay: a sync may begin there.
    uint32_t skip = sync ? sync : n - 3;
    // Skipping n - 3 keeps three bytes. Offset n - 3 was already tried and the next search starts
    // at 1, so it begins with the old offset n - 2.
    FinishFrameRead(skip);
    if (sync >= 2) return kError_Success;
  }
}

bool Mp3DecoderStage::IsStreamSync(const uint8_t* p) const {
  if (p[0] != 0xFF || (p[1] >> 4) < 0xE) return false;
  // While the stream is still being looked for there is no header to compare with, so the bare
  // sync bits are enough.
  if (!streamFound) return true;
  // Within a stream found, a sync must begin a header of that stream: the
  // bytes of frame data (where a seek lands, or damage leaves the reader)
  // hold look-alikes, and decoding one gives noise for a good frame.
  const int32_t kind = (p[1] >> 4) == 0xF ? 1 : 2;
  // For the bytes FF FB 90 this gives kind 1, id 1, layer code 1 (layer III), rate index 0 and
  // bitrate index 9. Bitrate index 15 is not allowed in a header.
  const int32_t id = (p[1] >> 3) & 1, layer = (p[1] >> 1) & 3;
  const int32_t rateIndex = (p[2] >> 2) & 3, bitrateIndex = p[2] >> 4;
  return kind == header.syncKind && id == header.id && layer == header.layerCode &&
         rateIndex == header.sampleRateIndex && bitrateIndex != 15;
}

bool Mp3DecoderStage::CanDecode(const char*) { return CanDecodeResult() == kError_Success; }

// Needs an input buffer or an open directFile. Success means that header, bitrate and frameLength
// are filled in.
int32_t Mp3DecoderStage::CanDecodeResult() {
  if (!inputBuffer && !directFile) return kError_PluginNotInitialized;
  int32_t rc = GetHeadInfo();
  if (rc != kError_Success) return rc;
  int32_t seconds = 0;
  streamBufferInterval =
      context && context->prefs && context->prefs->GetStreamBufferInterval(&seconds) == 0
          ? seconds : 3;
  return kError_Success;
}

// Works out rate, frame count and play time from the stream header and the stream's length. The
// members streamLength and frameCount are set on the way, and SeekToFrame and
// ExtractMediaInfoResult use them later.
int32_t Mp3DecoderStage::ComputeTrackTiming(Timing* t) {
  *t = Timing{};
  if (!inputStage && !directFile) return kError_NullValue;
  // A frameLength of -1 means the head has not been read yet.
  if (frameLength == -1) {
    int32_t rc = GetHeadInfo();
    if (rc != kError_Success) return rc;
  }
  streamLength = 0;
  if (directFile) {
    long at = ftell(directFile);
    fseek(directFile, 0, SEEK_END);
    streamLength = static_cast<int32_t>(ftell(directFile));
    fseek(directFile, at, SEEK_SET);
  } else if (inputStage->GetStreamLength(&streamLength) != kError_Success) {
    streamLength = 0;
  }
  t->sampleRate = SampleRateOf(header);
  t->layer = LayerOf(header);
  // 1152 samples at 44100 Hz last about 26.12 ms.
  t->msPerFrame = static_cast<float>(SamplesPerFrameOf(header)) * 1000.0f /
                  static_cast<float>(t->sampleRate);
  if (streamLength != 0 && frameLength > 0) {
    // The VBR header's own count wins, as frames of varying size cannot be counted by division.
    // Otherwise 4,170,000 bytes in frames of 417 make 10,000 frames, about 261 seconds.
    frameCount = vbrHeader && vbrHeader->HasFrameCount()
                     ? static_cast<int32_t>(vbrHeader->frameCount)
                     : static_cast<int32_t>(static_cast<uint32_t>(streamLength) /
                                            static_cast<uint32_t>(frameLength));
    t->totalSeconds = t->msPerFrame * static_cast<float>(frameCount) * 0.001f;
  } else {
    // With the length unknown, as for a pipe, the count is -1 and totalSeconds keeps its initial
    // value.
    frameCount = -1;
  }
  t->frameCount = frameCount;
  return kError_Success;
}

int32_t Mp3DecoderStage::ExtractMediaInfo(const char*, MetaData*) {
  return ExtractMediaInfoResult();
}

int32_t Mp3DecoderStage::ExtractMediaInfoResult() {
  Timing t;
  int32_t rc = ComputeTrackTiming(&t);
  if (rc != kError_Success) return rc;
  auto* info = new (std::nothrow) TrackInfoEvent();
  auto* params = new (std::nothrow) MpegParamsEvent();
  // Both events are tested together; deleting the one that is null does nothing.
  if (!info || !params) {
    delete info;
    delete params;
    return kError_AllocationFailed;
  }
  info->totalSeconds = t.totalSeconds;
  const char* url = inputStage ? inputStage->GetUrl() : nullptr;
  info->SetUrl(url ? url : "");
  params->totalFrames = frameCount;
  params->secondsPerFrame = t.msPerFrame * 0.001f;
  params->frameBytes = frameLength;
  // With a VBR header no single bitrate holds for the track, so 0 is reported.
  params->bitrate = vbrHeader ? 0 : bitrate;
  params->sampleRate = t.sampleRate;
  params->layer = t.layer;
  // 3 stands for MPEG 2.5, which is told by its shorter sync rather than by the id bit.
  params->mpegVersion = header.syncKind == 2 ? 3 : header.id ? 1 : 2;
  params->channels = header.mode == 3 ? 1 : 2;
  params->original = header.original;
  params->protection = header.protectionBit;
  params->emphasis = header.emphasis;
  params->mode = header.mode;
  params->modeExtension = header.modeExtension;
  info->attached.push_back(params);
  Post(info);
  return kError_Success;
}

// Answers 0 on failure. RunDecoder calls it again after a resync, so that decoding starts afresh
// at the new position.
int32_t Mp3DecoderStage::InitDecoder() {
  return decoderInit(&header, frameLength, kReduction, 0, kOutputMode, kFrequencyLimit);
}

// Prepares everything the decode loop relies on: the decoder's entry points, blockBytes and an
// event buffer sized to match.
int32_t Mp3DecoderStage::SetupDecoder() {
  if (!eventTarget || !inputStage || !outputStage || !inputBuffer || !eventBuffer)
    return kError_NullValue;
  if (frameLength == -1) {
    int32_t rc = GetHeadInfo();
    if (rc != kError_Success) return rc;
  }
  const MpegDecoderEntryPoints& cell = gMpegDecoderVariants[0][0];
  // InitDecoder calls through decoderInit, so the entry points must be set first.
  decoderInit = cell.init;
  decoderGetFormat = cell.getFormat;
  decoderDecode = cell.decode;
  if (InitDecoder() == 0) return kError_DecoderInitFailed;
  MpegOutputFormat decoded{};
  decoderGetFormat(&decoded);
  OutputFormat format;
  format.bitsPerSample = decoded.bitsPerSample;
  format.channels = decoded.channels;
  format.sampleRate = decoded.sampleRate;
  format.samplesPerFrame = SamplesPerFrameOf(header);
  // 16-bit stereo with 1152 samples a frame gives 2 * 2 * 1152 = 4608 bytes.
  format.blockBytes = format.channels * (format.bitsPerSample / 8) * format.samplesPerFrame;
  blockBytes = format.blockBytes;
  // The division below and each write reservation need a positive block size.
  if (blockBytes <= 0) return kError_DecoderInitFailed;
  int32_t kb = 0;
  if (!context || !context->prefs || context->prefs->GetOutputBufferSize(&kb) != 0 || kb < 64)
    kb = 64;
  uint32_t size = static_cast<uint32_t>(kb) * 1024u;
  // Rounds down to whole blocks: 65,536 bytes with blocks of 4608 become 64,512, which is 14
  // blocks.
  size -= size % static_cast<uint32_t>(blockBytes);
  int32_t rc = eventBuffer->Resize(size, 0);
  if (rc != kError_Success) {
    PostErrorText("Internal buffer sizing error occurred.");
    return rc;
  }
  // The format mark goes in before the first block, so it comes ahead of the audio it describes.
  eventBuffer->PostMark(BufferMark::MakeOutputFormat(format));
  return kError_Success;
}

// Turns a frame number into a byte position and moves the input there. The position is an estimate
// that may fall inside a frame; the decode loop then resyncs.
int32_t Mp3DecoderStage::SeekToFrame(int32_t n) {
  frameNumber = n;
  int64_t position;
  if (vbrHeader && vbrHeader->HasToc() && vbrHeader->HasFrameCount() &&
      vbrHeader->frameCount > 0) {
    // Table entries stand for whole percents of the play time, each a position in 256ths of the
    // stream. Frame 2550 of 10,000 is 25.5 percent: halfway between entries of 60 and 64 is 62,
    // and 62/256 of 2,560,000 bytes is 620,000.
    float p = static_cast<float>(n) * 100.0f / static_cast<float>(vbrHeader->frameCount);
    p = p < 0 ? 0 : p > 100 ? 100 : p;
    int32_t i = static_cast<int32_t>(p);
    if (i > 99) i = 99;
    float a = vbrHeader->toc[i];
    // Past the last entry the end of the stream, 256, serves as the upper neighbour, so 100
    // percent lands exactly on streamLength.
    float b = i == 99 ? 256.0f : vbrHeader->toc[i + 1];
    position = static_cast<int64_t>((a + (p - static_cast<float>(i)) * (b - a)) *
                                    static_cast<float>(streamLength) / 256.0f);
  } else {
    // Without a usable table frames are taken to be of equal size: frame 100 at 417 bytes starts
    // at 41,700.
    position = static_cast<int64_t>(n) * (frameLength > 0 ? frameLength : 0);
  }
  if (inputStage) inputStage->SeekTo(nullptr, position, SEEK_SET);
  return kError_Success;
}

// The leading :: names the free function; without it the method would call itself.
int32_t Mp3DecoderStage::SetEqualizerEnabled(bool enabled) {
  ::SetEqualizerEnabled(enabled ? 1 : 0);
  return kError_Success;
}

int32_t Mp3DecoderStage::SetEqualizerGains(const float* gains) {
  if (gains) ::SetEqualizerGains(gains);
  return kError_Success;
}

int32_t Mp3DecoderStage::ListExtensions(std::vector<std::string>* extensions) {
  if (!extensions) return kError_BadParameter;
  *extensions = {"MP3", "MP2", "MP1"};
  return kError_Success;
}

int32_t Mp3DecoderStage::GetTrackSeconds(const char* url, float* seconds) {
  if (seconds) *seconds = 0;
  if (!url) return kError_BadParameter;
  char path[4096];
  uint32_t size = sizeof path;
  // A path that does not fit the buffer is also answered with kError_BadParameter.
  if (UrlToPath(url, path, &size) != kError_Success) return kError_BadParameter;
  directFile = fopen(path, "rb");
  if (!directFile) return kError_FileNotFound;
  Timing t;
  int32_t rc = ComputeTrackTiming(&t);
  fclose(directFile);
  // Sends later reads back to the input buffer.
  directFile = nullptr;
  directBuffer.clear();
  // The fraction is dropped: 261.2 seconds are reported as 261.
  if (rc == kError_Success && t.totalSeconds >= 0 && seconds)
    *seconds = static_cast<float>(static_cast<int32_t>(t.totalSeconds));
  return rc;
}

void Mp3DecoderStage::DecoderThread(void* stage) {
  static_cast<Mp3DecoderStage*>(stage)->RunDecoder();
}

// The body of the decoder thread. An interrupt ends it silently, since the stage is being shut
// down; other setup failures post an error text first.
void Mp3DecoderStage::RunDecoder() {
  if (WaitForWake()) return;
  // Passes the wake on: the file reader also waits for a first wake before it reads anything.
  if (inputStage) inputStage->SignalWake();
  int32_t rc = CanDecodeResult();
  if (rc == kError_Interrupt) return;
  if (rc == kError_Success) rc = ExtractMediaInfoResult();
  if (rc == kError_Interrupt) return;
  if (rc != kError_Success) {
    PostErrorText("%s", kCannotPlay);
    return;
  }
  rc = SetupDecoder();
  if (rc == kError_Interrupt) return;
  if (rc != kError_Success) {
    PostErrorText("Initializing the decoder failed.");
    return;
  }
  int32_t priority = 0;
  if (context && context->prefs && context->prefs->GetDecoderThreadPriority(&priority) == 0)
    decoderThread->SetPriorityIndex(priority);
  frameNumber = 0;
  // Keeps each frame number to one mark: a pass that had to wait and starts over does not post it
  // again.
  bool markPosted = false;
  while (!exiting) {
    if (!markPosted) eventBuffer->PostMark(BufferMark::MakeFrameNumber(frameNumber.load()));
    markPosted = true;
    if (paused) {
      pauseSemaphore->Wait();
      if (exiting) return;
    }
    uint8_t* block = nullptr;
    // Room for the output is reserved before input is read, so a decoded frame always has
    // somewhere to go. From here each path must close the reservation, with EndWrite(0) when
    // nothing was written.
    rc = eventBuffer->ReserveWrite(&block, static_cast<uint32_t>(blockBytes));
    if (rc == kError_Interrupt) return;
    if (rc == kError_BufferTooSmall) {
      if (WaitForWake()) return;
      continue;
    }
    if (rc != kError_Success) {
      PostErrorText("%s", kCannotWrite);
      return;
    }
    uint32_t readSize = kFrameReadBytes;
    uint32_t held = inputBuffer->held();
    // Near the end a full-size read can no longer be met, so the read shrinks to what is held and
    // the last frames still get decoded.
    if (inputBuffer->IsEndOfStream() && held >= 1 && held < kFrameReadBytes) readSize = held;
    uint8_t* data = nullptr;
    rc = ReadFrameBytes(readSize, true, &data, false);
    if (rc == kError_Interrupt) {
      eventBuffer->EndWrite(0);
      return;
    }
    if (rc == kError_NoDataAvailable) {
      // The reservation goes back first: a flush waits for it to close.
      eventBuffer->EndWrite(0);
      if (inputStage) inputStage->SignalWake();
      if (WaitForWake()) return;
      continue;
    }
    if (rc == kError_StreamEnded) {
      eventBuffer->EndWrite(0);
      eventBuffer->PostMark(BufferMark::MakeEndOfStream());
      // A seek clears the end of the input; until then there is nothing to do.
      while (!exiting && inputBuffer->IsEndOfStream())
        if (WaitForWake()) return;
      if (exiting) return;
      // A seek may have changed frameNumber, so a new mark must precede the next block.
      markPosted = false;
      continue;
    }
    if (rc != kError_Success) {
      eventBuffer->EndWrite(0);
      PostErrorText("%s", kCannotRead);
      return;
    }
    if (readSize < kFrameReadBytes && FrameIsCutShort(data, readSize)) {
      // The file ends inside this frame: what is missing would be decoded as
      // zeros, which sounds as a burst of noise. The frame is dropped.
      FinishFrameRead(readSize);
      eventBuffer->EndWrite(0);
      continue;
    }
    MpegDecodeResult result = decoderDecode(data, readSize, block);
    // Zero bytes used means no frame could be decoded here. The read is closed first because
    // ResyncToFrame makes reads of its own.
    if (result.bytesConsumed == 0) {
      FinishFrameRead(0);
      eventBuffer->EndWrite(0);
      rc = ResyncToFrame();
      if (rc == kError_Interrupt) return;
      if (rc == kError_StreamEnded) {
        eventBuffer->PostMark(BufferMark::MakeEndOfStream());
        return;
      }
      if (rc != kError_Success) {
        PostErrorText("Cannot advance to next frame. Possible media corruption?");
        return;
      }
      InitDecoder();
      continue;
    }
    FinishFrameRead(result.bytesConsumed < readSize ? result.bytesConsumed : readSize);
    // Room has just been freed in the input buffer, so the reader can fill it.
    if (inputStage) inputStage->SignalWake();
    // No more than the reserved block is committed.
    uint32_t pcm = result.pcmBytes > static_cast<uint32_t>(blockBytes)
                       ? static_cast<uint32_t>(blockBytes) : result.pcmBytes;
    rc = eventBuffer->EndWrite(pcm);
    if (rc == kError_Interrupt) return;
    if (rc != kError_Success) {
      PostErrorText("%s", kCannotWrite);
      return;
    }
    // Moves on only after a block was written, so dropped or damaged frames do not advance the
    // number.
    ++frameNumber;
    markPosted = false;
  }
}
