/*
 * Holds the scene's global state and the storage that its cell grids run on. AllocateGrids sizes
 * the buckets, cell tables, lists, object arrays and height words from capacities set beforehand,
 * and FreeGrids deletes the owned objects and returns the memory. The pools are flat int32 arrays
 * whose free slots are kept on stacks of word offsets. InitFreeStack fills a stack, TakeSlot and
 * ReleaseSlot pop and push it, and Slot turns a link word into a checked pointer. The height grid
 * is reached through the global gHeightGrid, which points into the world's own vector, so the two
 * have to change together.
 */
#include <algorithm>

#include "units/scene_unit.h"
#include "world/camera.h"
#include "world/map_object.h"
#include "world/world_local.h"

SceneWorld gWorld;
// Borrowed pointer into SceneWorld::heightWords_, set by AllocateGrids and cleared by
// FreeHeightGrid; it must not be deleted.
uint32_t* gHeightGrid = nullptr;
// World height of one step in a cell's height bits: 200 steps stand 30 units high.
float gHeightScale = 0.15f;
float gViewRange = 40.0f;
float gFieldOfView = 1.56f;
int32_t gGridColumns = 0;
int32_t gGridRows = 0;
std::unique_ptr<uint16_t[]> gTerrainIndexLists[kTerrainIndexListCount];
plat::Surface** gTerrainDetailTextures[kTerrainDetailTextureCount] = {};
UnitMaker gUnitMaker = nullptr;
std::unique_ptr<Camera> gCamera;

namespace world_pool {

// Word 0 is the index one past the top entry, the rest are free offsets with the lowest on top.
// Capacity 4 with 100-word slots gives {4, 200, 100, 0}: three slots can be taken, and the pool's
// last one is not handed out.
void InitFreeStack(std::vector<int32_t>& stack, int32_t capacity, int32_t slotWords) {
  stack.assign(static_cast<size_t>(std::max(capacity, 1)), 0);
  stack[0] = std::max(capacity, 1);
  for (int32_t i = 1; i < capacity; ++i) stack[i] = (capacity - 1 - i) * slotWords;
}

// Pops the top offset, or returns -1 when word 0 has come down to 1, the empty stack. Offset 0 is
// a valid slot, so test for -1 and not for zero.
int32_t TakeSlot(std::vector<int32_t>& stack) {
  if (stack.empty() || stack[0] < 2 || stack[0] > static_cast<int32_t>(stack.size())) return -1;
  --stack[0];
  return stack[stack[0]];
}

void ReleaseSlot(std::vector<int32_t>& stack, int32_t offset) {
  // A full stack means the slot was never taken: writing would pass its end.
  if (stack.empty() || stack[0] < 1 || stack[0] >= static_cast<int32_t>(stack.size())) return;
  stack[stack[0]] = offset;
  ++stack[0];
}

// Gives null when the slot would run past the pool's end, so a bad link shows up here and not as a
// stray write. The pointer lasts until the pool vector is reassigned.
int32_t* Slot(std::vector<int32_t>& pool, int32_t link, int32_t slotWords) {
  const size_t offset = static_cast<size_t>(LinkOffset(link));
  if (offset + static_cast<size_t>(slotWords) > pool.size()) return nullptr;
  return pool.data() + offset;
}

const int32_t* Slot(const std::vector<int32_t>& pool, int32_t link, int32_t slotWords) {
  const size_t offset = static_cast<size_t>(LinkOffset(link));
  if (offset + static_cast<size_t>(slotWords) > pool.size()) return nullptr;
  return pool.data() + offset;
}

// A list holds its count in word 0 and its ids from word 1. The clamp keeps a damaged count from
// running the search out of the slot.
bool ListContains(const int32_t* list, int32_t id) {
  const int32_t n = std::clamp(list[0], 0, SceneWorld::kListWords - 1);
  return std::find(list + 1, list + 1 + n, id) != list + 1 + n;
}

// Removes the first match and closes the gap, so the other ids keep their order: {3, 5, 8, 9}
// without 8 becomes {2, 5, 9, 0}. An emptied list keeps its slot; releasing it is up to the
// caller.
bool ListRemove(int32_t* list, int32_t id) {
  const int32_t n = std::clamp(list[0], 0, SceneWorld::kListWords - 1);
  int32_t* end = list + 1 + n;
  int32_t* at = std::find(list + 1, end, id);
  if (at == end) return false;
  std::copy(at + 1, end, at);
  end[-1] = 0;
  list[0] = n - 1;
  return true;
}

}  // namespace world_pool

SceneWorld::SceneWorld() = default;

