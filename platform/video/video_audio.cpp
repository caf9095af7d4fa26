// A video file's sound track, decoded whole into PCM by a thread of its own
// over a container of its own, and read back by position while it grows.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "platform/video/video_local.h"

namespace plat::video {
namespace {

// Decoded sound kept in memory at most; a longer track plays its start.
constexpr size_t kMaxPcmBytes = 64u << 20;
// Storage grows by one such block at a time, so bytes already decoded stay where they are; 64
// blocks reach kMaxPcmBytes.
constexpr size_t kBlockBytes = 1u << 20;
// Packets read for the sound at most.
constexpr int64_t kAudioPacketBudget = 1 << 20;

bool EightBit(AVSampleFormat f) { return f == AV_SAMPLE_FMT_U8 || f == AV_SAMPLE_FMT_U8P; }

}  // namespace

// Writes out only on success. It describes what Decode will deliver, not what the stream holds:
// six channels of 24-bit sound at 48000 Hz are announced as 2 channels, 16 bits, blockAlign 4 and
// 192000 bytes a second.
bool PlayableFormat(const AVStream* stream, WaveFormat* out) {
  const AVCodecParameters* p = stream->codecpar;
  const int channels = p->ch_layout.nb_channels;
  if (channels <= 0 || p->sample_rate < 100 || p->sample_rate > 200000) return false;
  if (!avcodec_find_decoder(p->codec_id)) return false;
  const bool eight =
      EightBit(static_cast<AVSampleFormat>(p->format)) || p->codec_id == AV_CODEC_ID_PCM_U8;
  WaveFormat f;
  f.formatTag = WAVE_FORMAT_PCM;
  f.channels = static_cast<uint16_t>(channels >= 2 ? 2 : 1);
  f.samplesPerSec = static_cast<uint32_t>(p->sample_rate);
  f.bitsPerSample = eight ? 8 : 16;
  f.blockAlign = static_cast<uint16_t>(f.channels * (eight ? 1 : 2));
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  *out = f;
  return true;
}

AudioTrack::AudioTrack(std::unique_ptr<MediaInput> input, int stream, const WaveFormat& format)
    : input_(std::move(input)), stream_(stream), format_(format) {
  blocks_.reserve(kMaxPcmBytes / kBlockBytes);
  thread_ = std::thread([this] { Run(); });
}

AudioTrack::~AudioTrack() {
  // The loop in Decode looks at this before each packet, so the join waits for the one in hand;
  // opening the container is not cut short.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

int64_t AudioTrack::Length() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int64_t>(bytes_ / format_.blockAlign);
}

bool AudioTrack::Complete() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return complete_;
}

void AudioTrack::WaitUntilComplete() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once when already complete. Run calls Finish after a failed open or decode too, so
  // waiting on an undecodable track also ends.
  completed_.wait(lock, [this] { return complete_; });
}

// Positions and counts are in sample blocks, not bytes. An answer of 0 can mean the end of the
// track or sound not decoded yet; Complete tells them apart.
int64_t AudioTrack::Read(int64_t first, int64_t count, uint8_t* out, size_t outBytes) const {
  if (!out || first < 0 || count <= 0) return 0;
  const size_t block = format_.blockAlign;
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t length = static_cast<int64_t>(bytes_ / block);
  if (first >= length) return 0;
  // With 1000 blocks decoded, first 990, count 50 and a 36-byte buffer at blockAlign 4, this is
  // min(50, 10, 9) = 9.
  const int64_t n = std::min({count, length - first, static_cast<int64_t>(outBytes / block)});
  if (n <= 0) return 0;
  size_t from = static_cast<size_t>(first) * block;
  size_t left = static_cast<size_t>(n) * block;
  while (left > 0) {
    // Stops at the end of a storage block: reading 8 bytes from offset 1048572 takes 4 from block
    // 0, then 4 from the start of block 1.
    const size_t part = std::min(left, kBlockBytes - from % kBlockBytes);
    std::memcpy(out, blocks_[from / kBlockBytes].get() + from % kBlockBytes, part);
    out += part, from += part, left -= part;
  }
  return n;
}

void AudioTrack::Append(const uint8_t* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Whole blocks only, so that a read never ends inside one.
  size -= size % format_.blockAlign;
  // A chunk that would pass the limit is dropped whole, and full_ ends the packet loop in Decode.
  if (bytes_ + size > kMaxPcmBytes) {
    full_ = true;
    return;
  }
  while (size > 0) {
    if (bytes_ % kBlockBytes == 0 && bytes_ / kBlockBytes == blocks_.size())
      blocks_.push_back(std::make_unique<uint8_t[]>(kBlockBytes));
    const size_t part = std::min(size, kBlockBytes - bytes_ % kBlockBytes);
    std::memcpy(blocks_[bytes_ / kBlockBytes].get() + bytes_ % kBlockBytes, bytes, part);
    bytes += part, bytes_ += part, size -= part;
  }
}

void AudioTrack::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    complete_ = true;
  }
  completed_.notify_all();
}

void AudioTrack::Run() {
  {
    // The container is this thread's alone, made and let go here.
    Container container(std::move(input_));
    std::string ignored;
    if (container.Open(&ignored)) Decode(container.format);
  }
  Finish();
}

void AudioTrack::Decode(AVFormatContext* format) {
  // The index was found in another container over the same bytes, so it is checked again against
  // this one.
  if (stream_ < 0 || stream_ >= static_cast<int>(format->nb_streams)) return;
  const AVStream* stream = format->streams[stream_];
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return;
  CodecPtr codec = OpenDecoder(stream);
  FramePtr frame(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  if (!codec || !frame || !packet) return;
  AVCodecContext& c = *codec;
  if (c.ch_layout.nb_channels <= 0 || c.sample_rate <= 0) return;
  // Whatever the decoder gives comes out in the format announced at open.
  const AVSampleFormat outFormat = format_.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, format_.channels);
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &outLayout, outFormat, static_cast<int>(format_.samplesPerSec),
                          &c.ch_layout, c.sample_fmt, c.sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return;
  }
  std::vector<uint8_t> chunk;
  auto take = [&](const AVFrame* f) {
    if (f->nb_samples <= 0) return;
    // An upper bound that also counts samples the resampler still holds; only the blocks really
    // written are appended.
    const int room = swr_get_out_samples(swr, f->nb_samples);
    if (room <= 0) return;
    chunk.resize(static_cast<size_t>(room) * format_.blockAlign);
    uint8_t* out = chunk.data();
    // Takes extended_data rather than data, because planar sound with more than 8 channels has
    // more planes than data can point to.
    const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(f->extended_data),
                                f->nb_samples);
    if (got > 0) Append(chunk.data(), static_cast<size_t>(got) * format_.blockAlign);
  };
  auto drain = [&] {
    while (avcodec_receive_frame(&c, frame.get()) >= 0) {
      take(frame.get());
      av_frame_unref(frame.get());
    }
  };
  for (int64_t n = 0; n < kAudioPacketBudget && !stop_ && !full_; ++n) {
    if (av_read_frame(format, packet.get()) < 0) break;
    // Draining after each accepted packet empties the decoder, so the next send is not refused for
    // want of room.
    if (packet->stream_index == stream_ && avcodec_send_packet(&c, packet.get()) >= 0) drain();
    av_packet_unref(packet.get());
  }
  if (!stop_) {
    // A null packet marks the end and makes the decoder hand out the frames it still holds; a
    // track being destroyed skips this.
    avcodec_send_packet(&c, nullptr);
    drain();
  }
  swr_free(&swr);
}

}  // namespace plat::video
