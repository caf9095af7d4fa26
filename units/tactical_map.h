#pragma once
// The tactical map: a window onto a picture of the whole terrain (one pixel
// per grid cell) at the frame's top-right corner, with grid labels, a
// blinking camera marker, a symbol for every active leader group, routes,
// targets and the selection box. The map also holds the group editing done
// on it with the mouse and the chase camera that follows a unit of the
// selected group (map_edit.cpp, chase_camera.cpp). Window thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/surface.h"
#include "platform/ui/popup_menu.h"
#include "units/map_symbol_names.h"

class WaypointPath;
struct GroupInstance;

// Colours FillRect marks map cells with (16-bit 5-6-5 pixels).
constexpr uint16_t kMapMarkRed = 0xF000;
constexpr uint16_t kMapMarkBlue = 0x001F;
constexpr uint16_t kMapMarkWhite = 0xFFFF;

// The strip picture and its height.
constexpr char kStripPictureName[] = "quickk.bmp";
constexpr int kStripHeight = 40;

// Edit modes of the map.
enum MapEditMode : int32_t {
  kMapSelect = 0,
  kMapPlaceGroup = 1,
  kMapAddWaypoints = 2,
  kMapSetTarget = 3,
  kMapTurnGroup = 4,
};

// Menu commands the map answers (the popup menu's and the placement ones).
constexpr uint16_t kCmdMapSetPath = 40018;
constexpr uint16_t kCmdMapDeletePath = 40019;
constexpr uint16_t kCmdMapSetTarget = 40066;
constexpr uint16_t kCmdMapClearTarget = 40067;
constexpr uint16_t kCmdMapPlaceFirst = 41001;
constexpr uint16_t kCmdMapPlaceLast = 41100;
// The definition row command kCmdMapPlaceFirst places.
constexpr int32_t kFirstPlaceableRow = 40;

class TacticalMap {
 public:
  TacticalMap();
  virtual ~TacticalMap();
  TacticalMap(const TacticalMap&) = delete;
  TacticalMap& operator=(const TacticalMap&) = delete;

  // Start-up, once the world's grid is sized: the surfaces, symbols, strip
  // and terrain picture, the closed window, the popup menu and the waypoint
  // path. Always 1: whatever is missing only stays empty.
  int Init();
  // The map image, the strip and the window surface, then the symbol sets,
  // the terrain picture and the strip picture. A surface that cannot be made
  // ends the loading there.
  void LoadSymbols();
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
  // frame's size from its render target, a window surface in its pixel
  // format as large as the largest window (the map, at most the frame), the
  // window size from the zoom and the scroll clamped. The window's creation
  // failure, else 0.
  plat::HResult RestoreSurfaces(plat::Surface* renderTarget);

  // Once a frame, late in the scene pass: zoom with F4 / F3 held, draw the
  // window and copy it onto the render target. 0.
  int Update(float dt);
  // At the end of every camera update with the frame's seconds: the map's
  // mouse editing and the chase camera, which may take over the camera's
  // pose. 1.
  int UpdateEditAndChase(float dt);

