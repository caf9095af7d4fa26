/*
 * Formats log lines into a stack buffer and appends them to the open file, flushing after each
 * one. Text is built before writeLock_ is taken, so threads wait for each other only during the
 * write itself.
 */
#include "player/engine_log.h"

#include <cstdarg>

namespace {

constexpr size_t kLogTextSize = 2048;
const char* const kCategoryNames[] = {"Main", "Decode", "Input", "Output", "Perf"};

}  // namespace

EngineLog::EngineLog(const char* fileName) : name_(fileName ? fileName : "") {}

EngineLog::~EngineLog() {
  if (file_) fclose(file_);
}

void EngineLog::LogError(const char* format, ...) {
  if (!file_) return;
  char text[kLogTextSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(writeLock_);
  fprintf(file_, "Error: %s", text);
  fflush(file_);
}

uint32_t EngineLog::LogCategory(uint32_t category, const char* format, ...) {
  if (!file_) return 0;
  uint32_t bit = 1u << (category % 32);
  // Categories 32 apart share a bit: 3 and 35 both test 1 << 3, which is 8.
  if (!(categoryMask & bit)) return bit;
  char text[kLogTextSize];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 2047 characters plus the NUL.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Numbers 5 to 31 have no name, so their lines begin with ": ".
  const char* categoryName = category % 32 < 5 ? kCategoryNames[category % 32] : "";
  std::lock_guard<std::mutex> hold(writeLock_);
  fprintf(file_, "%s: %s", categoryName, text);
  fflush(file_);
  return 0;
}
