#pragma once
// Removing files and folders without ever following a symbolic link: a
// folder is opened one part at a time from the root with O_NOFOLLOW, and
// removals act on a name inside an opened folder (unlinkat), so no link
// planted anywhere on the way can redirect them.
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

enum class RemoveResult {
  kRemoved,
  kMissing,    // nothing by that name
  kNotPlain,   // a symbolic link, or not the kind expected (file or folder)
  kNotEmpty,   // a folder that still holds something
  kFailed,     // anything else; errno-style code in the outcome
};
struct RemoveOutcome {
  RemoveResult result = RemoveResult::kFailed;
  int error = 0;
};

// An opened folder; closes itself.
class NoFollowFolder {
 public:
  // Opens an absolute, normal path part by part; fails (IsOpen false, Error
  // set) when a part is a link, missing or no folder.
  explicit NoFollowFolder(const std::filesystem::path& absolute);
  ~NoFollowFolder();
  NoFollowFolder(const NoFollowFolder&) = delete;
  NoFollowFolder& operator=(const NoFollowFolder&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Error() const { return error_; }

  // A regular file at a '/'-separated path below this folder.
  RemoveOutcome RemoveFile(std::string_view relative) const;
  // An empty folder at a '/'-separated path below this folder.
  RemoveOutcome RemoveEmptyFolder(std::string_view relative) const;

 private:
  RemoveOutcome Remove(std::string_view relative, bool folder) const;
  int fd_ = -1;
  int error_ = 0;
};

// The path with every link resolved, or empty when it does not resolve.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);
std::string RemoveErrorText(const RemoveOutcome& outcome);

}  // namespace plat
