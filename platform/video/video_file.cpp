// Video files through the container and codec libraries: a custom reader
// over a file or a memory image, the first video stream decoded on demand
// and converted to 5-5-5 pixels, the first audio stream decoded whole at
// open into PCM of the stream's own rate.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sys/paths.h"
#include "platform/video/video_file.h"

namespace plat {
namespace {

// Frames larger than this are refused (memory a hostile header could ask for).
constexpr int kMaxFrameSide = 4096;
// Decoded sound kept in memory at most; a longer track plays its start.
constexpr size_t kMaxPcmBytes = 64u << 20;
// Packets read for one frame at most, so that no frame stalls the caller.
constexpr int kPacketBudget = 4000;
// Packets read while decoding the sound at open at most.
constexpr int64_t kAudioPacketBudget = 1 << 20;
constexpr int kIoBufferSize = 32 * 1024;
// The containers the reader takes, and the protocols it may open for a file
// (none: every byte comes through the reader's own source).
constexpr char kFormats[] = "avi,wav";
constexpr char kNoProtocols[] = "none";

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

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

CodecPtr OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecPtr c(avcodec_alloc_context3(codec));
  if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0) return nullptr;
  c->thread_count = 1;
  c->max_pixels = static_cast<int64_t>(kMaxFrameSide) * kMaxFrameSide;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

}  // namespace

// The open container with its reader and decoders.
class VideoFileSource {
 public:
  ~VideoFileSource() {
    sws_freeContext(scaler);
    if (format) avformat_close_input(&format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (file) std::fclose(file);
  }

  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* s = static_cast<VideoFileSource*>(opaque);
    if (size <= 0) return AVERROR_EOF;
    size_t got = 0;
    if (s->file) {
      got = std::fread(buf, 1, static_cast<size_t>(size), s->file);
    } else {
      const size_t left = s->position < s->image.size() ? s->image.size() - s->position : 0;
      got = std::min(left, static_cast<size_t>(size));
      if (got) std::memcpy(buf, s->image.data() + s->position, got);
      s->position += got;
    }
    return got ? static_cast<int>(got) : AVERROR_EOF;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<VideoFileSource*>(opaque);
    const int64_t size = s->Size();
    if (whence & AVSEEK_SIZE) return size;
    whence &= ~AVSEEK_FORCE;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = s->Tell();
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return -1;
    if (size < 0 || offset > size - base || base + offset < 0) return -1;
    const int64_t to = base + offset;
    if (s->file) {
      if (fseeko(s->file, static_cast<off_t>(to), SEEK_SET) != 0) return -1;
    } else {
      s->position = static_cast<size_t>(to);
    }
    return to;
  }

  int64_t Size() const {
    if (!file) return static_cast<int64_t>(image.size());
    return fileSize;
  }
  int64_t Tell() const {
    return file ? static_cast<int64_t>(ftello(file)) : static_cast<int64_t>(position);
  }

  FILE* file = nullptr;
  int64_t fileSize = 0;
  std::vector<uint8_t> image;
  size_t position = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  int videoIndex = -1, audioIndex = -1;
  CodecPtr videoCodec, audioCodec;
  SwsContext* scaler = nullptr;
  FramePtr frame{av_frame_alloc()};
  PacketPtr packet{av_packet_alloc()};
  int64_t firstPts = 0;
  AVRational frameTime{1, 1};  // one frame in seconds
  int64_t sequential = 0;      // frames out of the decoder since the last rewind
};

VideoFile::VideoFile() = default;
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::Open(const std::string& fileName, std::string* why) {
  QuietLibraries();
  std::unique_ptr<VideoFile> v(new VideoFile);
  v->source_ = std::make_unique<VideoFileSource>();
  VideoFileSource& s = *v->source_;
  s.file = OpenFile(fileName, "rb");
  if (!s.file) {
    if (why) *why = fileName + ": cannot be opened";
    return nullptr;
  }
  if (fseeko(s.file, 0, SEEK_END) != 0 || (s.fileSize = ftello(s.file)) < 0 ||
      fseeko(s.file, 0, SEEK_SET) != 0) {
    if (why) *why = fileName + ": cannot be read";
    return nullptr;
  }
  if (!v->OpenStreams(why)) {
    if (why) *why = fileName + ": " + *why;
    return nullptr;
  }
  return v;
}

std::unique_ptr<VideoFile> VideoFile::OpenMemory(std::vector<uint8_t> image, std::string* why) {
  QuietLibraries();
  std::unique_ptr<VideoFile> v(new VideoFile);
  v->source_ = std::make_unique<VideoFileSource>();
  v->source_->image = std::move(image);
  if (!v->OpenStreams(why)) return nullptr;
  return v;
}

