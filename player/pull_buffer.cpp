/*
 * Passes a byte stream from a writer to a reader through a ring with spare overflow bytes behind
 * it, so that either side can get one contiguous span across the ring's end. Each side reserves a
 * span, works on it outside the lock and then commits what it used. held_ tells a full ring from
 * an empty one when the indexes are equal, and the running totals keep the stream positions that
 * wrapping indexes lose. EventBuffer queues marks at such positions and stops the reader when a
 * read would reach one.
 */
#include "player/pull_buffer.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "player/engine_errors.h"
#include "player/engine_log.h"

namespace {

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else std::this_thread::yield();
}

}  // namespace

// The sizes are set only once the storage exists. Widening to size_t keeps the sum from wrapping
// at 32 bits where size_t is larger.
PullBuffer::PullBuffer(uint32_t ringSize, uint32_t overflowSize, EngineContext* context)
    : context_(context) {
  if (ringSize > 0) {
    data_ = new (std::nothrow) uint8_t[size_t{ringSize} + overflowSize];
    if (data_) {
      ringSize_ = ringSize;
      overflowSize_ = overflowSize;
    }
  }
}

PullBuffer::~PullBuffer() {
  BeginDestroy();
  delete[] data_;
}

EngineLog* PullBuffer::log() const { return context_ ? context_->log : nullptr; }

// Hands out a span but moves no index; EndWrite does that, and it may commit fewer bytes than were
// reserved.
int32_t PullBuffer::ReserveWrite(uint8_t** out, uint32_t n) {
  if (!out) return kError_BadParameter;
  EngineLock hold(lock_);
  if (exiting_) return kError_Interrupt;
  if (n > ringSize_) return kError_BadParameter;  // would never fit
  uint32_t space;
  if (writeIndex_ > readIndex_) {
    // A write may run into the overflow bytes, but only as far as the reader has freed the ring's
    // front, where EndWrite copies them. With ring 100, overflow 20, read index 10 and write index
    // 90, the space is 10 + 10 = 20.
    space = ringSize_ - writeIndex_ + std::min(readIndex_, overflowSize_);
  } else if (writeIndex_ < readIndex_) {
    space = readIndex_ - writeIndex_;
  } else if (held_) {
    // Equal indexes with bytes held mean a full ring.
    space = 0;
  } else {
    // Empty: when the span from here is too short, start over at the ring's
    // start (no reader is inside an empty buffer).
    if (!readOpen_ && size_t{ringSize_} + overflowSize_ - writeIndex_ < n)
      readIndex_ = writeIndex_ = 0;
    space = static_cast<uint32_t>(
        std::min<size_t>(ringSize_, size_t{ringSize_} + overflowSize_ - writeIndex_));
  }
  if (n > space) return kError_BufferTooSmall;
  pendingWrite_ = n;
  writeOpen_ = true;
  *out = data_ + writeIndex_;
  return kError_Success;
}

int32_t PullBuffer::EndWrite(uint32_t k) {
  EngineLock hold(lock_);
  // Committing more than was reserved cancels the reservation and commits nothing.
  if (k > pendingWrite_) {
    pendingWrite_ = 0;
    writeOpen_ = false;
    return kError_BadParameter;
  }
  uint32_t end = writeIndex_ + k;
  if (end >= ringSize_) {
    end -= ringSize_;
    // Bytes written past the ring's end move to its front, where the next read expects them.
    // Committing 20 bytes at index 90 of a 100-byte ring copies 10 and leaves the write index at
    // 10.
    if (end) memmove(data_, data_ + ringSize_, end);
  }
  writeIndex_ = end;
  held_ += k;
  writeTotal_ += k;
  pendingWrite_ = 0;
  writeOpen_ = false;
  if (k > 0) WakeReaderLocked();
  return kError_Success;
}

int32_t PullBuffer::ReserveRead(uint8_t** out, uint32_t n) {
  if (exiting_) return kError_Interrupt;
  if (!out) return kError_BadParameter;
  EngineLock hold(lock_);
  // Tested first, so after the end a request larger than the rest answers kError_StreamEnded,
  // while one that fits is still served.
  if (endOfStream_ && n > held_) return kError_StreamEnded;
  if (n > ringSize_) return kError_BadParameter;
  if (n > held_) return kError_NoDataAvailable;
  if (size_t{readIndex_} + n > ringSize_) {
    uint32_t wrap = readIndex_ + n - ringSize_;
    if (wrap > overflowSize_) {
      if (EngineLog* l = log())
        l->LogError("Overflow buffer is too small!! \nNeeded %d but had only %d for overflow.\n",
                    static_cast<int>(wrap), static_cast<int>(overflowSize_));
      return kError_BadParameter;
    }
    // Copies the ring's front behind its end to make the span contiguous. Reading 25 bytes at
    // index 90 of a 100-byte ring copies 15.
    memcpy(data_ + ringSize_, data_, wrap);
  }
  pendingRead_ = n;
  readOpen_ = true;
  *out = data_ + readIndex_;
  return kError_Success;
}

