/*
 * Builds the events that need more than plain field setup, copying texts, gains and formats into
 * them, and makes buffer marks through factories whose result the caller must free or hand on.
 */
#include "player/player_events.h"

#include <algorithm>
#include <cstring>

TextEvent::TextEvent(int32_t eventType, const char* message) : PlayerEvent(eventType) {
  if (message) text.assign(message, strnlen(message, kMaxLength));
}

TrackInfoEvent::TrackInfoEvent() : PlayerEvent(kPlayerTrackInfo) {}

TrackInfoEvent::~TrackInfoEvent() {
  if (!attachedNotOwned)
    for (PlayerEvent* event : attached) delete event;
}

void TrackInfoEvent::SetUrl(const char* text) {
  // Copies at most 511 characters, leaving room for the terminator; null gives an empty URL.
  size_t n = text ? strnlen(text, kUrlSize - 1) : 0;
  if (n) memcpy(url, text, n);
  url[n] = '\0';
}

EqualizerEvent::EqualizerEvent(const float* bandGains, bool enableFlag, bool setGainsFlag)
    : PlayerEvent(kPlayerSetEqualizer), enable(enableFlag), setGains(setGainsFlag) {
  // Reads exactly 32 floats, so a shorter array must not be passed. Null leaves the gains at zero.
  if (bandGains) std::copy(bandGains, bandGains + kBands, gains.begin());
}

BufferMark* BufferMark::MakeOutputFormat(const OutputFormat& format) {
  BufferMark* mark = new BufferMark(kMarkOutputFormat);
  mark->outputFormat = std::make_unique<OutputFormat>(format);
  return mark;
}

BufferMark* BufferMark::MakeFrameNumber(int32_t frame) {
  BufferMark* mark = new BufferMark(kMarkFrameNumber);
  mark->frameNumber = frame;
  return mark;
}

BufferMark* BufferMark::MakeReset() { return new BufferMark(kMarkReset); }

BufferMark* BufferMark::MakeEndOfStream() { return new BufferMark(kMarkEndOfStream); }
