/*
 * Checks the conversion between file paths and file URLs in both directions, first against tables
 * of expected texts and then by a round trip. Both functions take the buffer's capacity through
 * the length pointer and hand back through it the size of the text with its NUL, also when the
 * buffer is too small.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/engine_errors.h"
#include "player/engine_paths.h"

TEST(PathToUrl, DosAndPosixForms) {
  // The drive number supplies the letter for a path that starts with a single backslash, counting
  // from 1 for A: 4 gives D. Spaces stay unescaped.
  struct Case {
    const char* path;
    int32_t drive;
    const char* url;
  } cases[] = {
      {"C:\\music\\a.mp3", 3, "file://C|/music/a.mp3"},
      {"\\music\\a.mp3", 4, "file://D|/music/a.mp3"},
      {"\\\\server\\share\\a.mp3", 3, "file:////server/share/a.mp3"},
      {"/home/x", 3, "file:///home/x"},
      {"/home/x/My Song.mp3", 3, "file:///home/x/My Song.mp3"},
      {"a.mp3", 3, "file://a.mp3"},
      {"", 3, "file://"},
  };
  for (const Case& c : cases) {
    char buffer[260];
    // Set anew for each row because the call overwrites it: the 22 left by the second row would be
    // too small for the 28 bytes of the third.
    uint32_t length = sizeof buffer;
    ASSERT_EQ(PathToUrl(c.path, buffer, &length, c.drive), kError_Success) << c.path;
    EXPECT_STREQ(buffer, c.url);
    EXPECT_EQ(length, std::string(c.url).size() + 1) << c.path;
  }
}

TEST(PathToUrl, ShortBufferAndMissingArguments) {
  char buffer[10] = "untouched";
  uint32_t length = sizeof buffer;
  EXPECT_EQ(PathToUrl("C:\\music\\a.mp3", buffer, &length), kError_BufferTooSmall);
  EXPECT_EQ(length, 22u);
  EXPECT_STREQ(buffer, "untouched");
  length = 21;  // one short of the NUL
  char exact[22];
  EXPECT_EQ(PathToUrl("C:\\music\\a.mp3", exact, &length), kError_BufferTooSmall);
  length = 22;
  EXPECT_EQ(PathToUrl("C:\\music\\a.mp3", exact, &length), kError_Success);

  EXPECT_EQ(PathToUrl(nullptr, buffer, &length), kError_BadParameter);
  EXPECT_EQ(PathToUrl("x", nullptr, &length), kError_BadParameter);
  EXPECT_EQ(PathToUrl("x", buffer, nullptr), kError_BadParameter);
}

TEST(UrlToPath, FileUrlsOnly) {
  // The scheme matches in either case, but both slashes after the colon are required. A null path
  // marks a rejected URL, whose buffer and length go unchecked.
  struct Case {
    const char* url;
    int32_t result;
    const char* path;
  } cases[] = {
      {"FILE://C|/x/y.mp3", kError_Success, "C:\\x\\y.mp3"},
      {"file://C|/music/a.mp3", kError_Success, "C:\\music\\a.mp3"},
      {"file:///home/x", kError_Success, "/home/x"},
      {"file:///home/x/a b.mp3", kError_Success, "/home/x/a b.mp3"},
      {"http://x", kError_BadParameter, nullptr},
      {"file:/x", kError_BadParameter, nullptr},
      {"", kError_BadParameter, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[260];
    uint32_t length = sizeof buffer;
    ASSERT_EQ(UrlToPath(c.url, buffer, &length), c.result) << c.url;
    if (c.path) {
      EXPECT_STREQ(buffer, c.path);
      EXPECT_EQ(length, std::string(c.path).size() + 1);
    }
  }
  char small[4];
  uint32_t length = sizeof small;
  EXPECT_EQ(UrlToPath("file:///home/x", small, &length), kError_BufferTooSmall);
  EXPECT_EQ(length, 8u);
}

TEST(PathToUrl, RoundTripsThroughUrlToPath) {
  // A path like \a.mp3 could not return unchanged, since its URL gains a drive letter.
  for (const char* path : {"C:\\a\\b.mp3", "/home/x/y.mp3", "/"}) {
    char url[260], back[260];
    uint32_t n = sizeof url, m = sizeof back;
    ASSERT_EQ(PathToUrl(path, url, &n), kError_Success);
    ASSERT_EQ(UrlToPath(url, back, &m), kError_Success);
    EXPECT_STREQ(back, path);
  }
}
