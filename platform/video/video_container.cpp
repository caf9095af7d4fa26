// The byte sources and containers behind video files: custom reads and
// seeks over a file descriptor or a memory image, and the container library
// held to the classic stream files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/video/video_local.h"

namespace plat::video {
namespace {

constexpr int kIoBufferSize = 32 * 1024;
// The containers the reader takes, and the protocols it may open for a file
// (none: every byte comes through the reader's own input).
constexpr char kFormats[] = "avi,wav";
constexpr char kNoProtocols[] = "none";

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  return static_cast<MediaInput*>(opaque)->Read(buf, size);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  return static_cast<MediaInput*>(opaque)->Seek(offset, whence);
}

}  // namespace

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

MediaInput::MediaInput(int fd) : fd_(fd) {
  const off_t end = lseek(fd_, 0, SEEK_END);
  size_ = end > 0 ? static_cast<int64_t>(end) : 0;
}

MediaInput::MediaInput(std::shared_ptr<const std::vector<uint8_t>> image)
    : image_(std::move(image)), size_(static_cast<int64_t>(image_->size())) {}

MediaInput::~MediaInput() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<MediaInput> MediaInput::Another() const {
  if (image_) return std::make_unique<MediaInput>(image_);
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<MediaInput>(fd);
}

int MediaInput::Read(uint8_t* buf, int size) {
  if (size <= 0 || position_ >= size_) return AVERROR_EOF;
  const size_t want = static_cast<size_t>(std::min<int64_t>(size, size_ - position_));
  ssize_t got = 0;
  if (image_) {
    std::memcpy(buf, image_->data() + position_, want);
    got = static_cast<ssize_t>(want);
  } else {
    do {
      got = pread(fd_, buf, want, static_cast<off_t>(position_));
    } while (got < 0 && errno == EINTR);
  }
  if (got <= 0) return AVERROR_EOF;
  position_ += got;
  return static_cast<int>(got);
}

int64_t MediaInput::Seek(int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return size_;
  whence &= ~AVSEEK_FORCE;
  int64_t base = 0;
  if (whence == SEEK_CUR) base = position_;
  else if (whence == SEEK_END) base = size_;
  else if (whence != SEEK_SET) return -1;
  if (offset > size_ - base || base + offset < 0) return -1;
  position_ = base + offset;
  return position_;
}

Container::~Container() {
  if (format) avformat_close_input(&format);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool Container::Open(std::string* why) {
  QuietLibraries();
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) {
    *why = "out of memory";
    return false;
  }
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, input_.get(), &ReadPacket, nullptr,
                           &SeekInput);
  if (!io_) {
    av_free(buffer);
    *why = "out of memory";
    return false;
  }
  format = avformat_alloc_context();
  if (!format) {
    *why = "out of memory";
    return false;
  }
  format->pb = io_;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Only the classic stream files, and nothing a file names is opened: a
  // playlist or a reference file could otherwise make the reader fetch
  // other files or addresses.
  format->format_whitelist = av_strdup(kFormats);
  format->protocol_whitelist = av_strdup(kNoProtocols);
  if (!format->format_whitelist || !format->protocol_whitelist) {
    *why = "out of memory";
    return false;
  }
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
    // The library frees the context it could not open.
    *why = "not a video file";
    return false;
  }
  if (avformat_find_stream_info(format, nullptr) < 0) {
    *why = "its streams cannot be read";
    return false;
  }
  return true;
}

}  // namespace plat::video