bool VideoFile::OpenStreams(std::string* why) {
  std::string ignored;
  std::string& reason = why ? *why : ignored;
  VideoFileSource& s = *source_;
  if (!s.frame || !s.packet) {
    reason = "out of memory";
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) {
    reason = "out of memory";
    return false;
  }
  s.io = avio_alloc_context(buffer, kIoBufferSize, 0, &s, &VideoFileSource::Read, nullptr,
                            &VideoFileSource::Seek);
  if (!s.io) {
    av_free(buffer);
    reason = "out of memory";
    return false;
  }
  s.format = avformat_alloc_context();
  if (!s.format) {
    reason = "out of memory";
    return false;
  }
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Only the classic stream files, and nothing a file names is opened: a
  // playlist or a reference file could otherwise make the reader fetch
  // other files or addresses.
  s.format->format_whitelist = av_strdup(kFormats);
  s.format->protocol_whitelist = av_strdup(kNoProtocols);
  if (!s.format->format_whitelist || !s.format->protocol_whitelist) {
    reason = "out of memory";
    return false;
  }
  if (avformat_open_input(&s.format, nullptr, nullptr, nullptr) < 0) {
    // The library frees the context it could not open.
    reason = "not a video file";
    return false;
  }
  if (avformat_find_stream_info(s.format, nullptr) < 0) {
    reason = "its streams cannot be read";
    return false;
  }
  s.videoIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  s.audioIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s.audioIndex >= 0) {
    s.audioCodec = OpenDecoder(s.format->streams[s.audioIndex]);
    hasAudio_ = s.audioCodec && DecodeAudio();
    s.audioCodec.reset();
  }
  if (s.videoIndex >= 0) {
    const AVStream* st = s.format->streams[s.videoIndex];
    const AVCodecParameters* p = st->codecpar;
    AVRational fps = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                                : st->r_frame_rate;
    if (!(fps.num > 0 && fps.den > 0)) fps = av_inv_q(st->time_base);
    if (p->width > 0 && p->height > 0 && p->width <= kMaxFrameSide && p->height <= kMaxFrameSide &&
        fps.num > 0 && fps.den > 0) {
      s.videoCodec = OpenDecoder(st);
      video_.rate = static_cast<uint32_t>(fps.num);
      video_.scale = static_cast<uint32_t>(fps.den);
      video_.width = p->width;
      video_.height = p->height;
      s.frameTime = av_inv_q(fps);
      s.firstPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
      int64_t length = st->nb_frames;
      if (length <= 0 && st->duration > 0)
        length = av_rescale_q(st->duration, st->time_base, s.frameTime);
      if (length <= 0 && s.format->duration > 0)
        length = av_rescale_q(s.format->duration, AV_TIME_BASE_Q, s.frameTime);
      video_.length = std::max<int64_t>(length, 0);
      picture_.assign(static_cast<size_t>(p->width) * static_cast<size_t>(p->height), 0);
      // The video counts only when its first frame decodes.
      hasVideo_ = s.videoCodec && video_.length > 0 && Rewind() && Frame(video_.start) != nullptr;
    }
  }
  if (!hasVideo_ && !hasAudio_) {
    reason = "neither its video nor its sound can be decoded";
    return false;
  }
  return true;
}

bool VideoFile::DecodeAudio() {
  VideoFileSource& s = *source_;
  AVCodecContext& c = *s.audioCodec;
  const int channels = c.ch_layout.nb_channels;
  if (channels <= 0 || c.sample_rate < 100 || c.sample_rate > 200000) return false;
  // Eight-bit sources stay eight-bit; everything else becomes 16-bit; more
  // than two channels are mixed down to two.
  const bool eight = c.sample_fmt == AV_SAMPLE_FMT_U8 || c.sample_fmt == AV_SAMPLE_FMT_U8P;
  const int outChannels = channels >= 2 ? 2 : 1;
  const AVSampleFormat outFormat = eight ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  const int bytesPerBlock = outChannels * (eight ? 1 : 2);
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, outChannels);
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &outLayout, outFormat, c.sample_rate, &c.ch_layout, c.sample_fmt,
                          c.sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return false;
  }
  std::vector<uint8_t> chunk;
  bool full = false;
  auto take = [&](const AVFrame* f) {
    if (full || f->nb_samples <= 0) return;
    const int room = swr_get_out_samples(swr, f->nb_samples);
    if (room <= 0) return;
    chunk.resize(static_cast<size_t>(room) * bytesPerBlock);
    uint8_t* out = chunk.data();
    const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(f->extended_data),
                                f->nb_samples);
    if (got <= 0) return;
    const size_t bytes = static_cast<size_t>(got) * bytesPerBlock;
    if (pcm_.size() + bytes > kMaxPcmBytes) {
      full = true;
      return;
    }
    pcm_.insert(pcm_.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(bytes));
  };
  auto drain = [&] {
    while (avcodec_receive_frame(&c, s.frame.get()) >= 0) {
      take(s.frame.get());
      av_frame_unref(s.frame.get());
    }
  };
  for (int64_t n = 0; n < kAudioPacketBudget && !full; ++n) {
    if (av_read_frame(s.format, s.packet.get()) < 0) break;
    if (s.packet->stream_index == s.audioIndex && avcodec_send_packet(&c, s.packet.get()) >= 0)
      drain();
    av_packet_unref(s.packet.get());
  }
  avcodec_send_packet(&c, nullptr);
  drain();
  swr_free(&swr);
  if (pcm_.empty()) return false;
  audio_.format.formatTag = WAVE_FORMAT_PCM;
  audio_.format.channels = static_cast<uint16_t>(outChannels);
  audio_.format.samplesPerSec = static_cast<uint32_t>(c.sample_rate);
  audio_.format.bitsPerSample = eight ? 8 : 16;
  audio_.format.blockAlign = static_cast<uint16_t>(bytesPerBlock);
  audio_.format.avgBytesPerSec = audio_.format.samplesPerSec * audio_.format.blockAlign;
  audio_.length = static_cast<int64_t>(pcm_.size() / static_cast<size_t>(bytesPerBlock));
  pcm_.resize(static_cast<size_t>(audio_.length) * static_cast<size_t>(bytesPerBlock));
  return true;
}

