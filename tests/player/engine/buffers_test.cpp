#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/pull_buffer.h"

namespace {

// Writes n bytes counting on from *next.
void Put(PullBuffer& b, uint32_t n, uint8_t* next) {
  uint8_t* p = nullptr;
  ASSERT_EQ(b.ReserveWrite(&p, n), kError_Success) << n;
  for (uint32_t i = 0; i < n; ++i) p[i] = (*next)++;
  ASSERT_EQ(b.EndWrite(n), kError_Success);
}

// Reads n bytes and checks they count on from *next.
void Take(PullBuffer& b, uint32_t n, uint8_t* next) {
  uint8_t* p = nullptr;
  ASSERT_EQ(b.ReserveRead(&p, n), kError_Success) << n;
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], (*next)++) << i;
  ASSERT_EQ(b.FinishRead(n), kError_Success);
}

uint32_t ReadIndex(PullBuffer& b) {
  uint32_t i = 0;
  EXPECT_EQ(b.GetReadIndex(&i), kError_Success);
  return i;
}
uint32_t WriteIndex(PullBuffer& b) {
  uint32_t i = 0;
  EXPECT_EQ(b.GetWriteIndex(&i), kError_Success);
  return i;
}

}  // namespace

TEST(PullBuffer, WritesRunIntoTheTailAndReadsWrapThroughIt) {
  PullBuffer b(16, 8, nullptr);
  uint8_t w = 0, r = 0;
  Put(b, 12, &w);
  Take(b, 12, &r);
  ASSERT_EQ(ReadIndex(b), 12u);
  ASSERT_EQ(WriteIndex(b), 12u);
  Put(b, 8, &w);  // 4 bytes past the ring's end go to its start
  EXPECT_EQ(WriteIndex(b), 4u);
  EXPECT_EQ(b.held(), 8u);
  Take(b, 8, &r);  // the 4 wrapped bytes are copied behind the ring
  EXPECT_EQ(ReadIndex(b), 4u);
}

TEST(PullBuffer, RefusalsLeaveTheBufferAsItWas) {
  std::string logPath = ::testing::TempDir() + "buffer-" + std::to_string(getpid()) + ".log";
  EngineLog log(logPath.c_str());
  ASSERT_TRUE(log.Open());
  EngineContext context;
  context.log = &log;
  PullBuffer b(16, 2, &context);
  uint8_t w = 0, r = 0, *p = nullptr;
  Put(b, 12, &w);
  Take(b, 12, &r);
  Put(b, 4, &w);
  Put(b, 4, &w);
  // 8 held from index 12: reading all would wrap 4 bytes into a 2-byte tail.
  EXPECT_EQ(b.ReserveRead(&p, 8), kError_BadParameter);
  Take(b, 4, &r);
  Take(b, 4, &r);
  std::ifstream in(logPath);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written,
            "Error: Overflow buffer is too small!! \nNeeded 4 but had only 2 for overflow.\n");
  std::remove(logPath.c_str());

  // Full: every write is refused.
  PullBuffer full(16, 8, nullptr);
  Put(full, 16, &w);
  EXPECT_EQ(full.ReserveWrite(&p, 1), kError_BufferTooSmall);
  EXPECT_EQ(full.FillPercent(), 100);

  // Requests no storage could ever hold, and commits beyond the reservation.
  PullBuffer small(16, 8, nullptr);
  EXPECT_EQ(small.ReserveWrite(&p, 17), kError_BadParameter);
  EXPECT_EQ(small.ReserveRead(&p, 17), kError_BadParameter);
  ASSERT_EQ(small.ReserveWrite(&p, 4), kError_Success);
  EXPECT_EQ(small.EndWrite(5), kError_BadParameter);
  EXPECT_EQ(small.held(), 0u) << "nothing committed";
  uint8_t w2 = 0, r2 = 0;
  Put(small, 4, &w2);
  ASSERT_EQ(small.ReserveRead(&p, 4), kError_Success);
  EXPECT_EQ(small.FinishRead(5), kError_BadParameter);
  EXPECT_EQ(small.held(), 4u) << "nothing consumed";
  Take(small, 4, &r2);
  EXPECT_EQ(small.ReserveRead(&p, 1), kError_NoDataAvailable);

  PullBuffer none(0, 0, nullptr);
  EXPECT_EQ(none.ReserveWrite(&p, 1), kError_BadParameter);
  EXPECT_EQ(none.FillPercent(), 0);
}

