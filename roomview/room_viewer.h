#pragma once
// The room viewer: houses walked through on foot. A house folder holds its
// models, the room map files (area grid, objects, program links) and their
// backups; the scene draws the house at a map object of kind 1, and every
// frame the camera clamp keeps the walking eye on the house's floors.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "platform/window/window.h"

class StaticMesh;
class RoomObject;

// A lamp of a room: its position relative to the viewer's origin, its
// colour and its kind (1 point, 2 spot, 3 directional, 4 parallel point).
struct RoomLight {
  float x = 0, y = 0, z = 0;
  float r = 0, g = 0, b = 0;
  int32_t type = 1;
};

// The model table: slot 0 the video screen, 1 to 4 special objects, house
// models from slot 5 on.
constexpr int kModelTableSize = 400;
constexpr int kFirstHouseModel = 5;
// The animated objects (doors) and the rooms a house indexes.
constexpr int kIndexListSize = 9;
constexpr int kGridSize = 150;
constexpr int kGridCells = kGridSize * kGridSize;
// A code of the area grid that means "no floor on this level" (a wall).
constexpr uint32_t kWallCode = 255;
// The object and program tables of one house.
constexpr int kMaxRoomObjects = 4000;
constexpr int kMaxProgramEntries = 1000;
// The floor buffers hold one band of the floor view: 150 x 10 quads.
constexpr int kFloorVertexCapacity = 6000;
constexpr int kFloorIndexCapacity = 9000;
// The floor brush's side in cells: its R x R quads must fit the buffers.
constexpr int kMaxBrushSize = 38;
static_assert(kMaxBrushSize * kMaxBrushSize * 4 <= kFloorVertexCapacity);
// The camera clamp walks a move in steps of at most this many cells (under
// half a cell, so no step passes a wall), and in at most this many steps (a
// walking frame of 200 ms moves 4 units: enough for a house of 0.3 units).
constexpr float kClampStepCells = 0.45f;
constexpr int kMaxClampSteps = 4096;
// The far plane of the house's view.
constexpr float kHouseViewFar = 50.0f;
// The lowest eye height outside a house.
constexpr float kMinOutsideEyeHeight = 14.0f;

// A program link of a house: the name shown for it, the command line that
// starts it (program path first) and the folder it starts in, in code page
// 936 as its record stores them (at most kProgramTextMax bytes each), with
// the 12 bytes the record carries along unread.
constexpr size_t kProgramTextMax = 255;
struct ProgramEntry {
  std::array<uint8_t, 12> extraBytes{};
  std::string displayName, commandLine, workingFolder;
  void ClearTexts() { displayName.clear(), commandLine.clear(), workingFolder.clear(); }
};

// The icon panel's tables as a link file stores them: the page words and
// seven planes of 125 values (five pages of 5 x 5).
constexpr int kIconPlaneSize = 125;
struct IconPanelTables {
  int32_t pageBase = 0, page = 0;
  std::array<int32_t, kIconPlaneSize> cellX{}, cellY{}, pageLink{}, cellIcon{};
  std::array<float, kIconPlaneSize> offsetX{}, offsetY{};
  std::array<int32_t, kIconPlaneSize> programIndex{};
};

// The objects a portal walk found: per room visited, its lamp pair and where
// its objects end in `collected`.
constexpr int kMaxWalkRooms = 8;
struct PortalWalk {
  std::vector<RoomObject*> collected;
  int roomCount = 0;
  RoomObject* rooms[kMaxWalkRooms] = {};
  RoomObject* lamps[kMaxWalkRooms][2] = {};  // the room's lamp slots [20] and [21]
  int segmentEnds[kMaxWalkRooms] = {};
};

class RoomViewer {
 public:
  RoomViewer();
  RoomViewer(const RoomViewer&) = delete;
  RoomViewer& operator=(const RoomViewer&) = delete;
  virtual ~RoomViewer();

  // Draws the house at the point (a map object of kind 1, raised by 9),
  // loading house gHouseNumber first when it changed. 0.
  int RenderHouse(plat::Device3D* device, float x, float y, float z);
  // Empties the viewer and loads folder house<n & 0xff>: models (any bit of
  // 0xff00 asks for the model list instead of the cache), textures, room map
  // files and the grid layout. 0; a missing folder leaves the viewer empty.
  int LoadHouse(int n);
  // Reads the room map files of the current folder; each missing or damaged
  // file skips its step (a damaged one with a line on stderr). 0.
  int LoadMaps();
  // Puts back backup k (0 to 9 by the backup table, 10 the initial state)
  // from the loaded house's folder (without a house, the current folder):
  // objects and program links; models, grid and camera stay. 0.
  int RestoreBackup(int k);
  // The doors, the rooms sorted by size and what each room contains. 0.
  int RebuildObjectIndex();