// The grids live until the process ends; owned objects are freed by FreeGrids.
SceneWorld::~SceneWorld() = default;

bool SceneWorld::InsideGrid(int column, int row) const {
  return column >= 0 && row >= 0 && column < GridColumns() && row < GridRows();
}

// Buckets are numbered row by row. With 10-cell buckets and 8 bucket columns, cell (23, 14) lies
// in bucket 2 + 1 * 8 = 10. Returns -1 outside the grid.
int SceneWorld::BucketIndex(int column, int row) const {
  if (!InsideGrid(column, row) || cellsPerBucketX <= 0 || cellsPerBucketZ <= 0) return -1;
  const int index = column / cellsPerBucketX + (row / cellsPerBucketZ) * bucketCols;
  // The bucket arrays are sized when the grids are allocated.
  if (index >= static_cast<int>(unitBuckets.size())) return -1;
  return index;
}

int SceneWorld::CellIndex(int column, int row) {
  // The second modulo lifts negative remainders into range: -3 gives 7. Cell (23, 14) becomes word
  // 3 + 4 * 10 = 43 of its bucket's table.
  const auto wrap = [](int v) { return ((v % 10) + 10) % 10; };
  return wrap(column) + wrap(row) * 10;
}

MapObject* SceneWorld::MapObjectById(int32_t id) const {
  // Ids start at 1, which leaves 0 free to mean no object. An id in range can still yield null if
  // its entry is empty.
  if (id < 1 || id > mapObjectCount || id >= static_cast<int32_t>(mapObjects.size()))
    return nullptr;
  return mapObjects[static_cast<size_t>(id)];
}

void SceneWorld::FreeGrids() {
  for (SceneUnit*& unit : units) {
    delete unit;
    unit = nullptr;
  }
  for (MapObject*& object : mapObjects) {
    delete object;
    object = nullptr;
  }
  for (DecorationItem*& item : decorationItems) {
    delete item;
    item = nullptr;
  }
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  for (std::vector<int32_t>* v :
       {&decorationBuckets, &decorationCellTables, &decorationLists, &decorationCellTableFree,
        &decorationListFree, &unitBuckets, &unitCellTables, &unitLists, &unitCellTableFree,
        &unitListFree, &unitCellTableCounts, &mapObjectBuckets, &mapObjectLists,
        &mapObjectListFree, &decorationItemBuckets}) {
    std::vector<int32_t>().swap(*v);
  }
  std::vector<SceneUnit*>().swap(units);
  // These entries are dropped without a delete, unlike those of the three owning arrays above.
  std::vector<SceneUnit*>().swap(visibleUnits);
  std::vector<MapObject*>().swap(mapObjects);
  std::vector<DecorationItem*>().swap(decorationItems);
  unitCount = 0;
  mapObjectCount = 0;
  decorationItemCount = 0;
  shownUnitCount = 0;
  selectedCount = 0;
  FreeHeightGrid();
}

uint32_t* SceneWorld::AllocateGrids() {
  using namespace world_pool;
  // Everything old goes first, which also resets the counts; bucketCols, bucketRows and the
  // capacities must already hold their new values.
  FreeGrids();
  // A cell table has one word for each of the 10 x 10 cells of a bucket.
  cellsPerBucketX = 10;
  cellsPerBucketZ = 10;
  // Capacities below two slots would leave a pool with nothing to hand out.
  const size_t buckets =
      static_cast<size_t>(std::max(bucketCols, 0)) * static_cast<size_t>(std::max(bucketRows, 0));
  // The same floor of 1 as in InitFreeStack, so each pool and its stack agree on size.
  const auto cap = [](int32_t capacity) { return static_cast<size_t>(std::max(capacity, 1)); };

  unitBuckets.assign(buckets, 0);
  mapObjectBuckets.assign(buckets, 0);
  decorationBuckets.assign(buckets, 0);
  decorationItemBuckets.assign(buckets, 0);
  decorationCellTables.assign(cap(decorationCellTableCapacity) * kCellsPerTable, 0);
  unitCellTables.assign(cap(unitCellTableCapacity) * kCellsPerTable, 0);
  decorationLists.assign(cap(decorationListCapacity) * kListWords, 0);
  unitLists.assign(cap(unitListCapacity) * kListWords, 0);
  // Map object lists share the unit lists' capacity; the pool here and its free stack below must
  // use the same number.
  mapObjectLists.assign(cap(unitListCapacity) * kListWords, 0);
  InitFreeStack(decorationCellTableFree, decorationCellTableCapacity, kCellsPerTable);
  InitFreeStack(decorationListFree, decorationListCapacity, kListWords);
  InitFreeStack(unitCellTableFree, unitCellTableCapacity, kCellsPerTable);
  InitFreeStack(unitListFree, unitListCapacity, kListWords);
  InitFreeStack(mapObjectListFree, unitListCapacity, kListWords);
  unitCellTableCounts.assign(cap(unitCellTableCapacity), 0);
  units.assign(cap(unitCapacity), nullptr);
  visibleUnits.assign(kVisibleCapacity, nullptr);
  mapObjects.assign(cap(mapObjectCapacity), nullptr);
  decorationItems.assign(cap(mapObjectCapacity), nullptr);

  // One word for each cell: buckets times 10 times 10.
  heightWords_.assign(buckets * static_cast<size_t>(std::max(cellsPerBucketX, 0)) *
                          static_cast<size_t>(std::max(cellsPerBucketZ, 0)),
                      0);
  gHeightGrid = heightWords_.data();
  return gHeightGrid;
}