TEST(PullBuffer, EndOfStreamFillAndDrop) {
  PullBuffer b(65536, 8192, nullptr);
  uint8_t w = 0, r = 0, *p = nullptr;
  Put(b, 1, &w);
  EXPECT_EQ(b.FillPercent(), 0) << "integer percent";
  Put(b, 99, &w);
  b.SetEndOfStream(true);
  EXPECT_EQ(b.ReserveRead(&p, 200), kError_StreamEnded);
  Take(b, 100, &r);
  EXPECT_EQ(b.ReserveRead(&p, 1), kError_StreamEnded);
  EXPECT_EQ(b.Clear(), kError_Success);
  EXPECT_FALSE(b.IsEndOfStream());

  // Less than half full: nothing dropped.
  PullBuffer d(100, 0, nullptr);
  w = r = 0;
  Put(d, 40, &w);
  EXPECT_EQ(d.DropToHalf(), kError_Success);
  EXPECT_EQ(d.held(), 40u);
  Put(d, 40, &w);
  EXPECT_EQ(d.DropToHalf(), kError_Success);
  EXPECT_EQ(d.held(), 50u);
  r = 30;  // the oldest 30 went
  Take(d, 50, &r);
}

TEST(PullBuffer, ResizeOnlyBeforeTheFirstReadAndAFullRingKeepsFlowing) {
  PullBuffer b(8, 0, nullptr);
  uint8_t w = 0, r = 0, *p = nullptr;
  Put(b, 8, &w);
  EXPECT_EQ(WriteIndex(b), 0u) << "the index wraps at the ring's size";
  EXPECT_EQ(b.Resize(4, 0), kError_BufferTooSmall);
  ASSERT_EQ(b.Resize(8, 0), kError_Success);  // full ring into a ring of the same size
  Take(b, 8, &r);
  Put(b, 8, &w);  // no stall after the resize of a full ring
  Take(b, 3, &r);
  EXPECT_EQ(b.Resize(32, 0), kError_InvalidError) << "already read";
  EXPECT_EQ(b.ringSize(), 8u);

  PullBuffer g(64512, 0, nullptr);
  w = r = 0;
  Put(g, 1000, &w);
  ASSERT_EQ(g.Resize(4608 * 10, 4608), kError_Success);
  EXPECT_EQ(g.ringSize(), 46080u);
  Take(g, 1000, &r);
  EXPECT_EQ(g.ReserveRead(&p, 1), kError_NoDataAvailable);
}

TEST(EventBuffer, AMarkIsDueWhenAReadWouldReachIt) {
  constexpr uint32_t kFrame = 4608;
  EventBuffer b(kFrame * 4, 0, nullptr);
  uint8_t w = 0, r = 0, *p = nullptr;
  ASSERT_EQ(b.PostMark(BufferMark::MakeFrameNumber(1)), kError_Success);
  EXPECT_EQ(b.ReserveRead(&p, 1), kError_EventPending) << "at the read position: due at once";
  EXPECT_EQ(b.PeekMark()->type, kMarkFrameNumber);
  delete b.TakeMark();
  Put(b, kFrame, &w);
  ASSERT_EQ(b.PostMark(BufferMark::MakeFrameNumber(2)), kError_Success);
  Put(b, kFrame, &w);
  EXPECT_EQ(b.ReserveRead(&p, kFrame), kError_EventPending) << "a read ending at the mark";
  Take(b, kFrame - 1, &r);  // one byte short of the mark is fine
  EXPECT_EQ(b.ReserveRead(&p, 1), kError_EventPending);
  BufferMark* mark = b.TakeMark();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->frameNumber, 2);
  delete mark;
  Take(b, kFrame + 1, &r);
  EXPECT_EQ(b.TakeMark(), nullptr);
  b.PostMark(BufferMark::MakeEndOfStream());  // left for the destructor to free
}

TEST(EventBuffer, AMarkBehindAFullRingWaitsForTheRingToDrain) {
  EventBuffer b(8, 0, nullptr);
  uint8_t w = 0, r = 0, *p = nullptr;
  Put(b, 8, &w);
  ASSERT_EQ(b.PostMark(BufferMark::MakeEndOfStream()), kError_Success);
  // Same ring position as the read index, but a whole ring of data before it.
  Take(b, 4, &r);
  EXPECT_EQ(b.ReserveRead(&p, 4), kError_EventPending);
  Take(b, 3, &r);
  delete b.TakeMark();

  // ClearMarks drops marks and data alike.
  Put(b, 2, &w);
  b.PostMark(BufferMark::MakeFrameNumber(9));
  EXPECT_EQ(b.ClearMarks(), kError_Success);
  EXPECT_EQ(b.TakeMark(), nullptr);
  EXPECT_EQ(b.held(), 0u);
}

