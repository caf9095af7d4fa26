#pragma once
// The tactical map: a small picture of the terrain at the frame's top right
// with the groups on it. Here: its surfaces and the editor's marking of the
// map image; the drawing, editing and chase camera build on these.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/surface.h"

// Colours FillRect marks map cells with (16-bit 5-6-5 pixels).
constexpr uint16_t kMapMarkRed = 0xF000;
constexpr uint16_t kMapMarkBlue = 0x001F;
constexpr uint16_t kMapMarkWhite = 0xFFFF;

class TacticalMap {
 public:
  TacticalMap() = default;
  virtual ~TacticalMap();
  TacticalMap(const TacticalMap&) = delete;
  TacticalMap& operator=(const TacticalMap&) = delete;

  // Start-up, once the world's grid is sized: the map image at one pixel per
  // grid point, the terrain picture named by gMapPictureName and, when a
  // device exists, the window surface. Always 1: a missing picture only
  // leaves pictureSurface null.
  int Init();
  // Makes the map image: one 16-bit pixel per grid point, in system memory.
  plat::HResult CreateMapSurface(uint32_t width, uint32_t height);
  // Reads the terrain picture "<name>.jpg" (file), else "<name>.bmp" (file,
  // then program resource), else "<name>.jpg" through the lookup chain, and
  // keeps its pixels for pictureSurface. False when none reads.
  bool LoadPicture(const char* name);
  // pictureSurface from the kept pixels: a blank texture of the picture's
  // size in the 16-bit texture format. Null when there is no picture, it
  // exceeds the device's texture limits or no 16-bit texture can be made.
  void MakePictureSurface();
  // Fills columns x0..x1-1 and rows y0..y1-1 of the map image, clipped to it:
  // kind 0 red, kind 32 blue, any other kind white. 0, or the lock's failure.
  plat::HResult FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t kind);
  // Drops the surfaces that live with the device (window and picture).
  void ReleaseSurfaces();
  // After a new device: the picture surface again from the kept pixels; the
  // frame's size from its render target, and a window surface in its pixel
  // format as large as the largest window (the map, at most the frame). The
  // window's creation failure, else 0.
  plat::HResult RestoreSurfaces(plat::Surface* renderTarget);
  // At the end of every camera update with the frame's seconds: the map's
  // mouse editing and the chase camera, which may take over the camera's
  // pose. Neither exists before the groups do, so for now it leaves the
  // camera alone.
  void UpdateEditAndChase(float seconds);

  std::unique_ptr<plat::Surface> mapSurface;      // mapWidth x mapHeight
  std::unique_ptr<plat::Surface> pictureSurface;  // the terrain picture; null when none
  std::unique_ptr<plat::Surface> windowSurface;   // the drawn map window
  int32_t mapWidth = 0, mapHeight = 0;
  int32_t viewWidth = 0, viewHeight = 0;  // the frame the map is drawn into
  float displayFraction = 0.0f;           // 0 while hidden
  int32_t editMode = 0;
  int32_t selectedGroup = -1;  // index of the selected group in gGroups, -1 none
  float chaseDistance = 0.0f;  // the chase camera's distance to the followed unit

 private:
  // The terrain picture as read: RGB rows top down at RgbRowBytes(width).
  std::vector<uint8_t> pictureRgb_;
  int32_t pictureWidth_ = 0, pictureHeight_ = 0;
  // A bitmap is drawn the way the system draws bitmaps (channel top bits),
  // a decoded JPEG through the texture copy.
  bool pictureFromBitmap_ = false;
};

extern TacticalMap* gTacticalMap;
