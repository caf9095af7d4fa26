#pragma once
#include <atomic>
#include <cstdint>

#include "player/engine_context.h"
#include "player/engine_log.h"
#include "player/engine_sync.h"
#include "player/player_events.h"

// A single-producer, single-consumer ring. Each side reserves a contiguous
// span, works on it in place and commits or releases it. A write may run past
// the ring's end into the overflow tail (the commit moves that part to the
// ring's start); a read that would run past the end gets the wrapped bytes
// copied into the tail first. Reservations never reach outside the storage:
// a request the storage cannot hold is refused with kError_BadParameter.
// Nothing blocks except Clear, Resize, DropToHalf and the index queries, which
// wait for open reservations to close.
class PullBuffer {
 public:
  PullBuffer(uint32_t ringSize, uint32_t overflowSize, EngineContext* context);
  virtual ~PullBuffer();
  PullBuffer(const PullBuffer&) = delete;
  PullBuffer& operator=(const PullBuffer&) = delete;

  // 0 with *out at room for n bytes; kError_BufferTooSmall when there is no
  // room yet; kError_Interrupt when the buffer is going away.
  virtual int32_t ReserveWrite(uint8_t** out, uint32_t n);
  // Commits k (0 to the reserved count) bytes.
  virtual int32_t EndWrite(uint32_t k);
  // 0 with *out at n contiguous bytes; kError_NoDataAvailable (not yet),
  // kError_StreamEnded (fewer than n bytes will ever come),
  // kError_BadParameter (the tail cannot hold the wrapped part), kError_Interrupt.
  virtual int32_t ReserveRead(uint8_t** out, uint32_t n);
  // Consumes k (0 to the reserved count) bytes and closes the reservation.
  virtual int32_t FinishRead(uint32_t k);
  // Discards the oldest bytes so that at most half the ring stays filled.
  virtual int32_t DropToHalf();
  virtual int32_t FillPercent();

  int32_t Clear();
  int32_t GetReadIndex(uint32_t* index);
  int32_t GetWriteIndex(uint32_t* index);
  // Only before the first read: 0, kError_BufferTooSmall (more held than s),
  // kError_InvalidError (already read), kError_BadParameter (s 0),
  // kError_AllocationFailed, kError_Interrupt.
  int32_t Resize(uint32_t ringSize, uint32_t overflowSize);
  bool IsEndOfStream();
  void SetEndOfStream(bool ended);
  // For a reader about to wait for data: the next write (a commit of at
  // least one byte, the end of the stream, a mark) signals `wake` once. The
  // reader registers first, then looks again, then waits, so that a write in
  // between is not missed. Null (or a later call) replaces the registration;
  // a reader whose semaphore goes away clears it first.
  void WakeOnNextWrite(EngineSemaphore* wake);

  // Snapshots for reports and tests.
  uint32_t ringSize();
  uint32_t overflowSize();
  uint32_t held();

 protected:
  void BeginDestroy() { exiting_ = true; }
  // Signals and forgets the reader's registered wake (WakeOnNextWrite).
  void WakeReader();
  // Bytes ever committed and ever consumed or discarded; marks are placed by
  // these counts, which (unlike ring positions) tell a full ring from an empty
  // one.
  int32_t WritePosition(uint32_t* index, uint64_t* total);
  int32_t ReadPosition(uint32_t* index, uint64_t* total);
  EngineLog* log() const;

  EngineContext* context_;

 private:
  int32_t WaitIdle(bool read, bool write, int sleepMs);
  // Under lock_: signals and forgets the registered reader wake.
  void WakeReaderLocked();

  EngineMutex lock_;
  std::atomic<bool> exiting_{false};
  uint32_t held_ = 0;
  uint32_t overflowSize_ = 0;
  uint32_t ringSize_ = 0;
  uint32_t readIndex_ = 0;
  uint32_t writeIndex_ = 0;
  bool endOfStream_ = false;
  uint32_t pendingWrite_ = 0;
  uint32_t pendingRead_ = 0;
  bool writeOpen_ = false;
  bool readOpen_ = false;
  uint64_t writeTotal_ = 0;
  uint64_t readTotal_ = 0;
  uint8_t* data_ = nullptr;
  EngineSemaphore* readerWake_ = nullptr;  // under lock_
};

// A mark waiting in an EventBuffer.
struct MarkEntry {
  MarkEntry(uint32_t at, uint64_t atTotal, BufferMark* m) : position(at), total(atTotal), mark(m) {}
  ~MarkEntry() { delete mark; }
  MarkEntry(const MarkEntry&) = delete;
  MarkEntry& operator=(const MarkEntry&) = delete;

  uint32_t position;  // write index when posted
  uint64_t total;     // bytes committed when posted
  BufferMark* mark;   // the buffer's until taken
};

// A PullBuffer that also carries marks at byte positions. A read is refused
// with kError_EventPending once a read of the requested size would reach the
// oldest mark; the reader then takes the mark and acts on it.
class EventBuffer : public PullBuffer {
 public:
  EventBuffer(uint32_t ringSize, uint32_t overflowSize, EngineContext* context);
  ~EventBuffer() override;

  int32_t ReserveRead(uint8_t** out, uint32_t n) override;
  // Queues the mark at the current write position; the buffer owns it.
  virtual int32_t PostMark(BufferMark* mark);
  // Deletes every mark, then clears.
  virtual int32_t ClearMarks();
  // The oldest mark, now the caller's; null when none.
  virtual BufferMark* TakeMark();
  // Only for the reader, and only while no other thread clears the marks: the
  // pointer is the buffer's.
  virtual const BufferMark* PeekMark();
  virtual int32_t GetUserValue() { return userValue_.load(); }
  virtual void SetUserValue(int32_t value) { userValue_ = value; }

 private:
  bool MarkDue(uint32_t n, uint64_t readTotal);

  LockedQueue<MarkEntry> marks_{true};
  std::atomic<int32_t> userValue_{0};
};