// A reader about to sleep for data registers its semaphore: the next write
// of any kind signals it, once; nothing that brings no data does.
TEST(EventBuffer, ARegisteredReaderIsWokenOnceByTheNextWrite) {
  struct Case {
    const char* what;
    std::function<void(EventBuffer&)> write;
    bool wakes;
  };
  uint8_t w = 0;
  const std::vector<Case> cases = {
      {"a commit of data", [&](EventBuffer& b) { Put(b, 3, &w); }, true},
      {"a commit of nothing",
       [](EventBuffer& b) {
         uint8_t* p = nullptr;
         ASSERT_EQ(b.ReserveWrite(&p, 3), kError_Success);
         ASSERT_EQ(b.EndWrite(0), kError_Success);
       },
       false},
      {"a mark", [](EventBuffer& b) { b.PostMark(BufferMark::MakeFrameNumber(4)); }, true},
      {"the end of the stream", [](EventBuffer& b) { b.SetEndOfStream(true); }, true},
      {"a clear", [](EventBuffer& b) { b.ClearMarks(); }, false},
  };
  for (const Case& c : cases) {
    EventBuffer b(64, 0, nullptr);
    EngineSemaphore wake(0);
    b.WakeOnNextWrite(&wake);
    c.write(b);
    EXPECT_EQ(wake.WaitFor(0), c.wakes) << c.what;
    Put(b, 1, &w);  // a registration is used up by its wake
    EXPECT_EQ(wake.WaitFor(0), !c.wakes) << c.what << ", then a commit";
  }
  EventBuffer b(64, 0, nullptr);
  EngineSemaphore wake(0);
  b.WakeOnNextWrite(&wake);
  b.WakeOnNextWrite(nullptr);
  Put(b, 1, &w);
  EXPECT_FALSE(wake.WaitFor(0)) << "a registration taken back";

  // Across threads: a reader asleep without a time-out wakes for the write.
  b.WakeOnNextWrite(&wake);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Put(b, 1, &w);
  });
  wake.Wait();
  writer.join();
  EXPECT_EQ(b.held(), 2u);
}

TEST(PullBufferStress, EveryByteArrivesOnceAndInOrder) {
  PullBuffer b(4096, 512, nullptr);
  constexpr uint32_t kTotal = 3 * 1000 * 1000 + 17;
  std::thread producer([&] {
    std::mt19937 rng(1);
    uint32_t sent = 0;
    while (sent < kTotal) {
      uint32_t n = std::min<uint32_t>(1 + rng() % 512, kTotal - sent);
      uint8_t* p = nullptr;
      int32_t rc = b.ReserveWrite(&p, n);
      if (rc == kError_BufferTooSmall) {
        std::this_thread::yield();
        continue;
      }
      ASSERT_EQ(rc, kError_Success);
      uint32_t k = rng() % 4 == 0 ? n / 2 : n;  // sometimes commit less than reserved
      for (uint32_t i = 0; i < k; ++i) p[i] = static_cast<uint8_t>((sent + i) * 7 + 3);
      ASSERT_EQ(b.EndWrite(k), kError_Success);
      sent += k;
    }
    b.SetEndOfStream(true);
  });
  std::mt19937 rng(2);
  uint32_t got = 0;
  for (;;) {
    uint32_t n = 1 + rng() % 512;
    uint8_t* p = nullptr;
    int32_t rc = b.ReserveRead(&p, n);
    if (rc == kError_NoDataAvailable) {
      std::this_thread::yield();
      continue;
    }
    if (rc == kError_StreamEnded) {
      uint32_t left = b.held();
      if (left == 0) break;
      rc = b.ReserveRead(&p, n = left);
    }
    ASSERT_EQ(rc, kError_Success);
    for (uint32_t i = 0; i < n; ++i)
      ASSERT_EQ(p[i], static_cast<uint8_t>((got + i) * 7 + 3)) << "byte " << got + i;
    uint32_t k = rng() % 4 == 0 ? n / 2 : n;  // sometimes consume less than reserved
    ASSERT_EQ(b.FinishRead(k), kError_Success);
    got += k;
  }
  producer.join();
  EXPECT_EQ(got, kTotal);
}

