#include "player/engine_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

#include "player/engine_sync.h"

namespace {

// Nice values standing in for the priorities of EngineThread::kPriorities.
constexpr int kNiceValues[7] = {19, 10, 5, 0, -5, -10, -20};

std::mutex failLock;
int32_t startsBeforeFailure = -1;

// Whether this start is the one a test asked to fail.
bool StartShouldFail() {
  std::lock_guard<std::mutex> hold(failLock);
  if (startsBeforeFailure < 0) return false;
  if (startsBeforeFailure-- > 0) return false;
  return true;  // now -1: the following starts succeed
}

int32_t IndexOrRaw(int32_t priority) {
  for (int32_t i = 0; i < 7; ++i)
    if (EngineThread::kPriorities[i] == priority) return i;
  return priority;
}

}  // namespace

struct EngineThread::Shared {
  std::atomic<pid_t> tid{0};
  std::atomic<bool> running{false};
  std::atomic<int32_t> priority{0};  // starts normal
  EngineSemaphore idKnown{0};
  EngineSemaphore go{0};
  std::mutex joinLock;
};

EngineThread::EngineThread() : shared_(std::make_shared<Shared>()) {}

EngineThread::~EngineThread() {
  std::lock_guard<std::mutex> hold(shared_->joinLock);
  if (thread_.joinable()) thread_.detach();
}

bool EngineThread::Start(Entry entry, void* argument) {
  if (!entry || thread_.joinable() || StartShouldFail()) return false;
  entry_ = entry;
  argument_ = argument;
  std::shared_ptr<Shared> shared = shared_;
  try {
    thread_ = std::thread([shared, entry, argument] {
      shared->tid = static_cast<pid_t>(gettid());
      shared->running = true;
      shared->idKnown.Signal();
      // The body may delete this object; it must not run before Start is done
      // with the object.
      shared->go.Wait();
      entry(argument);
      shared->running = false;
    });
  } catch (...) {
    return false;
  }
  shared->idKnown.Wait();
  shared->go.Signal();  // from here on the object may already be gone
  return true;
}

void EngineThread::WaitForExit() {
  std::lock_guard<std::mutex> hold(shared_->joinLock);
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

int32_t EngineThread::GetPriorityIndex() { return IndexOrRaw(shared_->priority); }

int32_t EngineThread::SetPriorityIndex(int32_t index) {
  int32_t previous = IndexOrRaw(shared_->priority);
  if (index < 0 || index > 6 || !shared_->running) return previous;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(shared_->tid.load()), kNiceValues[index]) == 0)
    shared_->priority = kPriorities[index];
  return previous;
}

EngineThread* CreateEngineThread() { return new (std::nothrow) EngineThread(); }

void FailEngineThreadStartAfter(int32_t skip) {
  std::lock_guard<std::mutex> hold(failLock);
  startsBeforeFailure = skip;
}
