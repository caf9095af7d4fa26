// The panel's texts: elapsed time, track length, track number, title, date
// and clock, drawn with the bitmap font into the text texture one line under
// another, and the play-position marker.
#include <cstdio>

#include "platform/gfx/surface.h"
#include "player/button_panel.h"

const char* const kPanelMonthNames[12] = {"January", "Febuary", "March",     "April",
                                          "May",     "June",    "July",      "August",
                                          "September", "October", "November", "December"};
const char* const kPanelDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

// Wide cells by what they show.
constexpr int kElapsedCell = 6, kLengthCell = 7, kNumberCell = 8, kTitleCell = 9, kClockCell = 10;
// Lines of the text texture.
constexpr int kElapsedLine = 0, kLengthLine = 1, kNumberLine = 2, kDateLine = 3, kTimeLine = 4,
              kTitleLine = 5;

}  // namespace

int32_t PlayerButtonPanel::DrawLine(uint16_t* texels, int32_t pitch, int32_t y, const char* text,
                                    int item, int32_t firstY) {
  int32_t width = kTextSize, bottom = kTextSize;
  font->DrawText(0, y, texels, pitch, &width, &bottom, text);
  if (item >= 0 && item < itemCount) {
    // The face shows the rectangle the lines covered, from firstY down.
    PanelVertex* f = buttons[item].vertices + 16;
    const float u1 = static_cast<float>(width) / kTextSize;
    const float v0 = static_cast<float>(firstY) / kTextSize;
    const float v1 = static_cast<float>(bottom) / kTextSize;
    f[0].u = f[3].u = 0;
    f[1].u = f[2].u = u1;
    f[0].v = f[1].v = v0;
    f[2].v = f[3].v = v1;
  }
  return width;
}

void PlayerButtonPanel::DrawTexts() {
  if (!controller) return;
  controller->GetStatus(&status);
  // The texts change at most once a second of play position, and whenever
  // another track is reported (even one with the same number).
  const bool newTrack = status.trackNumber != drawnTrack || status.generation != drawnGeneration;
  if (status.posSeconds == drawnSeconds && !newTrack) return;
  drawnSeconds = status.posSeconds;

  // The marker moves even when there is no text texture. A position past
  // the reported length (or a stream without one) keeps it at the end.
  if (itemCount > commandCount) {
    PlayerButton& marker = buttons[itemCount - 1];
    PanelVertex* m = marker.vertices + 16;
    float share = status.posTotalSeconds / (static_cast<float>(status.lengthTotalSeconds) + 0.001f);
    share = share > 1.0f ? 1.0f : share > 0.0f ? share : 0.0f;
    const float left = 0.915f * marker.width * share;
    m[0].x = m[3].x = left;
    m[1].x = m[2].x = left + 0.05f;
  }
  if (!textSurface || !font || font->LineHeight() <= 0) return;
  plat::LockedRect lr;
  if (plat::Failed(textSurface->Lock(nullptr, &lr))) return;
  auto* texels = reinterpret_cast<uint16_t*>(lr.bits);
  const int32_t h = font->LineHeight();
  char line[320];

  std::snprintf(line, sizeof line, "Elapsed %d:%d:%d", status.posHours, status.posMinutes,
                status.posSeconds);
  DrawLine(texels, lr.pitch, kElapsedLine * h, line, kElapsedCell, kElapsedLine * h);

  if (newTrack) {
    drawnTrack = status.trackNumber;
    drawnGeneration = status.generation;
    std::snprintf(line, sizeof line, "Total time %d:%d:%d", status.lengthHours,
                  status.lengthMinutes, status.lengthSeconds);
    DrawLine(texels, lr.pitch, kLengthLine * h, line, kLengthCell, kLengthLine * h);
    std::snprintf(line, sizeof line, "Number %d of %d", status.trackNumber, status.trackCount);
    DrawLine(texels, lr.pitch, kNumberLine * h, line, kNumberCell, kNumberLine * h);
    char title[PlayerStatus::kTitleSize + 1] = {};
    std::snprintf(title, sizeof title, "%s", status.title);
    DrawLine(texels, lr.pitch, kTitleLine * h, title, kTitleCell, kTitleLine * h);
  }

  const std::tm now = localTime();
  const int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
  const int day = now.tm_wday >= 0 && now.tm_wday < 7 ? now.tm_wday : 0;
  std::snprintf(line, sizeof line, "%s %d,%d", kPanelMonthNames[month], now.tm_mday,
                now.tm_year + 1900);
  const int32_t dateWidth = DrawLine(texels, lr.pitch, kDateLine * h, line, -1, 0);
  std::snprintf(line, sizeof line, "%d:%d:%d %s", now.tm_hour, now.tm_min, now.tm_sec,
                kPanelDayNames[day]);
  const int32_t timeWidth = DrawLine(texels, lr.pitch, kTimeLine * h, line, -1, 0);
  if (kClockCell < itemCount) {
    PanelVertex* f = buttons[kClockCell].vertices + 16;
    const float u1 = static_cast<float>(dateWidth > timeWidth ? dateWidth : timeWidth) / kTextSize;
    f[0].u = f[3].u = 0;
    f[1].u = f[2].u = u1;
    f[0].v = f[1].v = static_cast<float>(kDateLine * h) / kTextSize;
    f[2].v = f[3].v = static_cast<float>(kTitleLine * h) / kTextSize;
  }
  textSurface->Unlock();
}
