/*
 * Runs FileInputStage on temporary files, on a pipe put in place of standard input and on paths
 * that cannot be read. A test sets the URL, calls StartReading to get the PullBuffer, and then
 * wakes the stage's reader thread, which fills that buffer while the test empties it. The tests
 * compare the delivered bytes with the file's, and also cover the reported length, seeking, buffer
 * sizes, error events and the end of the thread on destruction.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/file_input_stage.h"
#include "player/pull_buffer.h"
#include "stage_fixtures.h"

namespace {

// 13 is odd, so the values pass through all 256 before repeating, and data shifted by fewer than
// 256 bytes fails a comparison. The seed makes files differ from each other.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + seed);
  return v;
}

// An ID3v2 header: version, flags and a 7-bit-per-byte size.
std::vector<uint8_t> Id3v2(uint8_t version, uint8_t flags, uint32_t size) {
  // The size goes out highest bits first and leaves out these ten bytes: 1000 is 7 * 128 + 104, so
  // its last two bytes are 7 and 104.
  return {'I', 'D', '3', version, 0, flags, static_cast<uint8_t>(size >> 21 & 0x7F),
          static_cast<uint8_t>(size >> 14 & 0x7F), static_cast<uint8_t>(size >> 7 & 0x7F),
          static_cast<uint8_t>(size & 0x7F)};
}

// Reads the buffer dry the way the decoder does: wake the reader whenever it
// runs short, stop at the end of the stream.
std::vector<uint8_t> Drain(FileInputStage& stage, PullBuffer& buffer) {
  std::vector<uint8_t> out;
  stage.SignalWake();
  for (;;) {
    uint8_t* p = nullptr;
    uint32_t n = 1000;
    int32_t rc = buffer.ReserveRead(&p, n);
    // Fewer than 1000 bytes are left and no more will come, so the rest is asked for by its exact
    // size. With 9128 bytes in the stream, nine full reads leave 128 for this branch; with 20000,
    // nothing is left and the loop ends.
    if (rc == kError_StreamEnded) {
      n = buffer.held();
      if (n == 0) break;
      rc = buffer.ReserveRead(&p, n);
    }
    if (rc == kError_NoDataAvailable) {
      // Wakes again on each empty try, since the reader may have gone back to sleep; the short
      // pause gives it time to fill the buffer.
      stage.SignalWake();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    EXPECT_EQ(rc, kError_Success);
    if (rc != kError_Success) break;
    // Copied before FinishRead, which hands the space back to the writer.
    out.insert(out.end(), p, p + n);
    buffer.FinishRead(n);
    stage.SignalWake();
  }
  return out;
}

}  // namespace

TEST(FileInputStage, SkipsLeadingTagsOfEveryVersionAndCountsNoTrailingTag) {
  struct Case {
    const char* name;
    std::vector<uint8_t> head;  // what comes before the audio
    size_t audio;
    bool trailingTag;
    // A tag takes its ten header bytes plus its size, so 1000 gives 1010, and a footer adds ten
    // more for 1020. Headers the stage does not accept give 0 and are delivered like audio. So is
    // a trailing tag, although the length leaves it out.
    size_t skipped;  // bytes of the file the reader does not deliver
  } cases[] = {
      {"plain", {}, 20000, false, 0},
      {"v23", Id3v2(3, 0, 1000), 20000, false, 1010},
      {"v23 extended header", Id3v2(3, 0x40, 1000), 20000, false, 1010},
      {"v22", Id3v2(2, 0, 300), 5000, false, 310},
      {"v24", Id3v2(4, 0, 1000), 5000, false, 1010},
      {"v24 footer", Id3v2(4, 0x10, 1000), 5000, false, 1020},
      {"size not 7-bit", {'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 1}, 3000, false, 0},
      {"unknown version", Id3v2(9, 0, 100), 3000, false, 0},
      {"two whole chunks", {}, 2 * 8192, false, 0},
      {"trailing tag", {}, 9000, true, 0},
      {"both tags", Id3v2(3, 0, 500), 9000, true, 510},
      {"shorter than a header", {}, 7, false, 0},
      {"empty", {}, 0, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.head;
    // Pads an accepted header up to the whole tag, such as 10 bytes to 1010; a rejected header
    // keeps its own length.
    bytes.resize(c.skipped > bytes.size() ? c.skipped : bytes.size(), 0xEE);  // tag body
    std::vector<uint8_t> audio = Pattern(c.audio, static_cast<uint8_t>(n));
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    if (c.trailingTag) {
      std::vector<uint8_t> tag(128, 'x');
      memcpy(tag.data(), "TAG", 3);
      bytes.insert(bytes.end(), tag.begin(), tag.end());
    }
    std::string path = WriteFile("tags" + std::to_string(n++) + ".mp3", bytes);

    TestEngine engine;
    FileInputStage stage(&engine.context);
    ASSERT_EQ(stage.SetUrl(path.c_str()), kError_Success);
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(stage.StartReading(&buffer), kError_Success) << c.name;
    int32_t length = -1;
    stage.GetStreamLength(&length);
    // The length is the audio's alone: neither tag counts.
    EXPECT_EQ(length, static_cast<int32_t>(bytes.size() - c.skipped - (c.trailingTag ? 128 : 0)))
        << c.name;
    // Runs to the end of the file, trailing tag included. For "both tags" the file has 9638 bytes:
    // 510 are skipped, 9128 delivered, and the length is 9000.
    std::vector<uint8_t> expected(bytes.begin() + static_cast<long>(c.skipped), bytes.end());
    EXPECT_EQ(Drain(stage, *buffer), expected) << c.name;
  }
}

TEST(FileInputStage, ReadsStandardInputAndSkipsItsTagByReading) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Keeps the real standard input so that it can be put back at the end; descriptor 0 then becomes
  // the pipe's read end.
  int savedStdin = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  std::vector<uint8_t> bytes = Id3v2(4, 0, 700);
  bytes.resize(710, 0xEE);
  std::vector<uint8_t> audio = Pattern(30000, 5);
  bytes.insert(bytes.end(), audio.begin(), audio.end());
  std::thread writer([&] {
    // In small pieces, as a pipe delivers them.
    for (size_t at = 0; at < bytes.size(); at += 3000) {
      size_t n = std::min<size_t>(3000, bytes.size() - at);
      ASSERT_EQ(write(fds[1], bytes.data() + at, n), static_cast<ssize_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Closes the last write end, which is what gives the reader its end of file; without it Drain
    // would loop forever.
    close(fds[1]);
  });
  {
    // The inner block destroys the stage, and with it the reader, before descriptor 0 is restored.
    TestEngine engine;
    FileInputStage stage(&engine.context);
    stage.SetUrl("-");
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(stage.StartReading(&buffer), kError_Success);
    int32_t length = -1;
    stage.GetStreamLength(&length);
    EXPECT_EQ(length, 0) << "a pipe has no known length";
    EXPECT_EQ(Drain(stage, *buffer), audio);
    int64_t at = 0;
    // A pipe cannot be repositioned, so the seek must report failure.
    EXPECT_EQ(stage.SeekTo(&at, 0, SEEK_SET), kError_SeekOperationFailed);
  }
  writer.join();
  dup2(savedStdin, 0);
  close(savedStdin);
}

// Brings the reader to a different resting place on each pass, then deletes the stage and checks
// that the thread count returns to its earlier value.
TEST(FileInputStage, DestructionEndsTheReaderFromEveryWaitPoint) {
  std::string small = WriteFile("small.mp3", Pattern(3000, 1));
  std::string big = WriteFile("big.mp3", Pattern(300000, 2));
  enum Wait { kBeforeFirstWake, kPaused, kBufferFull, kEndOfFile, kBlockedOnStandardInput };
  for (Wait wait : {kBeforeFirstWake, kPaused, kBufferFull, kEndOfFile, kBlockedOnStandardInput}) {
    SCOPED_TRACE(wait);
    int threadsBefore = ThreadCount();
    int fds[2] = {-1, -1}, savedStdin = -1;
    if (wait == kBlockedOnStandardInput) {
      ASSERT_EQ(pipe(fds), 0);  // a writer that never writes
      savedStdin = dup(0);
      dup2(fds[0], 0);
      close(fds[0]);
    }
    TestEngine engine;
    // Counted in units of 1024 bytes: the 300000-byte file fills this 16384-byte ring, while the
    // 3000-byte one reaches its end with room to spare.
    engine.prefs.values["InputBufferSize"] = "16";
    auto* stage = new FileInputStage(&engine.context);
    stage->SetUrl(wait == kBlockedOnStandardInput ? "-" : wait == kBufferFull ? big.c_str()
                                                                                 : small.c_str());
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(stage->StartReading(&buffer), kError_Success);
    switch (wait) {
      case kBeforeFirstWake:
        break;
      case kPaused:
        // Paused before the wake, so the reader finds the pause already set when it is signalled.
        stage->PauseStage();
        stage->SignalWake();
        break;
      case kBufferFull:
        stage->SignalWake();
        ASSERT_TRUE(Eventually([&] { return buffer->held() == 16 * 1024; }));
        break;
      case kEndOfFile:
        stage->SignalWake();
        ASSERT_TRUE(Eventually([&] { return buffer->IsEndOfStream(); }));
        break;
      case kBlockedOnStandardInput:
        stage->SignalWake();
        // Nothing visible tells when the thread is blocked in its read, so it is simply given time
        // to get there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        break;
    }
    delete stage;  // must return: a hang here is the failure
    // A thread of the process that is just ending may still be listed for a
    // moment on a loaded machine; one left running never goes away.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threadsBefore; }))
        << "no reader thread left running";
    if (savedStdin >= 0) {
      // Closed only after the delete; an earlier close would end the read by itself and hide a
      // destructor that hangs.
      close(fds[1]);
      dup2(savedStdin, 0);
      close(savedStdin);
    }
  }
}

TEST(FileInputStage, UrlsAndBufferSizes) {
  TestEngine engine;
  FileInputStage stage(&engine.context);
  struct UrlCase {
    const char* given;
    const char* stored;
  } urls[] = {
      {"file://C|/music/a.mp3", "C:\\music\\a.mp3"},
      {"C:\\music\\a.mp3", "C:\\music\\a.mp3"},
      {"file:///home/x/a.mp3", "/home/x/a.mp3"},
      {"FILE:///home/x/a.mp3", "FILE:///home/x/a.mp3"},  // the scheme test is exact
  };
  for (const UrlCase& c : urls) {
    ASSERT_EQ(stage.SetUrl(c.given), kError_Success);
    EXPECT_STREQ(stage.GetUrl(), c.stored);
  }
  // Starts as true so that the stage's write of false can be seen; the later calls show that a
  // null flag is accepted.
  bool flag = true;
  EXPECT_TRUE(stage.AcceptsUrl("file:///x", &flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(stage.AcceptsUrl("FILE:///x", nullptr));
  EXPECT_FALSE(stage.AcceptsUrl("/x", nullptr));
  EXPECT_FALSE(stage.AcceptsUrl(nullptr, nullptr));

  std::string path = WriteFile("sizes.mp3", Pattern(100, 0));
  // The preference is multiplied by 1024, so "100" gives 102400. Small and negative values are
  // raised to 16384 and huge ones cut to 64 MB. A missing value, or one with trailing letters,
  // gives 65536.
  struct SizeCase {
    const char* preference;  // null: none stored
    uint32_t ring;
  } sizes[] = {
      {"100", 102400}, {nullptr, 65536}, {"0", 16384}, {"-5", 16384}, {"999999999", 64u << 20},
      {"12x", 65536},
  };
  for (const SizeCase& c : sizes) {
    TestEngine e;
    if (c.preference) e.prefs.values["InputBufferSize"] = c.preference;
    FileInputStage s(&e.context);
    s.SetUrl(path.c_str());
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(s.StartReading(&buffer), kError_Success);
    EXPECT_EQ(buffer->ringSize(), c.ring) << (c.preference ? c.preference : "none");
    EXPECT_EQ(buffer->overflowSize(), 8192u);
  }
}

TEST(FileInputStage, AFileThatCannotBeOpenedIsReportedAndFailsTheTrack) {
  // The second path is the folder itself: it exists, but must be refused just like the absent
  // file.
  for (std::string path : {TempFolder() + "/absent.mp3", TempFolder()}) {
    TestEngine engine;
    FileInputStage stage(&engine.context);
    stage.SetUrl(path.c_str());
    PullBuffer* buffer = nullptr;
    EXPECT_EQ(stage.StartReading(&buffer), 1) << path;
    EXPECT_EQ(buffer, nullptr);
    // The order counts: the text explaining the error comes before the event that fails the track.
    ASSERT_EQ(engine.target.Types(),
              (std::vector<int32_t>{kPlayerErrorText, kPlayerTrackFailed}));
    EXPECT_EQ(static_cast<TextEvent*>(engine.target.events[0])->text,
              "Cannot open file " + path + ".");
  }
}

// Positions from the start count from the first byte of audio, behind any
// leading tag, as the stream length does; a flush starts over from the very
// first byte of the file.
TEST(FileInputStage, SeekAndFlushRefillFromTheNewPosition) {
  for (const size_t tag : {size_t{0}, size_t{30010}}) {
    SCOPED_TRACE(tag);
    std::vector<uint8_t> bytes;
    // The header's size leaves out its own ten bytes, so a tag of 30010 bytes is written as 30000.
    if (tag) bytes = Id3v2(3, 0, static_cast<uint32_t>(tag - 10));
    bytes.resize(tag, 0xEE);
    const std::vector<uint8_t> audio = Pattern(50000, 3);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    std::string path = WriteFile("seek" + std::to_string(tag) + ".mp3", bytes);
    TestEngine engine;
    FileInputStage stage(&engine.context);
    stage.SetUrl(path.c_str());
    PullBuffer* buffer = nullptr;
    ASSERT_EQ(stage.StartReading(&buffer), kError_Success);
    int32_t length = 0;
    stage.GetStreamLength(&length);
    EXPECT_EQ(length, 50000);
    stage.SignalWake();
    // Waits for data from the start of the file, so that the seek has old bytes to throw away.
    ASSERT_TRUE(Eventually([&] { return buffer->held() > 0; }));
    int64_t at = 0;
    ASSERT_EQ(stage.SeekTo(&at, 40000, SEEK_SET), kError_Success);
    EXPECT_EQ(at, 40000);
    // With the tag, audio position 40000 lies at file offset 70010. Just the last 10000 bytes may
    // come out, with none of the earlier data before them.
    EXPECT_EQ(Drain(stage, *buffer), std::vector<uint8_t>(audio.begin() + 40000, audio.end()));
    ASSERT_EQ(stage.FlushBuffer(), kError_Success);
    // After the flush the tag is delivered too: 80010 bytes in the tagged case, against 50000
    // without a tag.
    EXPECT_EQ(Drain(stage, *buffer), bytes);
  }
}
