#pragma once
// The key-help panel F1 shows: sixteen lines of text rendered once into a
// texture and drawn every frame as sixteen quads on a plane floating in
// front of the camera.
#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"

constexpr int kHelpLineCount = 16;
constexpr int kHelpTextureSize = 256;
// Each line quad shows one band of the texture; the text starts this far in
// and keeps this much room from the right edge.
constexpr int kHelpBandPixels = 16;
constexpr int kHelpTextLeft = 16;
constexpr int kHelpTextRoom = 4;
// The lines drawn into the texture, from its second band down.
extern const char* const kHelpTexts[15];

class HelpPanel {
 public:
  HelpPanel() = default;
  virtual ~HelpPanel() = default;
  HelpPanel(const HelpPanel&) = delete;
  HelpPanel& operator=(const HelpPanel&) = delete;

  // Fills the quads and the material and renders the text; after the device exists.
  void Build();
  void Draw(plat::Device3D* device);

  float panelOffsetX = 0.0f;
  float panelOffsetY = 0.0f;
  float viewDistance = 0.0f;
  float fieldOfView = 0.0f;
  int32_t lineCount = 0;
  plat::D3DVERTEX vertices[4 * kHelpLineCount] = {};
  uint16_t indices[6 * kHelpLineCount] = {};
  plat::D3DMATERIAL material{};
  std::unique_ptr<plat::Surface> surface;
  plat::Surface* texture = nullptr;  // none until built
};

extern HelpPanel* gHelpPanel;
// Scene start-up (built at once) and teardown.
void MakeHelpPanel();
void DeleteHelpPanel();
