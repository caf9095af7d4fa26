// Video files through the container and codec libraries: the first video
// stream decoded on demand and converted to 5-5-5 pixels; the first audio
// stream decoded into PCM of the stream's own rate by a thread of its own
// (video_audio.cpp), so that opening a file with a long track stalls nothing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/sys/paths.h"
#include "platform/video/video_file.h"
#include "platform/video/video_local.h"

namespace plat {
namespace {

// Packets read for one frame at most, so that no frame stalls the caller.
constexpr int kPacketBudget = 4000;

}  // namespace

// The open container with its video decoder.
class VideoFileSource {
 public:
  explicit VideoFileSource(std::unique_ptr<video::MediaInput> input)
      : container(std::move(input)) {}
  ~VideoFileSource() { sws_freeContext(scaler); }

  video::Container container;
  AVFormatContext* format = nullptr;  // the container's
  int videoIndex = -1, audioIndex = -1;
  video::CodecPtr videoCodec;
  SwsContext* scaler = nullptr;
  video::FramePtr frame{av_frame_alloc()};
  video::PacketPtr packet{av_packet_alloc()};
  int64_t firstPts = 0;
  AVRational frameTime{1, 1};  // one frame in seconds
  int64_t sequential = 0;      // frames out of the decoder since the last rewind
};

VideoFile::VideoFile() = default;

// The sound thread goes first: it reads a container of its own, never this one.
VideoFile::~VideoFile() { audioTrack_.reset(); }

std::unique_ptr<VideoFile> VideoFile::Open(const std::string& fileName, std::string* why) {
  std::string ignored;
  std::string& reason = why ? *why : ignored;
  // Only a regular file: a FIFO or a device would block the caller, or never end.
  const int fd = OpenRegularFile(fileName);
  if (fd < 0) {
    reason = fileName + (FileExists(fileName) ? ": not a regular file" : ": cannot be opened");
    return nullptr;
  }
  std::unique_ptr<VideoFile> v(new VideoFile);
  if (!v->OpenStreams(std::make_unique<video::MediaInput>(fd), &reason)) {
    reason = fileName + ": " + reason;
    return nullptr;
  }
  return v;
}

std::unique_ptr<VideoFile> VideoFile::OpenMemory(std::vector<uint8_t> image, std::string* why) {
  std::string ignored;
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(image));
  std::unique_ptr<VideoFile> v(new VideoFile);
  if (!v->OpenStreams(std::make_unique<video::MediaInput>(std::move(shared)), why ? why : &ignored))
    return nullptr;
  return v;
}

bool VideoFile::OpenStreams(std::unique_ptr<video::MediaInput> input, std::string* why) {
  source_ = std::make_unique<VideoFileSource>(std::move(input));
  VideoFileSource& s = *source_;
  if (!s.frame || !s.packet) {
    *why = "out of memory";
    return false;
  }
  if (!s.container.Open(why)) return false;
  s.format = s.container.format;
  s.videoIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  s.audioIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s.videoIndex >= 0) {
    const AVStream* st = s.format->streams[s.videoIndex];
    const AVCodecParameters* p = st->codecpar;
    AVRational fps = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                                : st->r_frame_rate;
    if (!(fps.num > 0 && fps.den > 0)) fps = av_inv_q(st->time_base);
    if (p->width > 0 && p->height > 0 && p->width <= video::kMaxFrameSide &&
        p->height <= video::kMaxFrameSide && fps.num > 0 && fps.den > 0) {
      s.videoCodec = video::OpenDecoder(st);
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
  // The sound: its format is known from the stream's head; its samples come
  // from a thread that reads the same bytes through a container of its own.
  WaveFormat format;
  if (s.audioIndex >= 0 && video::PlayableFormat(s.format->streams[s.audioIndex], &format)) {
    if (std::unique_ptr<video::MediaInput> again = s.container.Input().Another()) {
      audioFormat_ = format;
      audioTrack_ = std::make_unique<video::AudioTrack>(std::move(again), s.audioIndex, format);
      hasAudio_ = true;
    }
  }
  if (!hasVideo_ && !hasAudio_) {
    *why = "neither its video nor its sound can be decoded";
    return false;
  }
  return true;
}

AudioStreamInfo VideoFile::Audio() const {
  AudioStreamInfo info;
  info.format = audioFormat_;
  if (audioTrack_) info.length = audioTrack_->Length();
  return info;
}

bool VideoFile::AudioComplete() const { return !audioTrack_ || audioTrack_->Complete(); }

void VideoFile::WaitForAudio() const {
  if (audioTrack_) audioTrack_->WaitUntilComplete();
}

int64_t VideoFile::ReadAudio(int64_t first, int64_t count, uint8_t* out, size_t outBytes) const {
  return audioTrack_ ? audioTrack_->Read(first, count, out, outBytes) : 0;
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
    lastSeen_ = std::max(lastSeen_, at);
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
      // Every frame is out: a file that holds fewer frames than its head
      // claims ends here, and a frame past that is refused at once from now
      // on instead of decoding the whole file again for each.
      if (pictureIndex_ < index) video_.length = std::min(video_.length, lastSeen_ + 1);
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