  // 1 to take the (possibly changed) new point, 0 to keep the old one.
  // Outside the floor grid (always so without a house) the eye glides
  // halfway toward eye height over the terrain, never below 14; on the grid
  // it follows the floor of its level, climbs stairs, slides along walls;
  // a long move is walked in short steps, so walls hold at any frame rate.
  int ClampCamera(float oldX, float oldY, float oldZ, float* x, float* y, float* z);
  bool HasAreaGrid() const { return !areaGrid.empty(); }
  // The floor brush at (x, -mz): writes height codes under it while the left
  // button is held and fills the preview quads. 1 while an editor tool is
  // chosen, else 0.
  int EditFloor(float x, float mz);
  // The floor editor's view of one level and its brush (house frames only).
  void DrawFloorView(plat::Device3D* device);
  // The cell of a world point; false outside the grid (or without one).
  bool CellOf(float x, float z, int* cx, int* cz) const;
  // The height code of a level in a cell inside the grid.
  uint32_t CodeAt(int cx, int cz, int lvl) const;

  // Draws the objects seen from the eye (the portal walk from the room that
  // holds it, or every object in free flight), opens and closes doors. 0.
  int DrawObjects(plat::Device3D* device);
  // The per-frame mouse step, house or not: hover, the editor's mode
  // switch, selection by editor tool 2 and the drag edit of the selected
  // object; it consumes the click no step took, and in a frame that drew a
  // house both clicks the house's panels left.
  void UpdateMouse();
  // Hover (and a click on a hovered object) at a point. 0 while a panel is
  // open, else 1.
  int Pick(int mx, int my);
  // Selects the drawn object under the press point nearest to the eye. 1.
  int SelectAt(int x, int y, int releaseX, int releaseY);
  // Deletes expired objects (beyond the first 171) each house frame.
  void ExpireObjects();
  // 0, or 1 when the object is not in the table.
  int DeleteObject(RoomObject* object);
  // Appends a new object at a point relative to the house origin (the
  // caller rebuilds the index). 0; 1 when the table is full.
  int AddObject(float x, float y, float z, int model);
  // 1 when a program link (model 3) carries program index n, else 0.
  int IsPanelLink(int n) const;
  // The object of an id, or null once it is gone.
  RoomObject* ObjectById(uint32_t id) const;
  // The selected object (candidate 0) while there is a selection, or null.
  RoomObject* SelectedObject() const;
  // A room command of the menu (10005 add, 10006 delete, 11000 + n a
  // program, 12000 and 12001 the video, 13200 + k a backup, 13210 the
  // initial state). 1 when the id is one of them, else 0.
  int HandleCommand(plat::WindowHandle window, uint16_t id);

  // The drag panel (state 3): moves the object with the mouse along the
  // floor, the cursor kept on it. 0, or 1 when the panel closes at once.
  int DragObject(RoomObject* object, plat::Device3D* device);
  // The turn panel (state 4): tilts the object with the mouse. 0, or 1 when
  // the panel closes at once.
  int TurnObject(RoomObject* object, plat::Device3D* device);
  // A point of the current world transform in viewport pixels (truncated).
  void ProjectToScreen(plat::Device3D* device, float x, float y, float z, int* sx, int* sy) const;
  // The message panel, fading out in front of the camera. 0 while it
  // draws, 1 when inactive or just closed.
  int DrawMessagePanel(plat::Device3D* device);
  // The ring panel (state 8): a tapered ring arc that follows the mouse. 0.
  int DrawRing(plat::Device3D* device);

  // Builds the house models from the built-in model list in the models
  // folder (relative to the current folder) and writes the model cache
  // beside the house's other files. 0.
  int LoadModelList(const char* folder);
  // The house models from the model cache, or, when the cache is damaged,
  // from the model list (rebuilding the cache); any bit of 0xff00 in n asks
  // for the model list at once. 0.
  int LoadHouseModels(int n);
  // Deletes the house models (each object once) and empties their slots.
  void DeleteModels();
  // The house model of a slot 5 and up, or null.
  StaticMesh* HouseModel(int slot) const;
  // The program dialog for the link of menuTarget, or for the hovered icon
  // while the icon panel is open (command 10001).
  void EditProgramEntry();
  // Entry 0 of the program table, made on first use.
  ProgramEntry& ScratchProgram();
  // The program entry of an index 1 to programCount, or null.
  ProgramEntry* Program(int index) const;

  // Deletes every object / program entry and clears what pointed at them.
  void DeleteObjects();
  void DeletePrograms();

  // The object of a 1-based index, or null.
  RoomObject* Object(int i) const;

