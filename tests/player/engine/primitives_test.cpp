/*
 * Puts the engine's mutex, semaphore, thread wrapper and queue through real threads, and checks
 * the closed log and the error texts. The thread tests hand a ThreadProbe to the body as its
 * untyped argument. One body waits at the probe's semaphore, so the test can question a thread
 * that has not ended yet. The probe lives on the test's stack, so a body must be done with it
 * before the test returns.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_sync.h"
#include "player/engine_thread.h"

TEST(EngineMutex, OwnerMayRetakeOthersTimeOutAndAbandonedIsObtained) {
  EngineMutex m;
  ASSERT_TRUE(m.Acquire(-1));
  ASSERT_TRUE(m.Acquire(-1));  // re-entrant
  bool otherGot = true;
  // Joining at once ends the attempt before the owner moves on, and lets otherGot be a plain bool.
  std::thread([&] { otherGot = m.Acquire(30); }).join();
  EXPECT_FALSE(otherGot);
  // Two acquires need two releases, so this one still leaves the mutex held.
  m.Release();
  std::thread([&] { otherGot = m.Acquire(30); }).join();
  EXPECT_FALSE(otherGot) << "still held once";
  m.Release();

#if !defined(__SANITIZE_THREAD__)  // the sanitizer cannot follow an owner's death
  // An owner that ends without releasing does not lock everyone out.
  std::thread([&] { ASSERT_TRUE(m.Acquire(-1)); }).join();
  EXPECT_TRUE(m.Acquire(200));
  m.Release();
#endif
}

TEST(EngineSemaphore, CountsEveryReleaseAcrossThreads) {
  EngineSemaphore s(0);
  constexpr int kCount = 2000;
  std::atomic<int> taken{0};
  std::thread waiter([&] {
    // Signals may run ahead of the waiter and must be kept: 2000 signals release exactly 2000
    // waits, and a lost one would leave the join waiting for ever.
    for (int i = 0; i < kCount; ++i) {
      s.Wait();
      ++taken;
    }
  });
  for (int i = 0; i < kCount; ++i) s.Signal();
  waiter.join();
  EXPECT_EQ(taken.load(), kCount);

  EngineSemaphore full(EngineSemaphore::kMaxCount);
  EXPECT_FALSE(full.Signal()) << "the count never passes its maximum";
}

namespace {
struct ThreadProbe {
  std::atomic<int> runs{0};
  // 100 lies outside the nice range of -20 to 19, so a value never stored stands out.
  std::atomic<int> niceAtEnd{100};
  EngineSemaphore release{0};
  EngineThread* self = nullptr;
};
void CountAndWait(void* arg) {
  auto* probe = static_cast<ThreadProbe*>(arg);
  ++probe->runs;
  // Holds the thread until the test has set its priorities, so the reading below sees the last
  // one.
  probe->release.Wait();
  errno = 0;
  probe->niceAtEnd = getpriority(PRIO_PROCESS, 0);  // this thread's own
}
void DeleteOwnObject(void* arg) {
  auto* probe = static_cast<ThreadProbe*>(arg);
  delete probe->self;
  // Counted after the delete, so the polling test sees 1 only once the object is gone.
  ++probe->runs;
}
}  // namespace

TEST(EngineThread, RunsEntryOnceAndWaitForExitReturnsAfterIt) {
  ThreadProbe probe;
  EngineThread* t = CreateEngineThread();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Start(CountAndWait, &probe));
  EXPECT_FALSE(t->Start(CountAndWait, &probe)) << "one thread per object";
  probe.release.Signal();
  t->WaitForExit();
  t->WaitForExit();  // a second wait returns at once
  EXPECT_EQ(probe.runs.load(), 1);
  delete t;
}

TEST(EngineThread, BodyMayDeleteItsOwnObject) {
  ThreadProbe probe;
  probe.self = CreateEngineThread();
  ASSERT_TRUE(probe.self->Start(DeleteOwnObject, &probe));
  // The object deletes itself, so WaitForExit cannot be called on it; the count is polled instead,
  // for about a second (500 times 2 ms).
  for (int i = 0; i < 500 && probe.runs.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(probe.runs.load(), 1);
}

TEST(EngineThread, PrioritiesAreBestEffortAndAnswerThePreviousIndex) {
  ThreadProbe probe;
  EngineThread t;
  ASSERT_TRUE(t.Start(CountAndWait, &probe));
  EXPECT_EQ(t.GetPriorityIndex(), 3) << "a new thread runs at normal priority";
  // The answer is the index before the call, not whether the change took effect, hence the
  // separate read.
  EXPECT_EQ(t.SetPriorityIndex(5), 3);
  int32_t now = t.GetPriorityIndex();
  // 5 when the system allowed raising the priority, 3 when it refused.
  EXPECT_TRUE(now == 5 || now == 3) << now;
  EXPECT_EQ(t.SetPriorityIndex(9), now) << "outside the table: unchanged";
  EXPECT_EQ(t.SetPriorityIndex(-1), now);
  EXPECT_EQ(t.GetPriorityIndex(), now);
  EXPECT_EQ(t.SetPriorityIndex(2), now);
  int32_t last = t.GetPriorityIndex();
  EXPECT_TRUE(last == 2 || last == now) << last;
  probe.release.Signal();
  t.WaitForExit();
  // What the object reports is what the thread really ran at (when the test
  // itself runs at normal priority, which is what "normal" is taken to be).
  const int niceOf[7] = {19, 10, 5, 0, -5, -10, -20};
  if (getpriority(PRIO_PROCESS, 0) == 0) {
    EXPECT_EQ(probe.niceAtEnd.load(), niceOf[last]);
  }
  EXPECT_EQ(t.SetPriorityIndex(4), last) << "an ended thread keeps its last priority";
  EXPECT_EQ(t.GetPriorityIndex(), last);
}

namespace {
struct Counted {
  explicit Counted(int* deaths, int v = 0) : deaths_(deaths), value(v) {}
  ~Counted() { ++*deaths_; }
  int* deaths_;
  int value;
};
}  // namespace

TEST(LockedQueue, FifoAndOwnershipOfLeftovers) {
  int deaths = 0;
  {
    LockedQueue<Counted> q(true);
    EXPECT_EQ(q.PopFront(), nullptr);
    EXPECT_EQ(q.PeekFront(), nullptr);
    for (int i = 0; i < 5; ++i) q.Push(new Counted(&deaths, i));
    EXPECT_EQ(q.PeekFront()->value, 0);
    // PopFront gives the entry to the caller, who deletes it; PeekFront leaves it queued.
    Counted* first = q.PopFront();
    EXPECT_EQ(first->value, 0);
    delete first;
    EXPECT_EQ(deaths, 1);
  }
  // Entries 1 to 4 were still queued and died with the queue.
  EXPECT_EQ(deaths, 1 + 4);

  deaths = 0;
  // On the stack, so the queue must be told not to own it: deleting it would be invalid.
  Counted kept(&deaths);
  {
    LockedQueue<Counted> q(false);
    q.Push(&kept);
  }
  EXPECT_EQ(deaths, 0) << "a queue that does not own leaves its entries";
}

TEST(LockedQueue, ManyProducersOneConsumerKeepEachProducersOrder) {
  LockedQueue<int> q(true);
  constexpr int kPerThread = 3000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p)
    producers.emplace_back([&q, p] {
      // The value carries producer and position: 6004 is producer 2, item 4, as 6004 / 3000 is 2
      // with 4 left over.
      for (int i = 0; i < kPerThread; ++i) q.Push(new int(p * kPerThread + i));
    });
  int last[3] = {-1, -1, -1};
  int got = 0;
  while (got < 3 * kPerThread) {
    int* v = q.PopFront();
    if (!v) {
      std::this_thread::yield();
      continue;
    }
    int p = *v / kPerThread, i = *v % kPerThread;
    // Producers may interleave, but the items of one producer must come without a gap or swap.
    EXPECT_EQ(i, last[p] + 1);
    last[p] = i;
    delete v;
    ++got;
  }
  for (auto& t : producers) t.join();
}

TEST(EngineLog, ClosedLogWritesNothingAndAnswersZero) {
  EngineLog log("quillmp3.log");
  EXPECT_EQ(log.name(), "quillmp3.log");
  log.LogError("boom %d", 1);
  EXPECT_EQ(log.LogCategory(EngineLog::kInput, "x"), 0u);
}

TEST(EngineErrors, TextsByCode) {
  // A code without a wording of its own answers with its identifier, as kError_FileNoHandles does.
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {kError_Success, "The operation was successful"},
      {kError_BadParameter, "An invalid parameter was used"},
      {kError_LoadLibFailed, "There was an error loading the library"},
      {kError_FileNoHandles, "kError_FileNoHandles"},
      {kError_SeekNotSupported, "Seeking is not supported"},
      {kError_YouScrewedUp, "Hey, you screwed up"},
      {kError_StreamEnded, "Reached the end of the stream"},
      {kError_FormatNotSupported, "The requested format is not supported"},
      {kError_NoMoreDevices, "There are no more devices left to iterate"},
      {kError_DownloadDenied, "Download denied"},
      {kError_LastError, "kError_LastError"},
  };
  for (const Case& c : cases) EXPECT_STREQ(EngineErrorText(c.code), c.text) << c.code;
  // Codes outside the table, on either side, give null rather than a text, so a caller has to
  // check before printing.
  EXPECT_EQ(EngineErrorText(-1), nullptr);
  EXPECT_EQ(EngineErrorText(72), nullptr);
}
