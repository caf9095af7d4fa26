#pragma once
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A mutex its owner may take again (the stages and the track list rely on
// that). A thread that ends while owning it does not lock it out for good: the
// next Acquire obtains it.
class EngineMutex {
 public:
  EngineMutex();
  ~EngineMutex();
  EngineMutex(const EngineMutex&) = delete;
  EngineMutex& operator=(const EngineMutex&) = delete;

  // The constructor already made the mutex; Create is for one that was closed.
  bool Create(bool initialOwner = false);
  // timeoutMs -1 waits forever. True when the mutex is now owned.
  bool Acquire(int32_t timeoutMs = -1);
  void Release();
  void Close();

 private:
  pthread_mutex_t mutex_;
  bool created_ = false;
};

// Scoped ownership of an EngineMutex.
class EngineLock {
 public:
  explicit EngineLock(EngineMutex& m) : m_(m) { m_.Acquire(-1); }
  ~EngineLock() { m_.Release(); }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  EngineMutex& m_;
};

// A counting semaphore without time-outs, maximum count 2,147,483,647.
class EngineSemaphore {
 public:
  static constexpr int32_t kMaxCount = 2147483647;

  explicit EngineSemaphore(int32_t initialCount = 0);
  EngineSemaphore(const EngineSemaphore&) = delete;
  EngineSemaphore& operator=(const EngineSemaphore&) = delete;

  // Resets the count (the engine always passes 0).
  bool Create(int32_t initialCount);
  void Wait();
  // Waits at most timeoutMs; true when a count was taken.
  bool WaitFor(int32_t timeoutMs);
  // False when the count is already at its maximum (the count is unchanged).
  bool Signal();
  void Close() {}

  int32_t initialCount = 0;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int32_t count_ = 0;
};

// A FIFO of pointers under its own lock. Nothing is called out under the lock:
// an owning queue deletes its leftover entries after unlinking them.
template <typename T>
class LockedQueue {
 public:
  explicit LockedQueue(bool ownsEntries) : ownsEntries_(ownsEntries) {}
  LockedQueue(const LockedQueue&) = delete;
  LockedQueue& operator=(const LockedQueue&) = delete;

  ~LockedQueue() {
    Node* node;
    {
      EngineLock hold(lock_);
      node = head_;
      head_ = tail_ = nullptr;
    }
    while (node) {
      Node* next = node->next;
      if (ownsEntries_) delete node->entry;
      delete node;
      node = next;
    }
  }

  void Push(T* entry) {
    Node* node = new Node{entry, nullptr};
    EngineLock hold(lock_);
    if (tail_) tail_->next = node; else head_ = node;
    tail_ = node;
  }

  T* PopFront() {
    Node* node;
    {
      EngineLock hold(lock_);
      node = head_;
      if (!node) return nullptr;
      head_ = node->next;
      if (!head_) tail_ = nullptr;
    }
    T* entry = node->entry;
    delete node;
    return entry;
  }

  T* PeekFront() {
    EngineLock hold(lock_);
    return head_ ? head_->entry : nullptr;
  }

  // Calls read(front entry) with the lock held and returns true, or false
  // when the queue is empty. Another thread may pop and free the entry as soon
  // as the lock is given up, so read copies what it needs and calls nothing.
  template <typename Read>
  bool ReadFront(Read&& read) {
    EngineLock hold(lock_);
    if (!head_) return false;
    read(static_cast<const T&>(*head_->entry));
    return true;
  }

  bool ownsEntries() const { return ownsEntries_; }

 private:
  struct Node {
    T* entry;
    Node* next;
  };
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  const bool ownsEntries_;
  EngineMutex lock_;
};