  StaticMesh* modelTable[kModelTableSize] = {};
  // Objects 1 to objectCount; entry 0 stays empty.
  std::vector<std::unique_ptr<RoomObject>> objects;
  std::vector<std::array<int32_t, 4>> drawnRects;
  std::vector<RoomObject*> drawnObjects;
  // Ids of the selection candidates; [0] is the selected object.
  std::vector<uint32_t> candidates;
  // The hover pick's working list (refilled by every pick).
  std::vector<RoomObject*> hoverCandidates;
  int32_t animatedCount = 0;
  RoomObject* animatedList[kIndexListSize] = {};
  int32_t roomCount = 0;
  RoomObject* roomList[kIndexListSize] = {};
  RoomObject *dragTarget = nullptr, *hovered = nullptr, *menuTarget = nullptr,
             *linkHover = nullptr;
  // Programs 1 to programCount; entry 0 is the program dialog's scratch entry.
  std::vector<std::unique_ptr<ProgramEntry>> programs;
  // The entry whose program failed to start (the not-found panel's).
  ProgramEntry* missingProgram = nullptr;
  int32_t objectCount = 0, drawnCount = 0, candidateCount = 0;
  int32_t modelCount = 0;  // house model slots from slot 5 on
  int32_t modelSlotCount = 0;
  std::vector<int32_t> modelSlots;
  int32_t programCount = 0;
  int32_t gridWidth = kGridSize, gridHeight = kGridSize;
  int32_t brushMode = 1;
  int32_t lastCellX = 0, lastCellZ = 0;
  int32_t level = 0;
  float cellSize = 0.1f;
  float levelHeight = 0.00275f;
  Vector3 origin{};
  float heightGap = 0.0f;
  float eyeHeight = 1.2f;
  float gridOriginX = 0.0f, gridOriginZ = 0.0f;
  // gridWidth x gridHeight words, row-major; empty until an area file is read.
  std::vector<uint32_t> areaGrid;
  int32_t panelState = 0;
  int32_t messageDuration = 0;
  float lastMouseX = 0, lastMouseY = 0;
  int32_t dragging = 0;
  std::vector<plat::D3DVERTEX> floorVertices;
  std::vector<uint16_t> floorIndices;
  uint16_t floorVertexCount = 0, floorIndexCount = 0;
  // The last portal walk (kept for the lamps and for tests).
  PortalWalk walk;
  // The message panel's picture and whether it shows.
  std::unique_ptr<plat::Surface> messageTexture;
  int32_t messageActive = 0;
  // The folder of the house loaded (absolute), empty while none is.
  std::string houseFolder;
  // The ring panel's arc angle and its turn.
  float ringAngle = 0.0f, ringTurn = 0.0f;

 private:
  int DrawHouseStep(plat::Device3D* device, float x, float y, float z);
  // RestoreBackup's work, reading the backups from the current folder.
  int RestoreBackupHere(int k);
  // The mouse step's own work (UpdateMouse adds the end of a house frame's clicks).
  void MouseStep();
  // The selected object's overlay line and bounding box.
  void DrawSelection(plat::Device3D* device);
  // The drag panel's move of one frame while the button is held.
  void DragStep(RoomObject& o);
  void AddFloorQuad(int column, int row, float height);
  // One step of the camera clamp from (oldX, oldZ) to (x, z) at eye height
  // y: outside the grid; taken as it is (a wall whose side cells lie
  // outside the grid); refused; or on a floor (x and z possibly slid, the
  // level possibly changed), whose code is *code.
  enum class ClampResult { kOutside, kTaken, kRefused, kOnFloor };
  ClampResult ClampStep(float oldX, float oldZ, float* x, float y, float* z, uint32_t* code);
};

extern RoomViewer gRoomViewer;

// The house folder number (0: the picture carousel), the house last asked
// for, and whether the tactical map shows beside a house.
extern int gHouseNumber;
extern int gLastHouseNumber;
extern int gHouseMapShown;
// The image of SaveBackup\back.nck (read by the room menu).
constexpr size_t kBackupTableBytes = 204;
extern std::array<uint8_t, kBackupTableBytes> gBackupTable;
// The portal walk's frame stamp and the viewer's own clock (summed frame
// milliseconds while a house is drawn).
extern int gPortalStamp;
extern int gViewerClock;
extern int gLinkHoverTime;
// Milliseconds the message panel has shown.
extern int gMessageElapsed;

// What the viewer reaches in parts built apart from it; a null entry skips
// the step. The owning part fills its entries.
struct RoomTargets {
  // Starts program entry n (a valid index of the program table).
  void (*launchProgram)(int n) = nullptr;
  // The video screen: whether a video is open, close it, open a file.
  bool (*videoOpen)() = nullptr;
  void (*closeVideo)() = nullptr;
  void (*openVideo)(const char* path) = nullptr;
};
extern RoomTargets gRoomTargets;

// The tactical map's window beside a house: each house frame passes 150
// while gHouseMapShown is set, else 0, as its width and height. Set by the
// tactical map; null: no map to size.
extern void (*gSetHouseMapWindow)(int32_t width, int32_t height);
// The tactical map's image (one pixel per grid point) that a house's
// "mapinfo.bmp" is loaded into. Set by the tactical map; null: no map.
extern plat::Surface* (*gHouseMapSurface)();

// The view direction through a point of the back buffer (not normalised).
Vector3 ScreenPointDirection(float px, float py);

// gRoomMode (1: the viewer picks objects; 0: the hidden editor) lives with the input state.