  // A clipped line into locked pixels (16 or 32 bits a pixel, pitch in
  // pixels): one pixel a step along the major axis, end point included,
  // only inside [left, right) x [top, bottom); nothing when the ends meet.
  static void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const plat::Rect& clip,
                       void* pixels, int32_t bitsPerPixel, uint32_t colour, int32_t pitch);
  // The symbol set (0-based) a group of definition row shows.
  static int SymbolSetOfRow(int32_t row);
  // The frame of a set of frameCount frames for a group facing heading.
  static int SymbolFrameOf(float heading, int32_t frameCount);

  // The world point under a screen point of the map window.
  void ScreenToWorld(int32_t sx, int32_t sy, Vector3* out) const;
  // The C key: the window centred on the camera, kept inside the map.
  int CentreOnCamera();
  // F9: the camera to the next of three height presets.
  int CycleCameraPreset();
  // Menu commands.
  int BeginSetPath();
  int DeletePath();
  int BeginSetTarget();
  int ClearTarget();
  int BeginPlaceGroup(int32_t n);
  // The command a menu id stands for, when it is one of the map's; true
  // when it was.
  bool HandleCommand(uint16_t id);
  // Whether a render-rectangle point is inside the shown window.
  bool WindowContains(int32_t x, int32_t y) const;

  // The index in gGroups of the first active leader within 5 cells (a
  // square) of world (x, z), or -1. Inactive leaders count too when the
  // caller asks for every leader.
  int32_t LeaderNear(float x, float z) const;

  int32_t recordSize = 172;
  int32_t editMode = kMapSelect;
  int32_t placeRow = 0;
  int32_t selectedGroup = -1;  // index in gGroups, -1 none
  int32_t hoverGroup = -1;
  int32_t dragLastX = 0, dragLastY = 0;
  int32_t dragStarted = 0, dragged = 0;
  int32_t presetIndex = 0;
  int32_t mapWidth = 0, mapHeight = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t windowSurfaceWidth = 0, windowSurfaceHeight = 0;
  float zoom = 0.0f;             // window size as a fraction of the screen; 0 closed
  float chaseDistance = 100.0f;  // the chase camera's distance to the followed unit
  float blinkTimer = 0.0f;
  int32_t scrollX = 0, scrollY = 0;
  std::unique_ptr<plat::Surface> mapSurface;      // mapWidth x mapHeight, 16 bits
  std::unique_ptr<plat::Surface> pictureSurface;  // the terrain picture; null when none
  std::unique_ptr<plat::Surface> windowSurface;   // the drawn map window
  std::unique_ptr<plat::Surface> stripSurface;    // mapWidth x 40, the strip picture
  int32_t symbolSetCount = 0;
  std::array<int32_t, kSymbolSetCount> symbolFrameCounts{};
  std::array<int32_t, kSymbolSetCount> symbolWidths{};
  // The frames of each set; substituted sets point at another set's frames.
  std::array<std::array<plat::Surface*, kSymbolFrameLimit>, kSymbolSetCount> symbolFrames{};
  plat::MenuHandle menu = nullptr;  // "PopupMenujb"
  float turnHeading = 0.0f;
  int32_t turnEnabled = 1;
  std::unique_ptr<WaypointPath> waypointPath;
  int32_t showStrip = 0;

 private:
  // The window size from the zoom, each side at most the map's.
  void WindowFromZoom();
  void ClampScroll();
  // The map pixel under a render-rectangle point of the window.
  void MapPointUnder(int32_t sx, int32_t sy, float* x, float* z) const;
  // The world point of a click in the place, waypoint and target modes:
  // the terrain under it in the 3D view, the map point inside the window.
  bool ClickPoint(int32_t rx, int32_t ry, bool outside, float* x, float* z) const;
  // False when a frame's surface could not be made.
  bool LoadSymbolSets(const plat::PixelFormat& format);
  void SubstituteSymbolSets();
  void LoadStrip();
  // Window drawing steps of Update.
  void CopyMapIntoWindow();
  void DrawGridLabels();
  void DrawCameraMarker(const plat::LockedRect& locked, int32_t bits, int32_t pitch);
  // A symbol frame centred on a window pixel, colour-keyed by its first
  // pixel and converted into the window's pixel format (16 or 32 bits).
  void DrawSymbol(int set, int frame, int32_t cx, int32_t cy, const plat::LockedRect& locked);
  void DrawGroupSymbols(const plat::LockedRect& locked);
  void TurnSelectedGroup();
  void DrawHoverLabel();
  // Mouse editing (step 2 of UpdateEditAndChase).
  void HandleLeftClick();
  // Whether a screen point lies on the map's window.
  bool OnWindow(int32_t x, int32_t y) const;
  void DragMap();
  void UpdateHover();
  void PlaceGroupAt(float x, float z);
  void SetTargetAt(float x, float z);
  void UpdateChaseCamera(float dt);

  // The terrain picture as read: RGB rows top down at RgbRowBytes(width).
  std::vector<uint8_t> pictureRgb_;
  int32_t pictureWidth_ = 0, pictureHeight_ = 0;
  // A bitmap is drawn the way the system draws bitmaps (channel top bits),
  // a decoded JPEG through the texture copy.
  bool pictureFromBitmap_ = false;
  // The symbol frames as loaded; symbolFrames points into these.
  std::vector<std::unique_ptr<plat::Surface>> symbolStore_;
};

extern TacticalMap* gTacticalMap;

// The process-wide state of the chase camera.
extern float gChaseTabTimer;
extern class SceneUnit* gChasedUnit;
extern int32_t gChaseAutoCount;
extern float gChaseCurrentDistance;
extern float gChaseLastHeading;
extern Vector3 gChaseCameraPoint;
// Whether the Tab and Ctrl keys are down; asks the keyboard, tests put
// their own answer in.
using MapKeyProbe = bool (*)(uint32_t virtualKey);
extern MapKeyProbe gMapKeyDown;
