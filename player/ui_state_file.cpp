// Byte images of the music panel's state file. Written and read field by
// field at the images' offsets; nothing is copied whole between memory and
// the file.
#include "player/ui_state_file.h"

#include <cmath>
#include <cstring>

#include "frame/settings_bytes.h"
#include "platform/sys/byte_reader.h"

namespace {

// Turns the panel and analyser images into a little-endian byte file and reads the records back
// with strict checks. The analyser's record carries the panel's record directly behind its own
// image, so its writer and decoder both hand that tail to the panel's writer and decoder. Writers
// append words in image order, which makes the order of the appends the file format itself.
// Decoders seek to the same offsets, fill local copies and assign the outputs once the checks
// pass. Moving, adding or dropping one appended word therefore shifts each later offset and must
// be matched on the reading side.
constexpr uint16_t kBoxIndices[30] = {0, 1, 3,  3, 1,  2,  4,  12, 13, 4,  13, 5,  6,  13, 14,
                                      6, 14, 7, 8, 14, 15, 8, 15, 9,  10, 15, 12, 10, 12, 11};

// The count includes the terminating NUL, as sizeof of the tag array gives it: 13 bytes for the
// panel's tag, 16 for the analyser's.
void AppendTag(std::vector<uint8_t>& out, const char* tag, size_t withNul) {
  AppendBytes(out, tag, withNul);
}

// Thirteen words of 4 bytes make the 52-byte slot. The first and last stand for run-time
// references and are written as 0, and ReadSlot must skip the same two places.
void AppendSlot(std::vector<uint8_t>& out, const ButtonSlotWords& s) {
  AppendU32(out, 0);  // class word
  AppendF32(out, s.x);
  AppendF32(out, s.y);
  AppendF32(out, s.pressDepth);
  AppendF32(out, s.targetX);
  AppendF32(out, s.targetY);
  AppendI32(out, s.reserved);
  AppendF32(out, s.width);
  AppendF32(out, s.height);
  AppendI32(out, s.animating);
  AppendI32(out, s.column);
  AppendI32(out, s.row);
  AppendU32(out, 0);  // the item's vertices
}

// The tag field must hold the tag and its NUL; letters match in either case.
bool TagMatches(const uint8_t* at, const char* tag, size_t withNul) {
  // Only the file's byte is folded to lower case, so the tag passed in must itself be lower case.
  // The caller must have checked that withNul bytes can be read.
  for (size_t i = 0; i < withNul; ++i) {
    unsigned char a = at[i], b = static_cast<unsigned char>(tag[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Range tests alone would let an infinity through where there is no upper bound, so the decoders
// ask this as well.
bool Finite(float v) { return std::isfinite(v); }

// The panel's grid: 12 cells of 0.6 across, 12 of 0.35 up.
constexpr int32_t kPanelGridCells = 12;
constexpr float kPanelSpanX = 7.2f, kPanelSpanY = 4.2f;

// Mirrors AppendSlot word for word. The slot is filled before it is judged, so on false it holds
// refused values; the caller passes a local copy for that reason.
bool ReadSlot(plat::ByteReader& r, ButtonSlotWords* s) {
  r.Skip(4);  // class word
  r.ReadF32(s->x);
  r.ReadF32(s->y);
  r.ReadF32(s->pressDepth);
  r.ReadF32(s->targetX);
  r.ReadF32(s->targetY);
  r.ReadI32(s->reserved);
  r.ReadF32(s->width);
  r.ReadF32(s->height);
  r.ReadI32(s->animating);
  r.ReadI32(s->column);
  r.ReadI32(s->row);
  r.Skip(4);  // vertex pointer
  // Only places the panel could have given: on its grid (12 columns of 0.6,
  // rows up to 4.2), pressed in by at most a click, cells no larger than it.
  const auto within = [](float v, float high) { return Finite(v) && v >= 0.0f && v <= high; };
  // Read failures are tested once here instead of after each word. Column and row may equal 12,
  // one past the last cell index, and animating must be exactly 0 or 1.
  return !r.Failed() && within(s->x, kPanelSpanX) && within(s->y, kPanelSpanY) &&
         within(s->pressDepth, 1.0f) && within(s->targetX, kPanelSpanX) &&
         within(s->targetY, kPanelSpanY) && within(s->width, kPanelSpanX) &&
         within(s->height, kPanelSpanY) && s->column >= 0 && s->column <= kPanelGridCells &&
         s->row >= 0 && s->row <= kPanelGridCells && (s->animating == 0 || s->animating == 1);
}

// Fewer than four bytes give 0, which is also what a stored zero gives.
int32_t LengthWordOf(const uint8_t* record, size_t available) {
  int32_t word = 0;
  plat::ByteReader r(record, available);
  return r.ReadI32(word) ? word : 0;
}

}  // namespace

// Twelve items fill three kinds of place: 0 to 5 are narrow commands in the lower row, 6 and 7
// wide items to their right, 8 to 11 wide items in the row above. Slots 12 to 15 keep their zero
// defaults.
ButtonPanelImage InitialButtonPanelImage(float fieldOfView, int32_t width, int32_t height) {
  ButtonPanelImage p;
  p.halfViewWidth = width / 2;
  p.halfViewHeight = height / 2;
  p.tanHalfFovX = std::tan(fieldOfView / 2.0f);
  // Scales the horizontal tangent by the aspect ratio: 800 by 600 gives three quarters of it. A
  // width of zero or less would spoil the division, so the horizontal value is used instead.
  p.tanHalfFovY = width > 0 ? p.tanHalfFovX * static_cast<float>(height) / static_cast<float>(width)
                            : p.tanHalfFovX;
  // The divisor is an integer half width, which is 0 for a width of 1; hence the test for 2 rather
  // than 1.
  p.unitsPerPixel = width >= 2 ? p.tanHalfFovX / static_cast<float>(width / 2) : 0.0f;
  // Centres the grid on x: 12 items of 0.6 span 7.2, so the left edge lies at -3.6.
  p.panelX = -(static_cast<float>(p.itemCount) * p.cellWidth) / 2.0f;
  const float low = -10.0f * p.tanHalfFovY;
  const float high = 10.0f * p.tanHalfFovY - static_cast<float>(p.itemCount) * p.cellHeight;
  // Prefers -5 but keeps the panel between the view's bottom edge and 4.2 below its top, at
  // distance 10. With a vertical tangent of 1 the limits are -10 and 5.8 and -5 stands; with 0.3
  // they are -3 and -1.2 and the result is -3. The lower limit is applied last, so it wins when
  // the two conflict.
  p.panelY = std::fmax(low, std::fmin(-5.0f, high));
  for (int i = 0; i < p.itemCount; ++i) {
    ButtonSlotWords& s = p.slots[i];
    const bool command = i < p.commandCount;
    if (command) {
      s.targetX = 0.6f * static_cast<float>(i);
      s.targetY = 0.35f;
    } else if (i < 8) {
      // The six commands end at 6 * 0.6 = 3.6, where item 6 begins; item 7 follows one wide width
      // of 1.8 later.
      s.targetX = i == 6 ? 3.6f : 5.4f;
      s.targetY = 0.35f;
    } else {
      s.targetX = 1.8f * static_cast<float>(i - 8);
      s.targetY = 0.7f;
    }
    s.width = command ? 0.6f : 1.8f;
    s.height = 0.35f;
    // The position stays at the origin while the target is set, so the item starts out marked as
    // moving.
    s.animating = 1;
  }
  std::memcpy(p.boxIndices, kBoxIndices, sizeof kBoxIndices);
  return p;
}

// The length word counts itself, the 13-byte tag and the 1,048-byte image, 1,065 in all. It is a
// constant, so it does not follow a change in the appends below.
void AppendButtonPanelRecord(std::vector<uint8_t>& out, const ButtonPanelImage& p) {
  AppendI32(out, kButtonPanelRecordLength);
  AppendTag(out, kButtonPanelTag, sizeof kButtonPanelTag);
  AppendU32(out, 0);  // class word
  AppendI32(out, p.recordSize);
  for (const ButtonSlotWords& s : p.slots) AppendSlot(out, s);
  for (int32_t v : {p.itemCount, p.commandCount, p.wideCount, p.halfViewWidth, p.halfViewHeight,
                    p.fadeState})
    AppendI32(out, v);
  for (float v : {p.unitsPerPixel, p.idleSeconds, p.fadeSeconds, p.tanHalfFovX, p.tanHalfFovY,
                  p.panelX, p.panelY, p.distance, p.faceWidth, p.faceHeight, p.boxDepth, p.gap,
                  p.cellWidth, p.cellHeight, p.maxAlpha})
    AppendF32(out, v);
  for (int32_t v : {p.reserved, p.pressedIndex, p.hoverIndex, p.dragging}) AppendI32(out, v);
  AppendU32(out, p.highlightColour);
  AppendU32(out, p.normalColour);
  AppendI32(out, p.boxVertexCount);
  AppendI32(out, p.boxIndexCount);
  AppendU32(out, 0);  // the vertex block
  // Indices are 16-bit, low byte first; thirty of them take 60 bytes and leave the following words
  // 4-byte aligned within the image.
  for (uint16_t v : p.boxIndices) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  AppendU32(out, 0);  // the atlas texture
  AppendI32(out, p.textWidth);
  AppendI32(out, p.textHeight);
  for (int i = 0; i < 4; ++i) AppendU32(out, 0);  // text texture, its surface, font, controller
}

void AppendSoundVisualRecord(std::vector<uint8_t>& out, const SoundVisualImage& v,
                             const ButtonPanelImage& panel) {
  // Covers both records, 676 + 1065 = 1741, because the panel's record counts as part of this one.
  AppendI32(out, kSoundVisualRecordBase + kButtonPanelRecordLength);
  AppendTag(out, kSoundVisualTag, sizeof kSoundVisualTag);
  AppendU32(out, 0);  // class word
  for (int32_t w : {v.recordSize, v.spectrumEnabled, v.buttonsShown, v.bandCount, v.vertexCount,
                    v.indexCount, v.lastEntry, v.dragMode, v.hoverState, v.viewWidth,
                    v.viewHeight})
    AppendI32(out, w);
  AppendF32(out, v.tanHalfFov);
  AppendF32(out, v.elapsedSeconds);
  const SpectrumViewWords& s = v.view;
  for (float w : {s.barsWidth, s.barBase, s.offsetX, s.offsetY, s.distance, s.scaleX, s.scaleY,
                  s.scaleZ})
    AppendF32(out, w);
  AppendI32(out, s.reserved);
  AppendF32(out, s.rotationZ);
  AppendF32(out, s.rotationX);
  for (float w : v.levels) AppendF32(out, w);
  for (float w : v.targets) AppendF32(out, w);
  for (float w : {v.levelGain, v.fallRate, v.halfExtentX, v.halfExtentY, v.wobble})
    AppendF32(out, w);
  // These six zero words bring the image from 632 to its full 656 bytes; the panel's record must
  // start right after them.
  for (int i = 0; i < 6; ++i) AppendU32(out, 0);  // meshes, panel, controller
  AppendButtonPanelRecord(out, panel);
}

std::vector<uint8_t> BuildUiStateFile(const SoundVisualImage& visual,
                                      const ButtonPanelImage& panel) {
  std::vector<uint8_t> file;
  file.reserve(8 + kSoundVisualRecordBase + kButtonPanelRecordLength);
  AppendU32(file, 0);
  AppendU32(file, 0);  // the length, once known
  AppendSoundVisualRecord(file, visual, panel);
  const uint32_t length = static_cast<uint32_t>(file.size());
  // Patches the second word low byte first. The length includes the 8-byte head: 8 + 1741 = 1749,
  // stored as D5 06 00 00.
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return file;
}

// The length word is compared last and does not cause a refusal: a sound record with a length word
// of 0 is still taken, reports 1065 and answers -2.
int32_t DecodeButtonPanelRecord(const uint8_t* record, size_t available, ButtonPanelWords* out,
                                int32_t* reported) {
  const int32_t lengthWord = LengthWordOf(record, available);
  *reported = lengthWord;
  // The size test must come first, since it keeps TagMatches and the reader below inside the
  // buffer.
  if (available < static_cast<size_t>(kButtonPanelRecordLength) ||
      !TagMatches(record + 4, kButtonPanelTag, sizeof kButtonPanelTag))
    return -1;
  // The image starts after the 4-byte length word and the 13-byte tag; later seeks count from
  // here.
  plat::ByteReader r(record + 17, kButtonPanelImageSize);
  int32_t size = 0;
  r.Skip(4);
  r.ReadI32(size);
  if (size != kButtonPanelImageSize) return -1;
  ButtonPanelWords w;
  for (ButtonSlotWords& s : w.slots)
    if (!ReadSlot(r, &s)) return -1;
  // Skips from the end of the slots at 8 + 16 * 52 = 840 over six integers and five floats, 44
  // bytes, to panelX.
  r.Seek(884);
  r.ReadF32(w.panelX);
  r.ReadF32(w.panelY);
  r.ReadF32(w.distance);
  if (r.Failed() || !Finite(w.panelX) || !Finite(w.panelY) || !(w.distance > 0.0f) ||
      !Finite(w.distance))
    return -1;
  *out = w;
  *reported = kButtonPanelRecordLength;
  return *reported == lengthWord ? 0 : -2;
}

// The view and the panel are judged separately: a refused panel leaves the view taken. The result
// can then still be 0, when the panel's own length word makes the sum agree, so callers must look
// at panelTaken before using the panel.
int32_t DecodeSoundVisualRecord(const uint8_t* record, size_t available, SpectrumViewWords* view,
                                ButtonPanelWords* panel, bool* panelTaken, int32_t* reported) {
  *panelTaken = false;
  const int32_t lengthWord = LengthWordOf(record, available);
  *reported = lengthWord;
  if (available < static_cast<size_t>(kSoundVisualRecordBase) ||
      !TagMatches(record + 4, kSoundVisualTag, sizeof kSoundVisualTag))
    return -1;
  plat::ByteReader r(record + kSoundVisualRecordHead, kSoundVisualImageSize);
  int32_t size = 0;
  r.Skip(4);
  r.ReadI32(size);
  if (size != kSoundVisualImageSize) return -1;
  SpectrumViewWords w;
  // The class word, eleven integers and two floats come first: 4 + 44 + 8 = 56.
  r.Seek(56);
  r.ReadF32(w.barsWidth);
  r.ReadF32(w.barBase);
  r.ReadF32(w.offsetX);
  r.ReadF32(w.offsetY);
  r.ReadF32(w.distance);
  r.ReadF32(w.scaleX);
  r.ReadF32(w.scaleY);
  r.ReadF32(w.scaleZ);
  r.ReadI32(w.reserved);
  r.ReadF32(w.rotationZ);
  r.ReadF32(w.rotationX);
  for (float f : {w.barsWidth, w.barBase, w.offsetX, w.offsetY, w.scaleX, w.scaleY, w.scaleZ,
                  w.rotationZ, w.rotationX})
    if (!Finite(f)) return -1;
  // The hit test divides by the distance; a drag never takes it below the limit.
  if (r.Failed() || !Finite(w.distance) || !(w.distance >= kSpectrumNearestDistance)) return -1;
  *view = w;

  // The subtraction cannot wrap, as at least 676 bytes were required above. With nothing behind
  // the image the panel decoder sees 0 bytes and reports 0, so the total is 676.
  int32_t panelLength = 0;
  const int32_t panelResult =
      DecodeButtonPanelRecord(record + kSoundVisualRecordBase, available - kSoundVisualRecordBase,
                              panel, &panelLength);
  *panelTaken = panelResult != -1;
  // Computed wide so that no length word can overflow it.
  const int64_t total = int64_t{kSoundVisualRecordBase} + panelLength;
  *reported = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
  return *reported == lengthWord ? 0 : -2;
}