int64_t VideoFile::ReadAudio(int64_t first, int64_t count, uint8_t* out, size_t outBytes) const {
  if (!hasAudio_ || !out || first < 0 || count <= 0 || first >= audio_.length) return 0;
  const size_t block = audio_.format.blockAlign;
  const int64_t fits = static_cast<int64_t>(outBytes / block);
  const int64_t n = std::min({count, audio_.length - first, fits});
  if (n <= 0) return 0;
  std::memcpy(out, pcm_.data() + static_cast<size_t>(first) * block, static_cast<size_t>(n) * block);
  return n;
}

bool VideoFile::Rewind() {
  VideoFileSource& s = *source_;
  const AVStream* st = s.format->streams[s.videoIndex];
  const int64_t to = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  if (av_seek_frame(s.format, s.videoIndex, to, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(s.format, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
    return false;
  avcodec_flush_buffers(s.videoCodec.get());
  s.sequential = 0;
  pictureIndex_ = -1;
  drained_ = false;
  return true;
}

bool VideoFile::DecodeUpTo(int64_t index) {
  VideoFileSource& s = *source_;
  AVCodecContext& c = *s.videoCodec;
  const AVStream* st = s.format->streams[s.videoIndex];
  // One frame out of the decoder: its index from its time, else its count.
  auto got = [&]() -> bool {
    AVFrame* f = s.frame.get();
    if (avcodec_receive_frame(&c, f) < 0) return false;
    ++framesDecoded_;
    int64_t at = s.sequential++;
    if (f->best_effort_timestamp != AV_NOPTS_VALUE)
      at = av_rescale_q(f->best_effort_timestamp - s.firstPts, st->time_base, s.frameTime);
    if (at >= index && f->width == video_.width && f->height == video_.height) {
      const int dstStride = video_.width * 2;
      uint8_t* dst = reinterpret_cast<uint8_t*>(picture_.data());
      s.scaler = sws_getCachedContext(s.scaler, f->width, f->height,
                                      static_cast<AVPixelFormat>(f->format), video_.width,
                                      video_.height, AV_PIX_FMT_RGB555LE, SWS_POINT, nullptr,
                                      nullptr, nullptr);
      if (s.scaler && sws_scale(s.scaler, f->data, f->linesize, 0, f->height, &dst, &dstStride) ==
                          video_.height)
        pictureIndex_ = at;  // a frame the stream left out shows the next one
    }
    av_frame_unref(f);
    return true;
  };
  for (int budget = kPacketBudget; budget > 0 && pictureIndex_ < index; --budget) {
    if (got()) continue;
    if (drained_) return false;
    if (av_read_frame(s.format, s.packet.get()) < 0) {
      // The end: the frames the decoder still holds come out.
      avcodec_send_packet(&c, nullptr);
      drained_ = true;
      while (pictureIndex_ < index && got()) {
      }
      break;
    }
    if (s.packet->stream_index == s.videoIndex) avcodec_send_packet(&c, s.packet.get());
    av_packet_unref(s.packet.get());
  }
  return pictureIndex_ >= index;
}

const uint16_t* VideoFile::Frame(int64_t n) {
  if (!source_ || !source_->videoCodec) return nullptr;
  const int64_t index = n - video_.start;
  if (index < 0 || index >= video_.length) return nullptr;
  if (index == pictureIndex_) return picture_.data();
  if ((index < pictureIndex_ || drained_) && !Rewind()) return nullptr;
  return DecodeUpTo(index) ? picture_.data() : nullptr;
}

}  // namespace plat
