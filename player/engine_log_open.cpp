/*
 * Opens the log file at most once, under the lock the writers take.
 */
#include "platform/sys/paths.h"
#include "player/engine_log.h"

bool EngineLog::Open() {
  std::lock_guard<std::mutex> hold(writeLock_);
  if (!file_ && !name_.empty()) file_ = plat::OpenFile(name_, "a");
  return file_ != nullptr;
}
