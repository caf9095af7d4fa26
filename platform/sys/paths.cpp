#include "platform/sys/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/sys/paths_local.h"

namespace plat {

namespace detail {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(FoldCase(a[i]));
    const unsigned char cb = static_cast<unsigned char>(FoldCase(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

SplitPath SplitProgramPath(std::string_view path) {
  SplitPath out;
  // The program's paths are C strings: a NUL ends one, whatever follows it.
  path = path.substr(0, path.find('\0'));
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.remove_prefix(2);
  out.absolute = !path.empty() && IsPathSeparator(path[0]);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    if (end > start) out.parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace detail

namespace {

using detail::EqualNoCase;

std::mutex gFolderMutex;
std::string gCurrentFolder;  // empty until first used: then the start folder

std::string CurrentFolderLocked() {
  if (gCurrentFolder.empty()) {
    char buffer[PATH_MAX];
    gCurrentFolder = getcwd(buffer, sizeof buffer) ? buffer : "/";
  }
  return gCurrentFolder;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The on-disk spelling of `name` inside `folder`: the exact name when it
// exists, else the first entry (in byte order) equal to it ignoring case.
bool FindSpelling(const std::string& folder, const std::string& name, std::string& found) {
  const std::string exact = folder == "/" ? "/" + name : folder + "/" + name;
  if (Exists(exact)) {
    found = name;
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (EqualNoCase(candidate, name) && (!any || candidate < found)) {
      found.assign(candidate);
      any = true;
    }
  }
  closedir(dir);
  return any;
}

void AppendComponent(std::string& path, std::string_view part) {
  if (path.empty() || path.back() != '/') path += '/';
  path += part;
}

void DropLastComponent(std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0)
    path = "/";
  else
    path.resize(slash);
}

std::string ResolveToString(std::string_view programPath) {
  const detail::SplitPath split = detail::SplitProgramPath(programPath);
  std::string result;
  if (split.absolute) {
    result = "/";
  } else {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    result = CurrentFolderLocked();
  }
  // Below a missing component nothing can exist, so parts are taken as given
  // until ".." climbs back out of the missing ones.
  size_t missingDepth = 0;
  for (const std::string& part : split.parts) {
    if (part == ".") continue;
    if (part == "..") {
      DropLastComponent(result);
      if (missingDepth > 0) --missingDepth;
      continue;
    }
    std::string spelling;
    if (missingDepth == 0 && FindSpelling(result, part, spelling)) {
      AppendComponent(result, spelling);
    } else {
      ++missingDepth;
      AppendComponent(result, part);
    }
  }
  return result;
}

}  // namespace

std::filesystem::path ResolvePath(std::string_view path) {
  return std::filesystem::path(ResolveToString(path));
}

std::string GetCurrentFolder() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  return CurrentFolderLocked();
}

bool SetCurrentFolder(std::string_view path) {
  const std::string resolved = ResolveToString(path);
  if (!IsFolder(resolved)) return false;
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gCurrentFolder = resolved;
  return true;
}

FILE* OpenFile(std::string_view path, const char* mode) {
  if (!mode) return nullptr;
  const std::string resolved = ResolveToString(path);
  FILE* file = std::fopen(resolved.c_str(), mode);
  if (!file) return nullptr;
  // A folder opens under Linux but is no file to the program.
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

int OpenRegularFile(std::string_view path) {
  const std::string resolved = ResolveToString(path);
  // Non-blocking, so that a FIFO with no writer opens at once to be refused.
  const int fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool FileExists(std::string_view path) {
  struct stat st;
  return stat(ResolveToString(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(std::string_view path) {
  return IsFolder(ResolveToString(path));
}

bool CreateFolder(std::string_view path) {
  const std::string resolved = ResolveToString(path);
  if (mkdir(resolved.c_str(), 0777) == 0) return true;
  return errno == EEXIST && IsFolder(resolved);
}

bool RemoveFile(std::string_view path) {
  const std::string resolved = ResolveToString(path);
  struct stat st;
  if (lstat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(resolved.c_str()) == 0;
}

bool RemoveFolder(std::string_view path) {
  return rmdir(ResolveToString(path).c_str()) == 0;
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, size_t maxBytes) {
  const std::string resolved = ResolveToString(path);
  const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return false;
  }
  // Read into a buffer of our own so that a failure leaves `out` as it was; the
  // file may also grow while we read, so the limit is enforced on what arrives.
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t used = 0;
  bool ok = true;
  for (;;) {
    if (used == data.size()) {
      if (data.size() >= maxBytes) {
        uint8_t probe;
        const ssize_t extra = read(fd, &probe, 1);
        if (extra < 0 && errno == EINTR) continue;
        ok = extra == 0;
        break;
      }
      data.resize(std::min(maxBytes, data.size() + 65536));
    }
    const ssize_t got = read(fd, data.data() + used, data.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  close(fd);
  if (!ok) return false;
  data.resize(used);
  out.swap(data);
  return true;
}

bool WriteFileAtomically(std::string_view path, const void* data, size_t size) {
  if (!data && size) return false;
  // A write past the file-size limit would otherwise end the program with the
  // temporary left behind; ignored, the write fails with EFBIG and is handled
  // as a full disk is.
  static const bool fileSizeSignalIgnored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)fileSizeSignalIgnored;
  std::string target = ResolveToString(path);
  // A linked file stays linked: the file it points at is the one replaced.
  struct stat linkSt;
  if (lstat(target.c_str(), &linkSt) == 0 && S_ISLNK(linkSt.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  // A new name beside the target, made with O_EXCL so that no other writer's
  // temporary is ever reused; the umask applies as for any new file.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".tmp-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) ok = fchmod(fd, st.st_mode & 07777) == 0;

  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t written = 0;
  while (ok && written < size) {
    const ssize_t n = write(fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename makes it the file.
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  std::string folder = target;
  DropLastComponent(folder);
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);  // best effort: makes the rename itself durable
    close(dirFd);
  }
  return true;
}

std::string ModulePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ModuleFolder() {
  std::string path = ModulePath();
  if (path.empty()) return path;
  DropLastComponent(path);
  return path;
}

}  // namespace plat
