/*
 * Holds a descriptor for one base folder and removes entries below it. Both the constructor and
 * Remove walk with OpenParts, which swaps one folder descriptor for the next; Remove stops at the
 * parent of the target, checks the kind of the last name there and unlinks it by that name.
 * Failures travel through errno, which is copied out before a later call can change it.
 * ResolvedPath stands apart, since it does follow links.
 */
#include "platform/sys/no_follow.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// O_NOFOLLOW guards just the last component of a path, which is why OpenParts hands openat a
// single part per call.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Empty pieces are dropped: "/a//b/" gives "a" and "b", and "" or "/" gives no parts.
std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A ".." would climb out of the opened folder, so such parts are refused rather than resolved.
bool IsPlainPart(const std::string& part) { return part != "." && part != ".."; }

// Opens parts[0..count) below fd, one at a time; -1 with errno set on failure.
int OpenParts(int fd, const std::vector<std::string>& parts, size_t count) {
  // Works on a duplicate, so the loop can close each folder it leaves while the caller keeps its
  // own descriptor. With count 0 the duplicate itself is returned, and the caller must close it.
  int current = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  for (size_t i = 0; i < count && current >= 0; ++i) {
    if (!IsPlainPart(parts[i])) {
      close(current);
      errno = EINVAL;
      return -1;
    }
    const int next = openat(current, parts[i].c_str(), kFolderFlags);
    // close may overwrite the errno of a failed openat.
    const int saved = errno;
    close(current);
    errno = saved;
    current = next;
  }
  return current;
}

}  // namespace

NoFollowFolder::NoFollowFolder(const std::filesystem::path& absolute) {
  const std::string text = absolute.string();
  if (text.empty() || text.front() != '/') {
    error_ = EINVAL;
    return;
  }
  const int root = open("/", kFolderFlags);
  if (root < 0) {
    error_ = errno;
    return;
  }
  const std::vector<std::string> parts = Parts(text);
  fd_ = OpenParts(root, parts, parts.size());
  error_ = fd_ < 0 ? errno : 0;
  close(root);
}

NoFollowFolder::~NoFollowFolder() {
  if (fd_ >= 0) close(fd_);
}

RemoveOutcome NoFollowFolder::RemoveFile(std::string_view relative) const {
  return Remove(relative, false);
}

RemoveOutcome NoFollowFolder::RemoveEmptyFolder(std::string_view relative) const {
  return Remove(relative, true);
}

RemoveOutcome NoFollowFolder::Remove(std::string_view relative, bool folder) const {
  const std::vector<std::string> parts = Parts(relative);
  // The last part is checked here because OpenParts sees just those before it: for "a/b/c" it
  // opens "a" and "b".
  if (fd_ < 0 || parts.empty() || !IsPlainPart(parts.back())) return {RemoveResult::kFailed, EINVAL};
  const int parent = OpenParts(fd_, parts, parts.size() - 1);
  if (parent < 0) {
    const int e = errno;
    if (e == ENOENT) return {RemoveResult::kMissing, e};
    // ELOOP: a link stands where a folder was; ENOTDIR: a file does.
    if (e == ELOOP || e == ENOTDIR) return {RemoveResult::kNotPlain, e};
    return {RemoveResult::kFailed, e};
  }
  const char* name = parts.back().c_str();
  RemoveOutcome outcome{RemoveResult::kRemoved, 0};
  struct stat st;
  // Describes a link itself, not its target, so a link fails both kind tests below and gives
  // kNotPlain.
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    outcome = {errno == ENOENT ? RemoveResult::kMissing : RemoveResult::kFailed, errno};
  } else if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    outcome = {RemoveResult::kNotPlain, 0};
  } else if (unlinkat(parent, name, folder ? AT_REMOVEDIR : 0) != 0) {
    const int e = errno;
    // POSIX lets a non-empty folder be reported by either code.
    outcome = {e == ENOTEMPTY || e == EEXIST ? RemoveResult::kNotEmpty : RemoveResult::kFailed, e};
  }
  close(parent);
  return outcome;
}

std::filesystem::path ResolvedPath(const std::filesystem::path& path) {
  if (path.empty()) return {};
  // With a null buffer realpath allocates the result by malloc, hence the free.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::filesystem::path result(resolved);
  free(resolved);
  return result;
}

std::string RemoveErrorText(const RemoveOutcome& outcome) {
  switch (outcome.result) {
    case RemoveResult::kRemoved: return "removed";
    case RemoveResult::kMissing: return "already gone";
    case RemoveResult::kNotPlain: return "it is no longer what was installed (a link or another kind of file)";
    case RemoveResult::kNotEmpty: return "it holds files that were not installed";
    case RemoveResult::kFailed: break;
  }
  return outcome.error ? std::strerror(outcome.error) : "it could not be removed";
}

}  // namespace plat
