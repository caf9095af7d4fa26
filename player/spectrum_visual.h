#pragma once
// The music player in the scene: a spectrum analyser of translucent 3D bars
// hung in front of the camera (left channel's row from offsetX outwards, the
// right channel's row its mirror image), the player's button panel, the
// popup menu, and dragging (left button: move) and zooming (right button)
// the analyser by its grip, the foot of the first two left-channel bars.
// Window thread only; the spectrum ring is read through its guarded copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/ui/popup_menu.h"
#include "player/button_panel.h"
#include "player/scene_player.h"
#include "player/ui_state_file.h"

// Bands of each channel drawn this frame (1 + the highest audible band).
extern int32_t gSpectrumBarsLeft;
extern int32_t gSpectrumBarsRight;
// Direction of the bars' slow sway.
extern bool gSpectrumWobbleRising;

// A bar corner: position, diffuse and specular colour.
struct SpectrumVertex {
  float x, y, z;
  uint32_t diffuse, specular;
};
static_assert(sizeof(SpectrumVertex) == 20);
constexpr uint32_t kSpectrumVertexFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR;

// Menu commands the panel answers (every command reaches it).
constexpr uint16_t kCmdPlayerPrevious = 40082;
constexpr uint16_t kCmdPlayerPlay = 40083;
constexpr uint16_t kCmdPlayerPause = 40084;
constexpr uint16_t kCmdPlayerStop = 40085;
constexpr uint16_t kCmdPlayerNext = 40086;
constexpr uint16_t kCmdPlayerOpenFiles = 40087;
constexpr uint16_t kCmdShowPlayerButtons = 40187;
constexpr uint16_t kCmdHidePlayerButtons = 40188;

// The program's menu "PopupMenuMp3": one popup "mp3player" with the player's
// commands. A new menu the caller destroys.
plat::MenuHandle LoadPlayerPopupMenu();

class SpectrumVisual final : public SoundVisual {
 public:
  static constexpr int32_t kMaxBands = 32;
  static constexpr int32_t kVerticesPerBand = 8;
  static constexpr int32_t kIndicesPerBand = 36;

  // bandCount is kept within 1..32. Reads the render rectangle of gFramework
  // (the back buffer's size without one).
  SpectrumVisual(int bandCount, float fieldOfView, plat::Device3D* device, int spectrumEnabled,
                 PlayerController* controller);
  // Writes the state file.
  ~SpectrumVisual() override;

  int Render(plat::Device3D* device, int unused, float seconds) override;
  int HandleMouse(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                  plat::LParam lParam) override;
  int HandleMenuCommand(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                        plat::LParam lParam) override;

  // Reads the ring entry heard now and moves the bars toward it.
  void UpdateSpectrum(float seconds);
  // Whether the mouse of gInput is on the grip; sets hoverState.
  bool HitTest();

  // The state file's record, given the bytes available from it: the view
  // words and the panel's record. Answers as DecodeSoundVisualRecord and
  // changes nothing when the record is refused.
  int32_t LoadRecord(const uint8_t* record, size_t available, int32_t* reported);
  // The saved images of the analyser and its panel.
  SoundVisualImage Image() const;
  ButtonPanelImage PanelImage() const;
  // Writes the state file in the current folder through a temporary file;
  // false when it could not be written (the old file stays).
  bool SaveState() const;

  const SpectrumVertex* LeftVertices() const { return vertices.data(); }
  const SpectrumVertex* RightVertices() const { return vertices.data() + vertexCount; }
  const uint16_t* LeftIndices() const { return indices.data(); }
  const uint16_t* RightIndices() const { return indices.data() + indexCount; }

  int32_t spectrumEnabled = 0;
  int32_t buttonsShown = 1;
  int32_t bandCount = kMaxBands;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  int32_t lastEntry = 0;
  int32_t dragMode = 0;  // 0 none, 1 move, 2 zoom
  int32_t hoverState = 0;
  int32_t viewWidth = 0, viewHeight = 0;
  float tanHalfFov = 0.0f;
  float elapsedSeconds = 0.0f;
  float barsWidth = 40.0f;
  float barBase = 0.0f;
  float offsetX = -15.0f;
  float offsetY = -22.0f;
  float distance = 66.0f;
  float scaleX = 1.0f, scaleY = 2.0f, scaleZ = 1.0f;
  int32_t reserved = 0;
  float rotationZ = 0.0f;
  float rotationX = 0.0f;
  float levels[64] = {};   // left bands 0..31, right bands 32..63
  float targets[64] = {};
  float levelGain = 0.001f;
  float fallRate = 5.0f;
  float halfExtentX = 0.0f;
  float halfExtentY = 0.0f;
  float wobble = 0.0f;
  PlayerController* controller = nullptr;
  // The player's buttons; made with the visual, always there.
  std::unique_ptr<PlayerButtonPanel> panel;

 private:
  void BuildMeshes();
  void UpdateExtents();
  void ClampOffsets();
  // Pixels per view unit at the bars' depth (0 when the view has no width).
  float PixelsPerUnit() const;
  void RunPlayerCommand(int code, plat::WindowHandle window);
  void ShowPopupMenu(plat::WindowHandle window, plat::LParam lParam);
  void DrawBars(plat::Device3D& device, const plat::Matrix4& inverseView, bool right);

  // Both sets in one block each: left, then mirrored.
  std::vector<SpectrumVertex> vertices;
  std::vector<uint16_t> indices;
  bool mouseMoved = false;  // since the last button press
};

// The state file's bytes (at most the first kUiStateReadLimit are read):
// answers the file length when the analyser's record was taken and the file
// length word matches the bytes read and the record's contents, else -2.
int32_t LoadUiStateBytes(const uint8_t* data, size_t size, SpectrumVisual* visual);
// Reads the state file through the current folder: -1 when it cannot be opened.
int32_t LoadUiStateFile(const char* fileName, SpectrumVisual* visual);