// Zero closes the reservation without consuming anything; more than was reserved cancels it with
// an error.
int32_t PullBuffer::FinishRead(uint32_t k) {
  EngineLock hold(lock_);
  if (k > pendingRead_) {
    pendingRead_ = 0;
    readOpen_ = false;
    return kError_BadParameter;
  }
  if (ringSize_) readIndex_ = static_cast<uint32_t>((size_t{readIndex_} + k) % ringSize_);
  held_ -= k;
  readTotal_ += k;
  pendingRead_ = 0;
  readOpen_ = false;
  return kError_Success;
}

int32_t PullBuffer::FillPercent() {
  // The product is formed in 64 bits because 50000000 held bytes times 100 no longer fits in 32.
  EngineLock hold(lock_);
  return ringSize_ ? static_cast<int32_t>(uint64_t{held_} * 100 / ringSize_) : 0;
}

// Discards the oldest bytes, once neither side has a span open. With ring 100 and 80 bytes held,
// 30 are dropped and a read index of 90 becomes 20. The read total advances too, so marks keep
// their distance.
int32_t PullBuffer::DropToHalf() {
  for (;;) {
    if (exiting_) return kError_Interrupt;
    {
      EngineLock hold(lock_);
      if (!readOpen_ && !writeOpen_) {
        uint32_t half = ringSize_ / 2;
        if (held_ > half) {
          uint32_t excess = held_ - half;
          held_ = half;
          readIndex_ = static_cast<uint32_t>((size_t{readIndex_} + excess) % ringSize_);
          readTotal_ += excess;
          if (EngineLog* l = log())
            l->LogCategory(EngineLog::kInput, "Discarding %d bytes.\n", static_cast<int>(excess));
        }
        return kError_Success;
      }
    }
    SleepMs(0);
  }
}

// On kError_Success the lock is still held and the caller must release it; on kError_Interrupt it
// is not. The lock is dropped between tries so that the open side can finish.
int32_t PullBuffer::WaitIdle(bool read, bool write, int sleepMs) {
  for (;;) {
    if (exiting_) return kError_Interrupt;
    lock_.Acquire();
    if (!(read && readOpen_) && !(write && writeOpen_)) return kError_Success;  // lock kept
    lock_.Release();
    SleepMs(sleepMs);
  }
}

int32_t PullBuffer::Clear() {
  int32_t rc = WaitIdle(true, true, 10);
  if (rc != kError_Success) return rc;
  endOfStream_ = false;
  readIndex_ = writeIndex_ = held_ = 0;
  // Cleared bytes count as read, which keeps the difference of the totals equal to held_.
  readTotal_ = writeTotal_;
  lock_.Release();
  return kError_Success;
}

int32_t PullBuffer::ReadPosition(uint32_t* index, uint64_t* total) {
  int32_t rc = WaitIdle(true, false, 10);
  if (rc != kError_Success) return rc;
  if (index) *index = readIndex_;
  if (total) *total = readTotal_;
  lock_.Release();
  return kError_Success;
}

int32_t PullBuffer::WritePosition(uint32_t* index, uint64_t* total) {
  int32_t rc = WaitIdle(false, true, 10);
  if (rc != kError_Success) return rc;
  if (index) *index = writeIndex_;
  if (total) *total = writeTotal_;
  lock_.Release();
  return kError_Success;
}

int32_t PullBuffer::GetReadIndex(uint32_t* index) { return ReadPosition(index, nullptr); }

int32_t PullBuffer::GetWriteIndex(uint32_t* index) { return WritePosition(index, nullptr); }

// Works only while the read index is 0, when the held bytes lie in one piece from the start and a
// single copy moves them.
int32_t PullBuffer::Resize(uint32_t ringSize, uint32_t overflowSize) {
  {
    EngineLock hold(lock_);
    if (ringSize < held_) {
      if (EngineLog* l = log())
        l->LogCategory(EngineLog::kMain, "Pullbuffer: Not resized. Too many bytes in buffer.\n");
      return kError_BufferTooSmall;
    }
    if (readIndex_ != 0) {
      if (EngineLog* l = log())
        l->LogCategory(EngineLog::kMain, "Pullbuffer: Not resized. The buffer has been read.\n");
      return kError_InvalidError;
    }
    if (ringSize == 0) return kError_BadParameter;
  }
  int32_t rc = WaitIdle(true, true, 10);
  if (rc != kError_Success) return rc;
  // Checked again: the writer may have committed while we waited.
  if (ringSize < held_ || readIndex_ != 0) {
    lock_.Release();
    return ringSize < held_ ? kError_BufferTooSmall : kError_InvalidError;
  }
  uint8_t* fresh = new (std::nothrow) uint8_t[size_t{ringSize} + overflowSize];
  if (!fresh) {
    lock_.Release();
    return kError_AllocationFailed;
  }
  if (held_) memcpy(fresh, data_, held_);
  delete[] data_;
  data_ = fresh;
  ringSize_ = ringSize;
  overflowSize_ = overflowSize;
  // A new ring that is exactly full wraps the write index to 0.
  writeIndex_ = held_ % ringSize;
  lock_.Release();
  return kError_Success;
}

