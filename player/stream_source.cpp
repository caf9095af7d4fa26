/*
 * Reads bytes from an opened file or standard input in such a way that another thread can break
 * off a blocked read. Read first hands out bytes given back through Unread, then waits in poll for
 * data or for the byte that Cancel writes into a pipe. The descriptor is used directly, so a
 * successful Seek has only the given-back bytes to discard.
 */
#include "player/engine_local.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/sys/paths.h"

StreamSource::StreamSource(FILE* file, int fd, bool ownsFd)
    : file_(file), fd_(fd), ownsFd_(ownsFd) {
  seekable_ = lseek(fd_, 0, SEEK_CUR) != -1;
  // Without the pipe reading still works, but Cancel has no effect.
  if (pipe2(cancelPipe_, O_CLOEXEC | O_NONBLOCK) != 0) cancelPipe_[0] = cancelPipe_[1] = -1;
}

StreamSource::~StreamSource() {
  // fclose also closes fd_, so only one of the two may run.
  if (file_) fclose(file_);
  else if (ownsFd_ && fd_ >= 0) close(fd_);
  for (int fd : cancelPipe_)
    if (fd >= 0) close(fd);
}

std::unique_ptr<StreamSource> StreamSource::OpenPath(const std::string& path) {
  FILE* file = plat::OpenFile(path, "rb");
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {  // a folder opens but cannot be read
    fclose(file);
    return nullptr;
  }
  // Only the descriptor is used: no stdio buffer to get out of step with it.
  return std::unique_ptr<StreamSource>(new StreamSource(file, fileno(file), true));
}

std::unique_ptr<StreamSource> StreamSource::OpenStandardInput() {
  // Fails when the process runs with standard input closed.
  if (fcntl(STDIN_FILENO, F_GETFD) == -1) return nullptr;
  return std::unique_ptr<StreamSource>(new StreamSource(nullptr, STDIN_FILENO, false));
}

bool StreamSource::Seek(int64_t offset, int origin, int64_t* position) {
  if (!seekable_) return false;
  off_t at = lseek(fd_, static_cast<off_t>(offset), origin);
  if (at == -1) return false;
  pushedBack_.clear();
  if (position) *position = at;
  return true;
}

size_t StreamSource::Read(uint8_t* out, size_t n) {
  size_t got = std::min(n, pushedBack_.size());
  if (got) {
    std::copy(pushedBack_.begin(), pushedBack_.begin() + static_cast<long>(got), out);
    pushedBack_.erase(pushedBack_.begin(), pushedBack_.begin() + static_cast<long>(got));
  }
  while (got < n) {
    // Without a pipe only the first entry is polled, and the second's revents stays 0.
    pollfd waits[2] = {{fd_, POLLIN, 0}, {cancelPipe_[0], POLLIN, 0}};
    int rc = poll(waits, cancelPipe_[0] >= 0 ? 2 : 1, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The byte stays in the pipe, so cancelling lasts: later reads return only pushed-back bytes.
    if (waits[1].revents) break;  // cancelled
    ssize_t r = read(fd_, out + got, std::min<size_t>(n - got, SSIZE_MAX));
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (r == 0) break;  // end of the stream
    got += static_cast<size_t>(r);
  }
  return got;
}

void StreamSource::Unread(const uint8_t* bytes, size_t n) {
  // In front, so the bytes unread last are read first.
  pushedBack_.insert(pushedBack_.begin(), bytes, bytes + n);
}

void StreamSource::Cancel() {
  if (cancelPipe_[1] >= 0) {
    const char byte = 1;
    ssize_t ignored = write(cancelPipe_[1], &byte, 1);
    (void)ignored;
  }
}
