#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/sys/paths.h"
#include "platform/sys/paths_local.h"

namespace plat {

namespace {

// '*' and '?' matching with the single back-track point of the classic
// algorithm: linear in practice, never recursive, so no pattern can blow up.
bool MatchPlain(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || detail::FoldCase(pattern[p]) == detail::FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (MatchPlain(pattern, name)) return true;
  // "name.*" also takes "name", so "*.*" lists files without an extension too.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return MatchPlain(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::vector<FolderEntry> FindFiles(std::string_view pattern) {
  std::vector<FolderEntry> entries;
  pattern = pattern.substr(0, pattern.find('\0'));
  // A drive prefix means nothing here; "C:*.cu" lists the current folder.
  if (pattern.size() >= 2 && pattern[1] == ':' &&
      ((pattern[0] >= 'A' && pattern[0] <= 'Z') || (pattern[0] >= 'a' && pattern[0] <= 'z')))
    pattern.remove_prefix(2);
  size_t cut = pattern.size();
  while (cut > 0 && !detail::IsPathSeparator(pattern[cut - 1])) --cut;
  const std::string_view mask = pattern.substr(cut);
  if (mask.empty()) return entries;  // "folder\" names no entry
  const std::string folder = cut == 0 ? GetCurrentFolder() : ResolvePath(pattern.substr(0, cut)).string();

  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  const int dirFd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!MatchWildcard(mask, name)) continue;
    FolderEntry found;
    found.name.assign(name);
    // Follows links, as the program sees what a link points at.
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, 0) == 0) {
      found.isFolder = S_ISDIR(st.st_mode);
      if (S_ISREG(st.st_mode)) found.size = static_cast<uint64_t>(st.st_size);
    }
    entries.push_back(std::move(found));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return detail::LessNoCase(a.name, b.name);
  });
  return entries;
}

}  // namespace plat