bool PullBuffer::IsEndOfStream() {
  EngineLock hold(lock_);
  return endOfStream_;
}

void PullBuffer::SetEndOfStream(bool ended) {
  EngineLock hold(lock_);
  endOfStream_ = ended;
  if (ended) WakeReaderLocked();
}

// The registration serves one signal and must then be renewed; null withdraws it. Bytes already
// held do not trigger a signal.
void PullBuffer::WakeOnNextWrite(EngineSemaphore* wake) {
  EngineLock hold(lock_);
  readerWake_ = wake;
}

void PullBuffer::WakeReaderLocked() {
  // Signalled under the lock: a reader clearing its registration (under the
  // same lock) knows no signal is still on its way to its semaphore.
  if (!readerWake_) return;
  readerWake_->Signal();
  readerWake_ = nullptr;
}

void PullBuffer::WakeReader() {
  EngineLock hold(lock_);
  WakeReaderLocked();
}

uint32_t PullBuffer::ringSize() {
  EngineLock hold(lock_);
  return ringSize_;
}

uint32_t PullBuffer::overflowSize() {
  EngineLock hold(lock_);
  return overflowSize_;
}

uint32_t PullBuffer::held() {
  EngineLock hold(lock_);
  return held_;
}

EventBuffer::EventBuffer(uint32_t ringSize, uint32_t overflowSize, EngineContext* context)
    : PullBuffer(ringSize, overflowSize, context) {}

// Runs before marks_ is destroyed, whereas the base destructor's own call comes after.
EventBuffer::~EventBuffer() { BeginDestroy(); }

// Compares stream totals, since indexes wrap and can restart at 0. With 1000 bytes read and a mark
// at 1500, a request for 400 passes, but one for 500 already reaches the mark.
bool EventBuffer::MarkDue(uint32_t n, uint64_t readTotal) {
  // The entry is read under the queue's lock: ClearMarks on another thread
  // may pop and free it the moment the lock is given up.
  uint64_t markTotal = 0;
  if (!marks_.ReadFront([&](const MarkEntry& entry) { markTotal = entry.total; })) return false;
  // Bytes between the read position and the mark; none (or fewer, when the
  // data before it was cleared away) means the mark is due now.
  return markTotal <= readTotal || n >= markTotal - readTotal;
}

// ReadPosition waits for an open read to finish, so a reader must call FinishRead before it
// reserves again.
int32_t EventBuffer::ReserveRead(uint8_t** out, uint32_t n) {
  uint64_t readTotal = 0;
  int32_t rc = ReadPosition(nullptr, &readTotal);
  if (rc != kError_Success) return rc;
  if (MarkDue(n, readTotal)) return kError_EventPending;
  rc = PullBuffer::ReserveRead(out, n);
  // A mark is posted before the data behind it is committed: one that arrived
  // between the look above and the reservation is seen now, before its data
  // is handed out.
  if (rc == kError_Success && MarkDue(n, readTotal)) {
    FinishRead(0);
    return kError_EventPending;
  }
  return rc;
}

// Takes over the mark and deletes it if the buffer is shutting down. The writer must end its open
// write first, because WritePosition waits for that.
int32_t EventBuffer::PostMark(BufferMark* mark) {
  if (!mark) return kError_BadParameter;
  uint32_t index = 0;
  uint64_t total = 0;
  int32_t rc = WritePosition(&index, &total);
  if (rc != kError_Success) {
    delete mark;
    return rc;
  }
  marks_.Push(new MarkEntry(index, total, mark));
  // A reader waiting for data must also learn of a mark that no data follows.
  WakeReader();
  return kError_Success;
}

BufferMark* EventBuffer::TakeMark() {
  MarkEntry* entry = marks_.PopFront();
  if (!entry) return nullptr;
  BufferMark* mark = entry->mark;
  // Detached first, so that deleting the entry cannot take along the mark the caller now owns.
  entry->mark = nullptr;
  delete entry;
  return mark;
}

// The pointer is good only until the entry is popped by TakeMark or ClearMarks.
const BufferMark* EventBuffer::PeekMark() {
  MarkEntry* entry = marks_.PeekFront();
  return entry ? entry->mark : nullptr;
}

// The marks go first and stay gone even when Clear is interrupted.
int32_t EventBuffer::ClearMarks() {
  while (MarkEntry* entry = marks_.PopFront()) delete entry;
  return Clear();
}
