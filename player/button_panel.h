#pragma once
// The music player's on-screen control: six push buttons (previous, play,
// pause, stop, next, open) and six wide cells (elapsed time, track length,
// track number, title, date and clock, the play-position marker) hung in
// front of the camera on a grid. It fades in on input and out when left
// alone, lights the item under the mouse, pushes a clicked button in, lets
// the viewer rearrange items by dragging, scroll the panel past its edges
// and move it nearer or farther with a right drag. Window thread only.
#include <cstdint>
#include <ctime>
#include <memory>

#include "frame/matrix.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "player/bitmap_font.h"
#include "player/player_controller.h"
#include "player/ui_state_file.h"

namespace plat {
class Surface;
}

// A panel corner: position, diffuse, specular, texture coordinates.
struct PanelVertex {
  float x, y, z;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(PanelVertex) == 28);
constexpr uint32_t kPanelVertexFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR | plat::D3DFVF_TEX1;

// One grid item.
struct PlayerButton {
  static constexpr int kVertexCount = 20;

  // Eases toward the target and lets the press go; false once all three
  // have arrived (animating is then 0).
  bool Update(float step);
  // The grid cell of the current position.
  void UpdateCell();

  float x = 0, y = 0;
  float pressDepth = 0;
  float targetX = 0, targetY = 0;
  int32_t reserved = 0;
  float width = 0, height = 0;
  int32_t animating = 1;
  int32_t column = 0, row = 0;
  PanelVertex* vertices = nullptr;  // this item's 20 inside the panel's block
};

// Answers of PlayerButtonPanel::HandleMouse besides clicks (item + 1).
constexpr int kPanelMissed = 0;
constexpr int kPanelHandled = 8;

class PlayerButtonPanel {
 public:
  static constexpr int kSlotCount = kButtonSlotCount;
  static constexpr int kWideCount = 6;
  static constexpr int kTextSize = 256;
  static constexpr float kAnimationStep = 0.1f;

  // Registers its textures with the registry and makes the text texture
  // when a device is given; without one it draws untextured.
  PlayerButtonPanel(int32_t commandCount, float fieldOfView, int32_t width, int32_t height,
                    PlayerController* controller, plat::Device3D* device);
  virtual ~PlayerButtonPanel();
  PlayerButtonPanel(const PlayerButtonPanel&) = delete;
  PlayerButtonPanel& operator=(const PlayerButtonPanel&) = delete;

  // Animates, fades and, while not hidden, draws; seconds is the frame time.
  void Render(plat::Device3D* device, float seconds);
  // kPanelMissed, kPanelHandled, or 1 to 12: a click on item code - 1.
  int HandleMouse(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                  plat::LParam lParam);

  // The saved image, and what a load restores (positions kept inside the
  // view, the distance within its zoom range).
  ButtonPanelImage Image() const;
  void Restore(const ButtonPanelWords& words);

  // Steps the items' flight once (kAnimationStep).
  void UpdateButtons();
  // Runs the fade clock by seconds; answers the alpha to draw with, or a
  // negative value when it stays as it was.
  float UpdateFade(float seconds);
  void SetAlpha(float alpha);
  // Redraws the texts when the play position or the track changed.
  void DrawTexts();

  // Local time for the clock line; tests set their own.
  static std::tm (*localTime)();

  PlayerButton buttons[kSlotCount];
  int32_t itemCount = 12;
  int32_t commandCount = 6;
  int32_t wideCount = kWideCount;
  int32_t halfViewWidth = 0, halfViewHeight = 0;
  int32_t fadeState = 0;  // 0 hidden, 1 fading in, 2 shown, 3 fading out
  float unitsPerPixel = 0;
  float idleSeconds = 0, fadeSeconds = 0;
  float tanHalfFovX = 0, tanHalfFovY = 0;
  float panelX = -3.6f, panelY = -5.0f;
  float distance = 10.0f;
  float faceWidth = 0.5f, faceHeight = 0.25f, boxDepth = 0.9f, gap = 0.1f;
  float cellWidth = 0.6f, cellHeight = 0.35f;
  float maxAlpha = 0.66f;
  int32_t pressedIndex = -1;
  int32_t hoverIndex = -1;
  int32_t dragging = 0;
  uint32_t highlightColour = 0xA8009090u;
  uint32_t normalColour = 0xA8808080u;
  uint16_t boxIndices[30] = {};
  std::unique_ptr<PanelVertex[]> vertexBlock;  // itemCount x 20
  plat::Surface** atlas = nullptr;             // "button.jpg", looked up at every draw
  std::unique_ptr<plat::Surface> textSurface;  // 256 x 256 A4R4G4B4
  std::unique_ptr<BitmapFont> font;
  PlayerController* controller = nullptr;

  // The last status the texts were drawn from.
  PlayerStatus status;
  int32_t drawnSeconds = -1;
  int32_t drawnTrack = -1;
  uint32_t drawnGeneration = 0;
  int32_t lastMouseX = 0, lastMouseY = 0;

 private:
  void BuildVertices();
  void SetFront(int index, uint32_t colour);
  // The first item on the grid cell, or -1.
  int ItemAt(int32_t column, int32_t row) const;
  void ClampPanel();
  float NearestDistance() const;
  void DrawItem(plat::Device3D& device, const Matrix4& inverseView, const PlayerButton& item,
                bool face);
  // Draws text at line y and maps item's face to what it covered.
  int32_t DrawLine(uint16_t* texels, int32_t pitch, int32_t y, const char* text, int item,
                   int32_t firstY);
  int32_t MouseDown(int item);
  int32_t LeftUp(int item);
};

// Month names as the clock line prints them (1 to 12) and weekday names from Sunday.
extern const char* const kPanelMonthNames[12];
extern const char* const kPanelDayNames[7];
