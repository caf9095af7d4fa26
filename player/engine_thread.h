#pragma once
#include <cstdint>
#include <memory>
#include <thread>

// A thread of the music engine. Threads are ended by their own exiting flag and
// a release, never from outside, so there is no kill, suspend or resume.
class EngineThread {
 public:
  using Entry = void (*)(void* argument);

  // The operating-system priorities of the engine's priority indexes 0 to 6.
  static constexpr int32_t kPriorities[7] = {-15, -2, -1, 0, 1, 2, 15};

  EngineThread();
  // Neither waits for nor stops the thread; the thread body may delete its own
  // object.
  virtual ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Starts a thread that runs entry(argument). True when it was created.
  virtual bool Start(Entry entry, void* argument);
  // Returns once the thread has ended (at once when called from the thread
  // itself, or when it never started).
  virtual void WaitForExit();
  // The table index of the current priority, or the raw priority when it is
  // not in the table.
  virtual int32_t GetPriorityIndex();
  // Sets the priority of the table index (0 to 6) and answers what
  // GetPriorityIndex answered before. Priorities are best effort: when the
  // system refuses (raising a thread's priority needs privileges) or the index
  // is outside the table, the priority stays as it was.
  virtual int32_t SetPriorityIndex(int32_t index);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  Entry entry_ = nullptr;
  void* argument_ = nullptr;
};

// A new, not yet started thread object (null when memory runs out).
EngineThread* CreateEngineThread();

// For tests of what a missing thread does: after `skip` more successful
// starts, the next EngineThread::Start fails as when the system has no thread
// to give; -1 fails none (the normal case).
void FailEngineThreadStartAfter(int32_t skip);
