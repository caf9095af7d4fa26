/*
 * Collects output in a mkstemp file and moves it into place with a rename. Callers run Open, write
 * to Stream, then Commit; Open and Commit return false and set error_ on failure. The destructor
 * closes a stream still open and deletes whatever was not committed.
 */
#include "setup/temp_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

mode_t ProcessUmask() {
  // umask can only be read by setting it; the installer is single-threaded here.
  static const mode_t mask = [] {
    const mode_t old = ::umask(0022);
    ::umask(old);
    return old;
  }();
  return mask;
}

}  // namespace

TempFile::TempFile(fs::path target) : target_(std::move(target)) {}

TempFile::~TempFile() {
  if (stream_) std::fclose(stream_);
  if (!temp_.empty() && !committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

bool TempFile::Open() {
  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  // The target's own folder keeps the rename within one file system. For "a/b.txt" the pattern is
  // "a/.b.txt.tmp-XXXXXX", and mkstemp fills in the X's in place.
  std::string pattern = (dir / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error_ = "cannot create a file in " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  temp_ = pattern;
  stream_ = ::fdopen(fd, "w+b");
  if (!stream_) {
    ::close(fd);
    error_ = "cannot open " + temp_.string();
    return false;
  }
  return true;
}

bool TempFile::Commit(bool executable) {
  if (!stream_) {
    error_ = "nothing to commit for " + target_.string();
    return false;
  }
  // mkstemp creates the file for its owner alone, so the mode is set explicitly: 0755 under umask
  // 077 becomes 0700.
  const mode_t mode = (executable ? 0755 : 0644) & ~ProcessUmask();
  bool ok = std::fflush(stream_) == 0 && ::fchmod(::fileno(stream_), mode) == 0;
  // fclose stands first so that the stream is closed even when the flush or fchmod failed.
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (!ok) {
    error_ = "cannot write " + target_.string() + ": " + std::strerror(errno);
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = "cannot write " + target_.string() + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

bool LooksExecutable(const unsigned char* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) return true;
  return size >= 2 && data[0] == '#' && data[1] == '!';
}
