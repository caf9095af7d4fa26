#pragma once
// The scene root: the world grid's geometry, the height grid, the unit table
// with its grid, the map objects with their grid, the decoration grids, the
// visible cell rectangle, last frame's drawn units and the selection, the
// editor's values and the near window around the camera. One instance,
// gWorld, lives for the whole process; everything runs on the window thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "world/strip_cover.h"

namespace plat {
class Device3D;
class Surface;
}
class SceneUnit;
class MapObject;
class DecorationItem;
struct MapObjectRecord;

// Height-grid word: height code in bits 0..15 (world height = code x
// gHeightScale), texture class in bits 20..23, and three flags.
constexpr uint32_t kCellHeightMask = 0xFFFF;
constexpr uint32_t kCellClassShift = 20;
constexpr uint32_t kCellClassMask = 0xF00000;
constexpr uint32_t kCellLand = 0x1000000;
constexpr uint32_t kCellFlat = 0x2000000;
constexpr uint32_t kCellRoad = 0x4000000;  // a road strip crosses the cell

// selectedCount value that asks the map-object pass to pick under the mouse.
constexpr int32_t kPickRequest = 123456789;

// One vertex of the near window: position, normal, colour and the ground
// texture word (0x10000 once filled).
struct NearVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  uint32_t groundTexture;
};
static_assert(sizeof(NearVertex) == 32);

// A vertex with position, normal and one texture pair.
struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
static_assert(sizeof(MeshVertex) == 32);

// Makes a unit of the named type (null: the default type), or null. The
// aircraft type table installs it while it exists; without it no unit spawns.
using UnitMaker = SceneUnit* (*)(const char* typeName);
extern UnitMaker gUnitMaker;

class SceneWorld {
 public:
  static constexpr int kDrawnCapacity = 1000;   // drawn and selected units
  static constexpr int kVisibleCapacity = 10000;
  static constexpr int kCellsPerTable = 100;    // cell-table slot: one word per cell
  static constexpr int kListWords = 66;         // list slot: count + 65 entries
  static constexpr int32_t kLink = INT32_MIN;   // bit 31 marks a link into a pool

  SceneWorld();
  virtual ~SceneWorld();
  SceneWorld(const SceneWorld&) = delete;
  SceneWorld& operator=(const SceneWorld&) = delete;

  // Builds the scene; returns 1.
  int Init();
  // Tears the scene down; returns 0. The scene is no longer live afterwards.
  int Release();
  // Writes the groups to the group file (the scene itself is not dumped); 0.
  int SaveDefaultMap();
  // Live from the end of Init until Release: exactly while the near window exists.
  bool IsLive() const { return nearVertices != nullptr; }

  // Grids and pools for bucketCols x bucketRows buckets; drops whatever a
  // previous scene left (its units, map objects and decoration items are
  // deleted). Returns the new, zeroed height grid, which the world owns.
  uint32_t* AllocateGrids();
  // Frees the grids, pools and every unit, map object and decoration item.
  void FreeGrids();
  // nearCols x nearRows near-window vertices, zeroed; the camera's shade map
  // of the same layout when a camera exists.
  void AllocateNearWindow();
  void FreeNearWindow();

  // Grid columns and rows of the height grid (W and H).
  int GridColumns() const { return bucketCols * cellsPerBucketX; }
  int GridRows() const { return bucketRows * cellsPerBucketZ; }
  bool InsideGrid(int column, int row) const;
  // Bucket index of a grid point inside the allocated grid, or -1.
  int BucketIndex(int column, int row) const;
  // Cell (0..99) of a grid point inside its bucket.
  static int CellIndex(int column, int row);

  // Units. SpawnUnit: nonzero when the unit was made and filed; the new unit
  // is units[unitCount].
  int SpawnUnit(int column, int row, int memberType, const char* typeName);
  int GridAddUnit(int column, int row, int unitIndex);
  int GridRemoveUnit(int column, int row, int unitId);
  // The ids filed at a grid point, at most capacity of them; the count found.
  int UnitsInCell(int column, int row, int32_t* out, int capacity) const;

  // Map objects, decorations and decoration items.
  int AddMapObject(int column, int row);
  int GridAddMapObject(int column, int row, int mapObjectId);
  int GridRemoveMapObject(int column, int row, int mapObjectId);
  int AddDecoration(int xs, int zs);
  int AddDecorationItem(int column, int row);

  // All scene passes of one frame, in their fixed order (frame_road.cpp); returns 1.
  int Render(plat::Device3D* device);
  // Culls the gathered units in one batch, draws the rest and records the
  // screen rectangles of those that came out on screen (drawnRects,
  // drawnUnits); shownUnitCount becomes the number recorded.
  void DrawUnits(plat::Device3D* device);

