/*
 * Implements the engine's recursive mutex on pthreads and its counting semaphore on a standard
 * mutex and condition variable. created_ guards the pthread object: Acquire, Release and Close do
 * nothing useful until Create has succeeded.
 */
#include "player/engine_sync.h"

#include <cerrno>
#include <chrono>
#include <ctime>

EngineMutex::EngineMutex() { Create(false); }

EngineMutex::~EngineMutex() { Close(); }

bool EngineMutex::Create(bool initialOwner) {
  if (created_) return true;
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Robust: an owner that ended without releasing hands the mutex on.
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  created_ = pthread_mutex_init(&mutex_, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  // Acquire tests created_, so it can only come after the flag is set.
  if (created_ && initialOwner) Acquire(-1);
  return created_;
}

bool EngineMutex::Acquire(int32_t timeoutMs) {
  if (!created_) return false;
  int rc;
  if (timeoutMs < 0) {
    rc = pthread_mutex_lock(&mutex_);
  } else {
    // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME time, not a duration.
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // tv_nsec must stay below one second. 1500 ms added to 700,000,000 ns gives 1,200,000,000,
    // which becomes one more second and 200,000,000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_timedlock(&mutex_, &deadline);
  }
  // The lock is held at this point, but its state is marked as left by a dead owner. Unlocking it
  // without pthread_mutex_consistent would make the mutex unusable for good.
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&mutex_);
    return true;
  }
  return rc == 0;
}

void EngineMutex::Release() {
  if (created_) pthread_mutex_unlock(&mutex_);
}

void EngineMutex::Close() {
  if (!created_) return;
  pthread_mutex_destroy(&mutex_);
  created_ = false;
}

EngineSemaphore::EngineSemaphore(int32_t initial) { Create(initial); }

bool EngineSemaphore::Create(int32_t initial) {
  // A negative count is refused and changes nothing; from the constructor, the count then stays 0.
  if (initial < 0) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  initialCount = initial;
  count_ = initial;
  return true;
}

void EngineSemaphore::Wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  // The test is repeated on each wake, so a spurious wake or a count taken by another thread just
  // waits on.
  cv_.wait(hold, [this] { return count_ > 0; });
  --count_;
}

bool EngineSemaphore::WaitFor(int32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  // A negative time-out counts as 0: the count is tested and the call returns without waiting.
  if (!cv_.wait_for(hold, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                    [this] { return count_ > 0; }))
    return false;
  --count_;
  return true;
}

bool EngineSemaphore::Signal() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (count_ == kMaxCount) return false;
    ++count_;
  }
  cv_.notify_one();
  return true;
}
