#pragma once
// Two precomputed words per height-grid cell in a square window around the
// camera, which the finest terrain patches turn into vertices: the height
// with a flag byte (the vertex alpha), and the texture information (class,
// the lower class it blends into, the edge shape of class-7 cells, the
// mode). Toroidal: recentring recomputes only the uncovered rows and columns.
#include <cstdint>
#include <memory>

struct VertexGridCell {
  uint32_t heightWord;   // bits 0-15 height, 24-31 flag byte (0xFF, or 0x05 at a class change)
  uint32_t textureWord;  // 4-7 class, 8-11 blend class, 12-15 edge shape, 16-17 mode
};
static_assert(sizeof(VertexGridCell) == 8);

constexpr uint32_t kVertexModeShift = 16;
constexpr uint32_t kVertexModeSingle = 1;  // one class
constexpr uint32_t kVertexModeBlend = 2;   // blends with the blend class
constexpr uint32_t kVertexModeMask = 0x30000;
constexpr uint32_t kVertexShapeShift = 12;
constexpr uint32_t kVertexShapeMask = 0xF000;
constexpr uint32_t kVertexFlagMask = 0xFF000000;
constexpr uint32_t kVertexFlagNormal = 0xFF000000;
constexpr uint32_t kVertexFlagClassChange = 0x05000000;
// Mode 0: the grid word has neither the land nor the water bit.

class VertexGridCache {
 public:
  // A w x h window centred on (column, zc), filled and classified at once.
  // Throws std::invalid_argument unless w and h are at least 1.
  VertexGridCache(int w, int h, int column, int zc);
  virtual ~VertexGridCache();
  VertexGridCache(const VertexGridCache&) = delete;
  VertexGridCache& operator=(const VertexGridCache&) = delete;

  // Recentres the window on the cell.
  void Update(int column, int zc);
  // Both words of local columns [x0, x1) and rows [z0, z1) (shapes become 0).
  void FillCells(int x0, int x1, int z0, int z1);
  // Edge shapes of the class-7 blend cells of that block (slightly widened).
  void ClassifyEdges(int x0, int x1, int z0, int z1);

  // Local row i (zc originZ + i), local column j (column originX + j).
  VertexGridCell& CellAt(int i, int j) {
    return cells[((i + offsetZ) % windowHeight) * windowWidth + (j + offsetX) % windowWidth];
  }
  const VertexGridCell& CellAt(int i, int j) const {
    return cells[((i + offsetZ) % windowHeight) * windowWidth + (j + offsetX) % windowWidth];
  }
  // The cell of grid point (column, zc), or null outside the window.
  const VertexGridCell* CellAtGrid(int column, int zc) const {
    const int j = column - originX, i = zc - originZ;
    if (i < 0 || j < 0 || i >= windowHeight || j >= windowWidth) return nullptr;
    return &CellAt(i, j);
  }

  int32_t offsetX = 0, offsetZ = 0;
  int32_t windowWidth, windowHeight;
  int32_t originX, originZ;
  std::unique_ptr<VertexGridCell[]> cells;

 private:
  // Grid words of local row i, columns x0 - 1 .. x1, for the texture fields.
  void LoadGridRow(uint32_t* dst, int i, int x0, int x1) const;
  // Texture words of local row i, columns x0 - 1 .. x1 (all inside the window).
  void LoadTextureRow(uint32_t* dst, int i, int x0, int x1) const;

  // Three work rows of w + 2 words each; filling and classifying share them.
  std::unique_ptr<uint32_t[]> workRows_;
};
