#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Paths in the program's terms: '\' and '/' both separate, every component is
// matched case-insensitively against what exists, a relative path resolves
// against the layer-held current folder (never the process's working folder:
// several threads use paths at once). A drive prefix such as "C:" is ignored.

// The real path for a program path; existing components take their on-disk
// spelling, missing ones are kept as given.
std::filesystem::path ResolvePath(std::string_view path);

std::string GetCurrentFolder();
// Fails (returns false, changes nothing) when the folder does not exist.
bool SetCurrentFolder(std::string_view path);

// fopen through the resolver.
FILE* OpenFile(std::string_view path, const char* mode);
// A read-only descriptor (close-on-exec) of a regular file through the
// resolver, or -1 with errno set. Anything else is refused without waiting:
// opening a FIFO or a device can block, or never end.
int OpenRegularFile(std::string_view path);
bool FileExists(std::string_view path);
bool FolderExists(std::string_view path);
bool CreateFolder(std::string_view path);   // one level; true when it exists afterwards
bool RemoveFile(std::string_view path);
bool RemoveFolder(std::string_view path);   // an empty folder

struct FolderEntry {
  std::string name;     // on-disk spelling, no folder part
  bool isFolder = false;
  uint64_t size = 0;
};
// Whether a name matches a pattern with '*' (any run) and '?' (one character),
// case ignored. As the classic file search does, a pattern ending in ".*" also
// takes names without that extension ("*.*" takes every name).
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Entries whose names match the pattern's last component (wildcards '*' and
// '?', case ignored), sorted by name. "." and ".." are never listed.
std::vector<FolderEntry> FindFiles(std::string_view pattern);

// Whole-file helpers. ReadWholeFile refuses files larger than maxBytes.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, size_t maxBytes);
// Writes a temporary file beside the target and renames it over the target;
// on failure the old file stays and false is returned. The first call sets
// SIGXFSZ to be ignored, so that a file-size limit fails the write instead of
// ending the program.
bool WriteFileAtomically(std::string_view path, const void* data, size_t size);

// The running program's file and its folder.
std::string ModulePath();
std::string ModuleFolder();

}  // namespace plat
