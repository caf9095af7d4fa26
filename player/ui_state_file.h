#pragma once
// The music panel's state file "atrium.ini": the spectrum analyser's record
// ("savesoundvisual") with the button panel's record ("savecbuttons") inside
// it, little-endian images of 32-bit words at fixed offsets. Words that held
// run-time references are written as 0 and never read back.
//
// Every decoder here reads only inside the bytes it is given and answers
// without touching its output when a record is short, carries another tag or
// size word, or holds a value the program could not have written (a
// non-finite float, an analyser nearer than its zoom limit, a panel at or
// behind the eye).
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr char kUiStateFileName[] = "atrium.ini";
// The reader takes at most this much of the file.
constexpr size_t kUiStateReadLimit = 65536;

constexpr char kSoundVisualTag[] = "savesoundvisual";
constexpr int32_t kSoundVisualImageSize = 656;
// Length word, tag with its NUL, image.
constexpr int32_t kSoundVisualRecordHead = 4 + 16;
constexpr int32_t kSoundVisualRecordBase = kSoundVisualRecordHead + kSoundVisualImageSize;  // 676

constexpr char kButtonPanelTag[] = "savecbuttons";
constexpr int32_t kButtonPanelImageSize = 1048;
constexpr int32_t kButtonPanelRecordLength = 4 + 13 + kButtonPanelImageSize;  // 1065
constexpr int32_t kButtonSlotCount = 16;
constexpr int32_t kButtonSlotSize = 52;

// The analyser's nearest view distance; a drag never brings it closer.
constexpr float kSpectrumNearestDistance = 10.0f;

// The analyser's view words a load restores (image offsets 56 to 99).
struct SpectrumViewWords {
  float barsWidth = 40.0f;
  float barBase = 0.0f;
  float offsetX = -15.0f;
  float offsetY = -22.0f;
  float distance = 66.0f;
  float scaleX = 1.0f, scaleY = 2.0f, scaleZ = 1.0f;
  int32_t reserved = 0;
  float rotationZ = 0.0f;
  float rotationX = 0.0f;
};

// Every value word of the analyser's 656-byte image, in image order.
struct SoundVisualImage {
  int32_t recordSize = kSoundVisualImageSize;
  int32_t spectrumEnabled = 0;
  int32_t buttonsShown = 1;
  int32_t bandCount = 32;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  int32_t lastEntry = 0;
  int32_t dragMode = 0;
  int32_t hoverState = 0;
  int32_t viewWidth = 0, viewHeight = 0;
  float tanHalfFov = 0.0f;
  float elapsedSeconds = 0.0f;
  SpectrumViewWords view;
  float levels[64] = {};
  float targets[64] = {};
  float levelGain = 0.001f;
  float fallRate = 5.0f;
  float halfExtentX = 0.0f;
  float halfExtentY = 0.0f;
  float wobble = 0.0f;
};

// One grid item of the button panel (words 1 to 11 of its 52-byte slot).
struct ButtonSlotWords {
  float x = 0.0f, y = 0.0f;
  float pressDepth = 0.0f;
  float targetX = 0.0f, targetY = 0.0f;
  int32_t reserved = 0;
  float width = 0.0f, height = 0.0f;
  int32_t animating = 0;
  int32_t column = 0, row = 0;
};

// What a load of the panel's record restores.
struct ButtonPanelWords {
  float panelX = -3.6f, panelY = -5.0f, distance = 10.0f;
  ButtonSlotWords slots[kButtonSlotCount];
};

// Every value word of the panel's 1,048-byte image, in image order.
struct ButtonPanelImage {
  int32_t recordSize = kButtonPanelImageSize;
  ButtonSlotWords slots[kButtonSlotCount];
  int32_t itemCount = 12, commandCount = 6, wideCount = 6;
  int32_t halfViewWidth = 0, halfViewHeight = 0;
  int32_t fadeState = 0;
  float unitsPerPixel = 0.0f;
  float idleSeconds = 0.0f, fadeSeconds = 0.0f;
  float tanHalfFovX = 0.0f, tanHalfFovY = 0.0f;
  float panelX = -3.6f, panelY = -5.0f, distance = 10.0f;
  float faceWidth = 0.5f, faceHeight = 0.25f, boxDepth = 0.9f, gap = 0.1f;
  float cellWidth = 0.6f, cellHeight = 0.35f, maxAlpha = 0.66f;
  int32_t reserved = 0;
  int32_t pressedIndex = -1, hoverIndex = -1, dragging = 0;
  uint32_t highlightColour = 0xA8009090u, normalColour = 0xA8808080u;
  int32_t boxVertexCount = 16, boxIndexCount = 30;
  uint16_t boxIndices[30] = {};
  int32_t textWidth = 256, textHeight = 256;
};

// The panel's image as a panel of the given field of view and render size
// is built: items at the origin on their way to the layout's cells.
ButtonPanelImage InitialButtonPanelImage(float fieldOfView, int32_t width, int32_t height);

// Writers: append one record to out.
void AppendButtonPanelRecord(std::vector<uint8_t>& out, const ButtonPanelImage& image);
// The analyser's record with the panel's record after its image.
void AppendSoundVisualRecord(std::vector<uint8_t>& out, const SoundVisualImage& visual,
                             const ButtonPanelImage& panel);
// The whole file: a zero word, the file length, then the analyser's record.
std::vector<uint8_t> BuildUiStateFile(const SoundVisualImage& visual,
                                      const ButtonPanelImage& panel);

// Readers, given the record and the bytes available from it. Answer 0 when
// the record was taken and its length word matches what was read, -2 when
// it was taken but its length word disagrees, -1 when it was refused (out
// is then untouched). *reported gets the length the record has by its
// contents (taken) or its own length word (refused; 0 when even that is
// missing).
int32_t DecodeButtonPanelRecord(const uint8_t* record, size_t available, ButtonPanelWords* out,
                                int32_t* reported);
// The analyser's record: *view and, when the panel's record is taken too,
// *panel (with *panelTaken set) are written.
int32_t DecodeSoundVisualRecord(const uint8_t* record, size_t available, SpectrumViewWords* view,
                                ButtonPanelWords* panel, bool* panelTaken, int32_t* reported);
