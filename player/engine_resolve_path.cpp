/*
 * Makes a path absolute and tidies it in three steps: put the current folder in front if the path
 * has no root, set the root aside, then split the rest into parts and join the kept ones again.
 * "/a/./b/../c" becomes "/a/c".
 */
#include <cctype>
#include <string>
#include <vector>

#include "platform/sys/paths.h"
#include "player/engine_paths.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveRoot(const std::string& text) {
  return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
         text[1] == ':' && IsSeparator(text[2]);
}

}  // namespace

void ResolvePath(std::string& text) {
  // A drive letter without a separator after it, as in "C:x", does not count as a root, so the
  // folder is put in front of it too.
  if (!(!text.empty() && IsSeparator(text[0])) && !HasDriveRoot(text)) {
    std::string folder = plat::GetCurrentFolder();
    char separator = !folder.empty() && folder[0] == '/' ? '/' : '\\';
    if (!folder.empty() && !IsSeparator(folder.back())) folder += separator;
    text = folder + text;
  }
  // Still empty when the folder came back empty as well; text[0] is read below.
  if (text.empty()) return;

  // The root stays as it is: "X:\", a leading pair (a share), or one separator.
  std::string root;
  size_t pos;
  char separator;
  if (HasDriveRoot(text)) {
    separator = '\\';
    root = text.substr(0, 2) + separator;
    pos = 3;
  } else {
    // The first character decides how the parts are joined again: '/' for POSIX paths, '\' for
    // shares and rooted DOS paths.
    separator = text[0];
    bool pair = text.size() >= 2 && IsSeparator(text[1]);
    root = text.substr(0, pair ? 2 : 1);
    pos = root.size();
  }

  std::vector<std::string> parts;
  // pos ends one past the size, which stops the loop. With pos equal to the size, after a trailing
  // separator, the part is empty and dropped.
  while (pos <= text.size()) {
    size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string part = text.substr(pos, end - pos);
    if (part.empty() || part == ".") {
      // dropped
    } else if (part == "..") {
      // Nothing left to climb out of: the ".." stays, as the path gave it.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else parts.push_back(part);
    } else {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }

  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  text = std::move(out);
}