  // Updates the units of the visible cell rectangle and one round-robin
  // slice of the others; returns the number gathered (shownUnitCount).
  int UpdateUnits();

  int SelectUnitsAt(int screenX, int screenY);
  void ComputeVisibleCells();
  void FlattenCell(int column, int row);
  void MarkRoadCells(float x0, float z0, float x1, float z1);

  // Files the records as new map objects after the existing ones (chain
  // links shifted accordingly) and marks their road cells. 0, or 1 with
  // *error when one cannot be placed: then none of them stays.
  int AddMapObjects(const std::vector<MapObjectRecord>& records, std::string* error);
  // The map-object file at path (relative to the current folder) added by
  // AddMapObjects. 0, or 1 with *error; a bad file adds nothing.
  int LoadMapObjects(const char* path, std::string* error);
  // Deletes every map object (with its puff ring) and empties their grid.
  void FreeMapObjects();
  // The map objects filed in the buckets around the visible cells, in
  // bucket order (columns outer); at most out's capacity.
  int GatherMapObjects(std::vector<MapObject*>* out) const;
  // The map-object pass: pick on request, the edit step, then drawing.
  int DrawMapObjects(plat::Device3D* device);
  // Works out, before the terrain is drawn, which grid cells the strips the
  // map-object pass will draw this frame cover whole (strip and ground patch
  // together): the segments of the objects it will gather, built as it
  // builds them. Takes this frame's visible cells first.
  void PlanStripCover();
  // Whether grid cell (column, row) is covered by this frame's strips (as
  // PlanStripCover found). The terrain leaves its road squares out only
  // there and draws every other one as ground.
  bool StripsReach(int column, int row) const;
  // The cells the planned strips cover.
  StripCover stripCover;
  // The trees of the visible buckets.
  int DrawDecorations(plat::Device3D* device);

  // The hidden editor's step after the unit pass: placement on a pending
  // right click, then the brush under a held left button.
  void RunEditor();
  // The editor's world point under (editMouseX, editMouseY): read off the
  // tactical map when the mouse is over its window, else picked on the
  // terrain. False when the terrain pick finds nothing.
  bool EditorPickPoint(Vector3* out) const;
  // Tool 2: a map object of the kind editRadius names at (x, z); 1 when placed.
  int PlaceMapObject(float x, float z);
  // Tool 4: raises (additive mode) or sets the heights of the square of
  // editRadius grid points around (x, d = -z), with normals and shades.
  void Brush(float x, float d);
  // Tool 8: paints texture class editHeight (or a water spot for 32).
  void PaintTextureClass(float x, float d);
  // The height-grid word of a grid point, or null outside the grid.
  uint32_t* GridWord(int column, int row) const;

  // Terrain queries.
  float HeightAt(float x, float d) const;
  float ShadeAt(int column, int row) const;
  int NearHeightAt(int column, int row, Vector3* out) const;
  NearVertex* NearVertexAt(int column, int row) const;
  int PickTerrain(int screenX, int screenY, Vector3* out) const;

  // The near window (near_window.cpp), kept centred on the camera: it
  // scrolls by whole columns and rows and is filled completely after a jump
  // and the first time. Nothing changes while the map picture is missing.
  void UpdateNearWindow();
  // Fills the whole window for that origin (ring offsets back to 0); 1 when
  // filled, 0 when the map picture could not be read.
  int RefillNearWindow(int originColumn, int originRow, int columns, int rows);

  // World height of a grid point's word; 0 outside the grid.
  float GridHeight(int column, int row) const;
  // Frees the height grid only (scene teardown keeps units and pools).
  void FreeHeightGrid();

  // The map object with that id, or null.
  MapObject* MapObjectById(int32_t id) const;