size_t SceneWorld::HeightWordCount() const {
  // Zero unless the global points at this world's own buffer, so the bounds checks built on it
  // reject every index after a free.
  if (!gHeightGrid || gHeightGrid != heightWords_.data()) return 0;
  return std::min(heightWords_.size(),
                  static_cast<size_t>(std::max(GridColumns(), 0)) *
                      static_cast<size_t>(std::max(GridRows(), 0)));
}

float SceneWorld::GridHeight(int column, int row) const {
  if (!InsideGrid(column, row)) return 0.0f;
  const size_t i = static_cast<size_t>(column) + static_cast<size_t>(row) * GridColumns();
  if (i >= HeightWordCount()) return 0.0f;
  return static_cast<float>(gHeightGrid[i] & kCellHeightMask) * gHeightScale;
}

void SceneWorld::FreeHeightGrid() {
  // The comparison has to come before the swap, while the vector still has its old address.
  if (gHeightGrid == heightWords_.data()) gHeightGrid = nullptr;
  std::vector<uint32_t>().swap(heightWords_);
}

void SceneWorld::AllocateNearWindow() {
  nearVertexCount_ =
      static_cast<size_t>(std::max(nearCols, 0)) * static_cast<size_t>(std::max(nearRows, 0));
  nearVertices = std::make_unique<NearVertex[]>(nearVertexCount_);
  nearFilled_ = false;
  if (!gCamera) return;
  // Level ground until the window is filled: ground units drive from the
  // first frame; each vertex filled then takes the shade of its own ground.
  gCamera->shadeMap = std::make_unique<uint8_t[]>(nearVertexCount_ * 2);
  std::fill_n(gCamera->shadeMap.get(), nearVertexCount_ * 2, uint8_t{255});
}

void SceneWorld::FreeNearWindow() {
  nearVertices.reset();
  nearFilled_ = false;
  if (gCamera) gCamera->shadeMap.reset();
  // With the count at zero, the range checks in the window's readers refuse every index.
  nearVertexCount_ = 0;
}

std::unique_ptr<MeshVertex[]> BuildDecorationMesh(float height, float halfWidth) {
  const float h = height, w = halfWidth;
  // Two upright quads crossing at right angles on the y axis, standing on y = 0. Both list their
  // corners as bottom, top, top, bottom, which lets i % 4 pick the texture corner for either.
  const float corners[8][3] = {{-w, 0, 0}, {-w, h, 0}, {w, h, 0}, {w, 0, 0},
                               {0, 0, w},  {0, h, w},  {0, h, -w}, {0, 0, -w}};
  const float uv[4][2] = {{0.0f, 0.99f}, {0.0f, 0.0f}, {0.99f, 0.0f}, {0.99f, 0.99f}};
  auto mesh = std::make_unique<MeshVertex[]>(8);
  for (int i = 0; i < 8; ++i) {
    mesh[i] = MeshVertex{corners[i][0], corners[i][1], corners[i][2], 0.7f, 0.7f, 0.0f,
                         uv[i % 4][0],  uv[i % 4][1]};
  }
  return mesh;
}

std::unique_ptr<uint16_t[]> BuildDecorationIndices() {
  // Each triangle appears twice with opposite winding, so the quads show from both sides when back
  // faces are culled.
  static const uint16_t kIndices[24] = {0, 1, 2, 0, 2, 1, 0, 2, 3, 0, 3, 2,
                                        4, 5, 6, 4, 6, 5, 4, 6, 7, 4, 7, 6};
  auto indices = std::make_unique<uint16_t[]>(24);
  std::copy(std::begin(kIndices), std::end(kIndices), indices.get());
  return indices;
}
