#pragma once
#include <cstdint>
#include <string>

// Local paths and "file://" URLs. Both the DOS forms (C:\x <-> file://C|/x,
// \x on the current drive, \\server\share) and POSIX paths (/home/x <->
// file:///home/x) convert.

// The drive a rooted DOS path without a drive letter is taken to be on
// (1 = A). This system has no drives; the path layer ignores the letter.
int32_t CurrentDriveNumber();

// Answers kError_Success, kError_BadParameter (a missing argument) or
// kError_BufferTooSmall; *length always comes back as the size the URL needs,
// terminating NUL included.
int32_t PathToUrl(const char* path, char* buffer, uint32_t* length,
                  int32_t drive = CurrentDriveNumber());

// The URL must begin with "file://" (any case), else kError_BadParameter. A
// drive form (file://C|/x) becomes a DOS path (C:\x); any other keeps its
// slashes. *length comes back as the size the path needs.
int32_t UrlToPath(const char* url, char* buffer, uint32_t* length);

// Makes the path absolute (against the current folder) and removes empty, "."
// and ".." components. '\' and '/' both separate.
void ResolvePath(std::string& text);