  int32_t bucketCols = 110;
  int32_t bucketRows = 187;
  int32_t cellsPerBucketX = 10;
  int32_t cellsPerBucketZ = 10;
  int32_t unitCellTableCapacity = 1000;
  int32_t unitListCapacity = 5000;
  int32_t decorationCellTableCapacity = 1000;
  int32_t decorationListCapacity = 5000;
  int32_t maxIdsPerList = 65;
  int32_t decorationSubdivision = 64;
  std::vector<int32_t> decorationBuckets;
  std::vector<int32_t> decorationCellTables;
  std::vector<int32_t> decorationLists;
  std::vector<int32_t> decorationCellTableFree;
  std::vector<int32_t> decorationListFree;
  std::vector<int32_t> unitBuckets;
  std::vector<int32_t> unitCellTables;
  std::vector<int32_t> unitLists;
  std::vector<int32_t> unitCellTableFree;
  std::vector<int32_t> unitListFree;
  std::vector<int32_t> unitCellTableCounts;
  std::vector<int32_t> mapObjectBuckets;
  std::vector<int32_t> mapObjectLists;
  std::vector<int32_t> mapObjectListFree;
  std::vector<int32_t> decorationItemBuckets;
  std::vector<SceneUnit*> units;  // ids 1..unitCount; the world owns them
  std::vector<SceneUnit*> visibleUnits;
  int32_t unitCount = 0;
  int32_t unitCapacity = 10000;
  std::vector<MapObject*> mapObjects;  // ids 1..mapObjectCount; owned
  int32_t mapObjectCount = 0;
  int32_t mapObjectCapacity = 10000;
  int32_t decorationItemCount = 0;
  std::vector<DecorationItem*> decorationItems;  // ids from 1; owned
  int32_t editMouseX = 0;
  int32_t editMouseY = 0;
  int32_t editClickPending = 0;
  std::array<std::array<int32_t, 4>, kDrawnCapacity> drawnRects{};  // left, top, right, bottom
  std::array<SceneUnit*, kDrawnCapacity> drawnUnits{};
  std::array<SceneUnit*, kDrawnCapacity> selectedUnits{};
  int32_t shownUnitCount = 0;
  int32_t selectedCount = 0;
  // The map object the last pick chose (0: none); the edit step moves it.
  // Kept apart from selectedCount so a unit count never names an object.
  int32_t editedMapObject = 0;
  int32_t editHeight = 10;
  int32_t editRadius = 1;
  int32_t visibleMinCol = 0;
  int32_t visibleMaxCol = 0;
  int32_t visibleMinRow = 0;
  int32_t visibleMaxRow = 0;
  int32_t nearCols = 400;
  int32_t nearRows = 400;
  int32_t nearScrollCol = 0;
  int32_t nearScrollRow = 0;
  int32_t nearOriginCol = 0;
  int32_t nearOriginRow = 0;
  float nearOriginX = 0.0f;
  float nearOriginZ = 0.0f;
  float cellSize = 40.0f;
  std::unique_ptr<uint8_t[]> tileScratch;
  std::unique_ptr<MeshVertex[]> decorationMesh;
  // Non-null exactly while the scene is live.
  std::unique_ptr<NearVertex[]> nearVertices;
  std::unique_ptr<uint16_t[]> decorationIndices;
  plat::Surface** groundTexture = nullptr;  // "land2.bmp", registered at start-up

 private:
  // The first road strip near (column, row) that claims the point.
  bool StripHeightSearch(float x, float z, int column, int row, float* out) const;

  // Words of gHeightGrid that may be read: none unless it is this world's grid.
  size_t HeightWordCount() const;

  std::vector<uint32_t> heightWords_;
  size_t nearVertexCount_ = 0;  // vertices of the near window as allocated
  bool nearFilled_ = false;     // false until the window is first filled
};

extern SceneWorld gWorld;
// The height grid (GridColumns() x GridRows() words, row-major); null while
// no scene has allocated one.
extern uint32_t* gHeightGrid;
extern float gHeightScale;
extern float gViewRange;
extern float gFieldOfView;
// Columns and rows of the height grid, set by the scene's start-up; the
// terrain folds every index with them.
extern int32_t gGridColumns;
extern int32_t gGridRows;

// The terrain's index lists (filled and drawn per block) and its detail
// textures: entries 6c .. 6c + 5 all name the texture of terrain class c.
constexpr int kTerrainIndexListCount = 50;
constexpr int kTerrainIndexListCapacity = 61440;
extern std::unique_ptr<uint16_t[]> gTerrainIndexLists[kTerrainIndexListCount];
constexpr int kTerrainDetailTextureCount = 48;
namespace plat {
class Surface;
}
extern plat::Surface** gTerrainDetailTextures[kTerrainDetailTextureCount];

// The picture the tactical map shows: "mapinfo0" or "mapinfot".
extern const char* gMapPictureName;

// World height of a grid point (low 16 bits of its word times gHeightScale);
// 0 for a point outside the grid.
float GridPointHeight(int column, int row);

// The decoration mesh: two upright quads crossing at the origin (8 vertices)
// and their 24 indices, each quad in both windings.
std::unique_ptr<MeshVertex[]> BuildDecorationMesh(float height = 12.0f, float halfWidth = 4.0f);
std::unique_ptr<uint16_t[]> BuildDecorationIndices();
