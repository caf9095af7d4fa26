// The message queue: order, filters, quit, paint and timers.
#include <chrono>
#include <thread>

#include "window_fixture.h"

using namespace plat;

namespace {

using QueueTest = WindowTest;

TEST_F(QueueTest, PostedMessagesComeInOrderThenQuitWithItsCode) {
  PostWindowMessage(window, WM_USER + 1, 11, 12);
  PostQuit(7);
  PostWindowMessage(window, WM_USER + 2, 21, 22);  // posted after the quit, still first

  // A null window with the range 0 to 0 sets no filter, so these peeks show the queue's own order.
  Message m;
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(m.window, window);
  EXPECT_EQ(m.wParam, 11u);
  EXPECT_EQ(m.lParam, 12);
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  // The third peek used up the quit. A request that stayed set would answer this filter again.
  EXPECT_FALSE(PeekQueueMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(QueueTest, FiltersAndNoRemove) {
  PostWindowMessage(window, WM_USER + 1, 0, 0);
  PostWindowMessage(window, WM_TIMER, 5, 0);
  PostWindowMessage(window, WM_USER + 3, 0, 0);

  // No timer is set here: the WM_TIMER is posted by hand, and its wParam of 5 identifies it.
  // PM_NOREMOVE has to leave it in place, or the second peek would find nothing.
  Message m;
  // A range picks the matching message out of the middle, leaving the others.
  ASSERT_TRUE(PeekQueueMessage(&m, window, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 5u);
  ASSERT_TRUE(PeekQueueMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD));
  EXPECT_FALSE(PeekQueueMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
}

TEST_F(QueueTest, PostingFromAnotherThreadArrives) {
  std::thread poster([this] {
    for (int i = 0; i < 100; ++i) PostWindowMessage(window, WM_USER, static_cast<WParam>(i), 0);
  });
  // Joining first puts all 100 messages in the queue before the drain, which stops as soon as the
  // queue is empty.
  poster.join();
  int expected = 0;
  for (const auto& m : Input()) {
    // Other messages may be mixed in. Only WM_USER moves the counter, so a lost, doubled or
    // reordered post breaks the match with wParam.
    if (m.message != WM_USER) continue;
    EXPECT_EQ(m.wParam, static_cast<WParam>(expected));
    ++expected;
  }
  EXPECT_EQ(expected, 100);
}

TEST_F(QueueTest, SendCallsTheProcedureAtOnceAndDispatchRoutesToIt) {
  SendWindowMessage(window, WM_USER + 9, 1, 2);
  // Nothing has been drained yet, so the record can only come from inside the send. SetUp emptied
  // the list, which makes the count exact.
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].message, WM_USER + 9u);

  PostWindowMessage(window, WM_USER + 10, 3, 4);
  // Called for its side effect: the drain dispatches what it takes, and that reaches the recording
  // procedure.
  Input();
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[1].wParam, 3u);
}

TEST_F(QueueTest, MessagesOfADestroyedWindowAreDropped) {
  PostWindowMessage(window, WM_USER, 0, 0);
  ASSERT_TRUE(DestroyProgramWindow(window));
  EXPECT_FALSE(IsWindowAlive(window));
  Message m;
  EXPECT_FALSE(PeekQueueMessage(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_FALSE(PostWindowMessage(window, WM_USER, 0, 0));
  // Destroying the window calls the procedure too, so those records must go before the list can
  // show that the send reached nobody.
  Recorded().clear();
  EXPECT_EQ(SendWindowMessage(window, WM_USER, 0, 0), 0);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(QueueTest, InvalidationGivesPaintAfterPostedMessagesUntilValidated) {
  // Invalidated before the post, yet the paint comes second: it waits until no posted message is
  // left.
  InvalidateWindow(window, nullptr, true);
  PostWindowMessage(window, WM_USER, 0, 0);
  Message m;
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // Taking WM_PAINT does not validate; painting does.
  ASSERT_TRUE(PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  Recorded().clear();
  DispatchQueueMessage(m);  // the default handling paints: erase first
  // RecordingProc notes WM_PAINT before it calls the default handling, so the erase sent from
  // within that handling lands second.
  ASSERT_GE(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].message, WM_PAINT);
  EXPECT_EQ(Recorded()[1].message, WM_ERASEBKGND);
  EXPECT_FALSE(IsWindowInvalid(window));
}

TEST_F(QueueTest, TimerFiresAndCanBeKilled) {
  ASSERT_TRUE(SetWindowTimer(window, 42, 10));
  Message m;
  bool fired = false;
  // Polls for at least a second (500 waits of 2 ms) for a 10 ms timer, so a slow machine does not
  // fail the test.
  for (int i = 0; i < 500 && !fired; ++i) {
    fired = PeekQueueMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE);
    if (!fired) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(fired);
  EXPECT_EQ(m.wParam, 42u);
  EXPECT_TRUE(KillWindowTimer(window, 42));
  EXPECT_FALSE(KillWindowTimer(window, 42));
  // Three periods of the 10 ms timer: one still running would have fired by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(PeekQueueMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));
}

}  // namespace
