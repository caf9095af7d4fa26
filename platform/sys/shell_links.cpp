/*
 * Writes a desktop entry that starts a program or points to a file by URL. CreateShellLink checks
 * the texts, builds the entry in memory and hands it to WriteAtomically, so a link that fails the
 * checks creates no file. The command is escaped in two layers: QuoteExecArgument for each
 * argument, then EscapeValue over the joined line. Control characters are refused because a
 * newline inside a value would start another line of the entry.
 */
#include "platform/sys/shell_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace plat {
namespace {

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// One Exec argument: quoted when it holds anything the Exec rules reserve;
// inside quotes '"', '`', '$' and '\' take a backslash. '%' is doubled
// everywhere so no field code can appear.
std::string QuoteExecArgument(const std::string& arg) {
  static const char kReserved[] = " \t\"'\\><~|&;$*?#()`=";
  // An empty argument needs the quotes, or it would vanish from the line.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return out;
}

// Escapes a value of type string: a backslash doubles.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool WriteAtomically(const fs::path& path, const std::string& text, std::string& error) {
  // The temporary file sits beside the final one because rename cannot cross file systems. mkstemp
  // fills in the X's in place, so `temp` then holds the real name.
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a file in " + path.parent_path().string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write only moves `done` on; a write of zero bytes counts as failure, so the loop
    // cannot spin forever.
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Launchers on a desktop are only started when marked executable.
  ok = ok && ::fchmod(fd, 0755) == 0;
  // The close comes first in the expression so that it runs even when an earlier step failed.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
  }
  return ok;
}

}  // namespace

// The order of the layers matters: the argument a$b is first quoted as "a\$b", then the backslash
// doubles to give "a\\$b" in the file.
std::string DesktopExecLine(const fs::path& program, const std::string& arguments) {
  std::vector<std::string> args{program.string()};
  size_t i = 0;
  while (i < arguments.size()) {
    while (i < arguments.size() && (arguments[i] == ' ' || arguments[i] == '\t')) ++i;
    size_t start = i;
    while (i < arguments.size() && arguments[i] != ' ' && arguments[i] != '\t') ++i;
    if (i > start) args.push_back(arguments.substr(start, i - start));
  }
  std::string line;
  for (const std::string& arg : args) {
    // An empty result can only mean this refusal, since `args` holds at least the program and even
    // an empty argument yields two quotes.
    if (HasControlCharacter(arg)) return {};
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(arg);
  }
  return EscapeValue(line);
}

bool CreateShellLink(const ShellLink& link, const fs::path& linkPath, std::string* error) {
  std::string problem;
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  const std::string target = link.target.string();
  const std::string folder = link.workingFolder.string();
  std::string name = linkPath.filename().string();
  // "Play.desktop" shows as "Play"; a file named just ".desktop" keeps its name, so the entry's
  // Name is not cut to nothing.
  if (const std::string ext = ".desktop"; name.size() > ext.size() &&
                                            name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
    name.resize(name.size() - ext.size());
  }
  if (target.empty() || link.target.is_relative()) return fail("shortcut target must be absolute");
  if (HasControlCharacter(target) || HasControlCharacter(folder) ||
      HasControlCharacter(link.description) || HasControlCharacter(name)) {
    return fail("control character in a shortcut for " + target);
  }

  std::string text = "[Desktop Entry]\nVersion=1.0\n";
  text += "Name=" + EscapeValue(name) + "\n";
  if (!link.description.empty()) text += "Comment=" + EscapeValue(link.description) + "\n";
  // Arguments alone make it a program entry, as a URL entry has no place for them; without any,
  // execute permission decides.
  const bool program = !link.arguments.empty() || ::access(target.c_str(), X_OK) == 0;
  if (program) {
    const std::string exec = DesktopExecLine(link.target, link.arguments);
    if (exec.empty()) return fail("control character in the arguments for " + target);
    text += "Type=Application\nExec=" + exec + "\n";
    if (!folder.empty()) text += "Path=" + EscapeValue(folder) + "\n";
    text += "Terminal=false\n";
  } else {
    text += "Type=Link\nURL=" + FileUrl(target) + "\n";
  }
  if (!WriteAtomically(linkPath, text, problem)) return fail(problem);
  return true;
}

}  // namespace plat
