#pragma once
// The flag banner: a small flag on a pole hanging in front of the camera
// under the mouse pointer. The cloth waves, swings round the pole and tilts
// with the mouse, carries a line of text on each side, fades in when the
// mouse moves and out when it rests, and wanders across the screen by
// itself after ten idle seconds. Hidden by the settings, only the pole's tip
// follows the mouse as a pointer.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"

constexpr int kFlagPoleVertexCount = 10;
constexpr int kFlagPoleIndexCount = 24;
constexpr int kFlagTipVertexCount = 4;
constexpr int kFlagTipIndexCount = 9;
constexpr int kFlagClothRows = 6;
constexpr int kFlagClothColumns = 8;
constexpr int kFlagClothVertexCount = kFlagClothRows * kFlagClothColumns;  // 48
constexpr int kFlagClothIndexCount = 420;

// Text colours are GDI colours (0x00BBGGRR); backgrounds ARGB.
constexpr uint32_t kFlagTextRed = 0x0000FF;
constexpr uint32_t kFlagTextYellow = 0x00FFFF;
constexpr uint32_t kFlagBackWhite = 0xFFFFFFFF;
constexpr uint32_t kFlagBackCyan = 0xFF00FFFF;
constexpr uint32_t kFlagBackMagenta = 0xFFFF00FF;

class FlagBanner {
 public:
  // Builds the meshes, the material and the text texture with the greeting.
  FlagBanner();
  virtual ~FlagBanner();
  FlagBanner(const FlagBanner&) = delete;
  FlagBanner& operator=(const FlagBanner&) = delete;

  // Once a frame, ms the frame time.
  void Update(plat::Device3D* device, int ms);
  // Up to four lines into part 0 (upper half), 1 (lower half) or 2 (all) of
  // the text texture; line1 and line2 must be given.
  void RenderText(int part, uint32_t textColour, uint32_t background, const char* line1,
                  const char* line2, const char* line3, const char* line4);
  void Grab();
  void Release();

  // The fade levels of pole and cloth for the phase, advancing the phase
  // when its time is up.
  float PoleLevel();
  float ClothLevel();

  int32_t lastMouseX = 0, lastMouseY = 0;
  int32_t grabbed = 0;
  int32_t showFlag = 1;
  float swing = 0.0f;
  float tilt = 0.0f;
  float distance = 8.0f;
  float lift = 0.0f;
  int32_t totalMs = 0;
  int32_t phaseMs = 0;
  int32_t textMs = 0;
  int32_t poleIdleMs = 0;
  int32_t phase = 0;  // 0 hidden, 1 fading in, 2 shown, 3 fading out
  int32_t sweepIdleMs = 0;
  int32_t textureSize = 256;
  std::unique_ptr<uint16_t[]> poleIndices;
  std::unique_ptr<uint16_t[]> clothIndices;
  std::unique_ptr<plat::D3DVERTEX[]> poleVertices;
  std::unique_ptr<plat::D3DVERTEX[]> clothFront, clothBack;
  std::unique_ptr<plat::D3DMATERIAL> material;
  std::unique_ptr<plat::Surface> textureSurface;

  // What the last frame drew (for looking at): pole vertices and cloth side,
  // fade levels, and the texts last rendered.
  int32_t drawnPoleVertices = 0;
  bool drawnCloth = false, drawnBack = false;
  float poleLevel = 0.0f, clothLevel = 0.0f;
  std::string shownLine1, shownLine2;
  uint32_t shownTextColour = 0, shownBackground = 0;
  int32_t fontHeight = 0;  // of the last text

  // The local clock's minute; tests put their own in.
  static int (*localMinute)();

 private:
  int32_t sweepRemainder_ = 0;  // milli-pixels the wandering step has not used yet
};

extern FlagBanner* gFlag;
extern plat::Surface* gFlagTexture;
extern int gFlagSweepX;
extern int gFlagSweepSpeed;
extern int gFlagTextIndex;

// Scene start-up (showFlag 0: the settings hide the banner) and teardown;
// the banner takes the mouse buttons' grab and release while it exists.
void MakeFlagBanner(int showFlag);
void DeleteFlagBanner();