TEST(EventBufferStress, EveryFrameAndMarkArrivesOnceInOrderAtItsPlace) {
  constexpr uint32_t kFrame = 96;
  constexpr int kFrames = 20000;
  EventBuffer b(kFrame * 16, 0, nullptr);
  std::thread producer([&] {
    OutputFormat format{16, 2, 44100, kFrame, 24};
    ASSERT_EQ(b.PostMark(BufferMark::MakeOutputFormat(format)), kError_Success);
    for (int f = 1; f <= kFrames; ++f) {
      ASSERT_EQ(b.PostMark(BufferMark::MakeFrameNumber(f)), kError_Success);
      uint8_t* p = nullptr;
      int32_t rc;
      while ((rc = b.ReserveWrite(&p, kFrame)) == kError_BufferTooSmall) std::this_thread::yield();
      ASSERT_EQ(rc, kError_Success);
      for (uint32_t i = 0; i < kFrame; ++i) p[i] = static_cast<uint8_t>(f + i);
      ASSERT_EQ(b.EndWrite(kFrame), kError_Success);
    }
    ASSERT_EQ(b.PostMark(BufferMark::MakeEndOfStream()), kError_Success);
  });
  int framesRead = 0, lastMark = 0;
  bool sawFormat = false, ended = false;
  while (!ended) {
    uint8_t* p = nullptr;
    int32_t rc = b.ReserveRead(&p, kFrame);
    if (rc == kError_EventPending) {
      BufferMark* mark = b.TakeMark();
      ASSERT_NE(mark, nullptr);
      switch (mark->type) {
        case kMarkOutputFormat:
          EXPECT_FALSE(sawFormat);
          EXPECT_EQ(lastMark, 0);
          sawFormat = true;
          break;
        case kMarkFrameNumber:
          EXPECT_EQ(mark->frameNumber, lastMark + 1);
          lastMark = mark->frameNumber;
          // Never after its frame's data, at most one frame ahead of it
          // (earlier only when the mark was not posted yet).
          EXPECT_LE(framesRead, lastMark - 1);
          EXPECT_GE(framesRead, std::max(0, lastMark - 2));
          break;
        case kMarkEndOfStream:
          EXPECT_EQ(lastMark, kFrames);
          EXPECT_GE(framesRead, kFrames - 1);
          ended = true;
          break;
        default:
          ADD_FAILURE() << mark->type;
      }
      delete mark;
      continue;
    }
    if (rc == kError_NoDataAvailable) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(rc, kError_Success);
    ++framesRead;
    for (uint32_t i = 0; i < kFrame; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(framesRead + i));
    ASSERT_EQ(b.FinishRead(kFrame), kError_Success);
  }
  producer.join();
  // Whatever was not read before the end mark is the last frame.
  if (framesRead == kFrames - 1) {
    uint8_t* p = nullptr;
    ASSERT_EQ(b.ReserveRead(&p, kFrame), kError_Success);
    EXPECT_EQ(p[0], static_cast<uint8_t>(kFrames));
    b.FinishRead(kFrame);
  }
  EXPECT_EQ(b.held(), 0u);
  EXPECT_TRUE(sawFormat);
}

// The decoder's flush during a seek clears the marks on the event thread
// while the soundcard thread is reading and the decoder thread posting: the
// reader's look at the oldest mark must never touch an entry already freed.
TEST(EventBufferStress, ClearingMarksWhileTheReaderLooksAtThem) {
  constexpr uint32_t kFrame = 64;
  EventBuffer b(kFrame * 8, 0, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> clears{0};
  std::thread writer([&] {
    for (int f = 1; !stop; ++f) {
      ASSERT_EQ(b.PostMark(BufferMark::MakeFrameNumber(f)), kError_Success);
      uint8_t* p = nullptr;
      int32_t rc;
      while ((rc = b.ReserveWrite(&p, kFrame)) == kError_BufferTooSmall && !stop)
        std::this_thread::yield();
      if (rc != kError_Success) break;
      for (uint32_t i = 0; i < kFrame; ++i) p[i] = static_cast<uint8_t>(f + i);
      ASSERT_EQ(b.EndWrite(kFrame), kError_Success);
    }
  });
  std::thread clearer([&] {
    while (!stop) {
      ASSERT_EQ(b.ClearMarks(), kError_Success);
      ++clears;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int frames = 0, marks = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < end || frames == 0 || marks == 0) {
    uint8_t* p = nullptr;
    const int32_t rc = b.ReserveRead(&p, kFrame);
    if (rc == kError_EventPending) {
      delete b.TakeMark();  // null when a clear got there first
      ++marks;
    } else if (rc == kError_Success) {
      // Clears never split a frame: each one read is whole.
      for (uint32_t i = 1; i < kFrame; ++i)
        ASSERT_EQ(p[i], static_cast<uint8_t>(p[0] + i)) << "frame " << frames;
      ASSERT_EQ(b.FinishRead(kFrame), kError_Success);
      ++frames;
    } else {
      ASSERT_EQ(rc, kError_NoDataAvailable);
      std::this_thread::yield();
    }
  }
  stop = true;
  writer.join();
  clearer.join();
  EXPECT_GT(clears.load(), 0);
}
