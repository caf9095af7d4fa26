#include "world/vertex_grid_cache.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "world/fold_index.h"
#include "world/scene_world.h"

namespace {

constexpr uint32_t kWater = 7;  // water and flat shore

uint32_t GridClass(uint32_t gridWord) { return (gridWord & kCellClassMask) >> kCellClassShift; }
uint32_t TextureClass(uint32_t textureWord) { return (textureWord >> 4) & 0xF; }

// Water that blends into a lower class: its flag spreads and it gets a shape.
bool IsBlendWater(uint32_t textureWord) {
  return TextureClass(textureWord) == kWater &&
         ((textureWord & kVertexModeMask) >> kVertexModeShift) == kVertexModeBlend;
}

// The height grid as the cache may read it; a missing grid reads as zeros.
bool GridReady() { return gHeightGrid && gGridColumns > 0 && gGridRows > 0; }

uint32_t GridWord(int column, int row) {
  return gHeightGrid[static_cast<size_t>(row) * static_cast<size_t>(gGridColumns) +
                     static_cast<size_t>(column)];
}

// Texture word of a cell of class c from the grid words of its 3 x 3
// neighbourhood (columns k - 1 .. k + 1 of three work rows).
uint32_t ClassifyWord(const uint32_t* above, const uint32_t* row, const uint32_t* below, int k) {
  const uint32_t own = row[k];
  const uint32_t c = GridClass(own);
  uint32_t word;
  if (c == 0) {
    word = kVertexModeSingle << kVertexModeShift;
  } else {
    int counts[16] = {};
    for (const uint32_t* r : {above, row, below})
      for (int d = -1; d <= 1; ++d) ++counts[GridClass(r[k + d])];
    int blend = -1;
    for (uint32_t b = 0; b < c; ++b)
      if (counts[b] > (blend < 0 ? 0 : counts[blend])) blend = static_cast<int>(b);
    word = c << 4;
    if (blend >= 0)
      word |= (static_cast<uint32_t>(blend) << 8) | (kVertexModeBlend << kVertexModeShift);
    else
      word |= kVertexModeSingle << kVertexModeShift;
  }
  if (!(own & (kCellLand | kCellFlat))) word &= ~kVertexModeMask;
  return word;
}

// Edge shape from the 8-neighbour code of a water blend cell.
uint32_t ShapeOf(uint32_t code) {
  static constexpr uint8_t kShapes[15] = {0, 1, 6, 2, 11, 4, 7, 5, 13, 15, 12, 3, 10, 14, 9};
  const uint32_t low = code & 0xF;
  if (low == 0xF) return code == 0x5F ? 8 : 0;  // water only to the left and right
  return kShapes[low];
}

}  // namespace

VertexGridCache::VertexGridCache(int w, int h, int column, int zc) : windowWidth(w), windowHeight(h) {
  if (w < 1 || h < 1) throw std::invalid_argument("vertex grid window needs at least one cell a side");
  originX = column - w / 2;
  originZ = zc - h / 2;
  cells = std::make_unique<VertexGridCell[]>(static_cast<size_t>(w) * static_cast<size_t>(h));
  workRows_ = std::make_unique<uint32_t[]>(3 * (static_cast<size_t>(w) + 2));
  FillCells(0, w, 0, h);
  ClassifyEdges(0, w, 0, h);
}

VertexGridCache::~VertexGridCache() = default;

void VertexGridCache::LoadGridRow(uint32_t* dst, int i, int x0, int x1) const {
  const int n = x1 - x0 + 2;
  if (!GridReady()) {
    std::fill(dst, dst + n, 0u);
    return;
  }
  // Beyond the grid's edges the texture fields come from one cell further in.
  const int row = FoldIndexInset(-(originZ + i), gGridRows);
  for (int k = 0; k < n; ++k) dst[k] = GridWord(FoldIndexInset(originX + x0 - 1 + k, gGridColumns), row);
}

void VertexGridCache::LoadTextureRow(uint32_t* dst, int i, int x0, int x1) const {
  const VertexGridCell* base = &cells[static_cast<size_t>((i + offsetZ) % windowHeight) * windowWidth];
  int s = (x0 - 1 + offsetX) % windowWidth;
  for (int k = 0, n = x1 - x0 + 2; k < n; ++k) {
    dst[k] = base[s].textureWord;
    if (++s == windowWidth) s = 0;
  }
}

void VertexGridCache::FillCells(int x0, int x1, int z0, int z1) {
  const int w = windowWidth, h = windowHeight;
  x0 = std::clamp(x0, 0, w);
  x1 = std::clamp(x1, x0, w);
  z0 = std::clamp(z0, 0, h);
  z1 = std::clamp(z1, z0, h);
  if (x0 == x1 || z0 == z1) return;

  const size_t stride = static_cast<size_t>(w) + 2;
  uint32_t* above = workRows_.get();
  uint32_t* row = above + stride;
  uint32_t* below = row + stride;
  LoadGridRow(above, z0 - 1, x0, x1);
  LoadGridRow(row, z0, x0, x1);
  const bool ready = GridReady();

  auto markClassChange = [&](int i, int j) {
    if (i < 0 || j < 0 || i >= h || j >= w) return;
    uint32_t& word = CellAt(i, j).heightWord;
    word = (word & ~kVertexFlagMask) | kVertexFlagClassChange;
  };
  // A cell of the next row, consulted only when its words are current: those
  // of this block are not yet computed and set the flag from their own side.
  auto nextRowBlendWater = [&](int i, int j) {
    if (i >= h || j < 0) return false;
    if (i < z1 && j >= x0 && j < x1) return false;
    return IsBlendWater(CellAt(i, j).textureWord);
  };

  for (int i = z0; i < z1; ++i) {
    LoadGridRow(below, i + 1, x0, x1);
    const int heightRow = ready ? FoldIndex(-(originZ + i), gGridRows) : 0;
    for (int j = x0; j < x1; ++j) {
      const int k = j - x0 + 1;
      const uint32_t c = GridClass(row[k]);
      const uint32_t height =
          ready ? GridWord(FoldIndex(originX + j, gGridColumns), heightRow) & kCellHeightMask : 0;
      uint32_t heightWord = height | kVertexFlagNormal;
      if (GridClass(row[k - 1]) != c || GridClass(below[k]) != c || GridClass(below[k - 1]) != c)
        heightWord = height | kVertexFlagClassChange;
      const uint32_t textureWord = ClassifyWord(above, row, below, k);

      VertexGridCell& cell = CellAt(i, j);
      cell.heightWord = heightWord;
      cell.textureWord = textureWord;

      if (IsBlendWater(textureWord)) {
        markClassChange(i, j);
        markClassChange(i, j + 1);
        markClassChange(i - 1, j);
        markClassChange(i - 1, j + 1);
      } else {
        // The left neighbour is earlier in this row or outside the block.
        const bool left = j > 0 && IsBlendWater(CellAt(i, j - 1).textureWord);
        if (left || nextRowBlendWater(i + 1, j) || nextRowBlendWater(i + 1, j - 1))
          markClassChange(i, j);
      }
    }
    std::swap(above, row);
    std::swap(row, below);
  }
}

void VertexGridCache::ClassifyEdges(int x0, int x1, int z0, int z1) {
  const int w = windowWidth, h = windowHeight;
  // Edge strips widen by one cell towards the old content so that the cells
  // beside a new strip are reclassified; the outermost lines never are.
  auto adjust = [](int& a0, int& a1, int n) {
    a0 = std::clamp(a0, 0, n);
    a1 = std::clamp(a1, a0, n);
    if (a0 == 0) {
      a0 = 1;
      a1 = a1 == n ? n - 1 : a1 + 1;
    } else if (a1 == n) {
      --a0;
      --a1;
    }
    // A strip of n - 1 widened this way would reach line 0, whose neighbours
    // lie outside the window; line 0 is an outermost line and stays as it is.
    a0 = std::max(a0, 1);
    a1 = std::min(a1, n - 1);
  };
  adjust(x0, x1, w);
  adjust(z0, z1, h);
  if (x0 >= x1 || z0 >= z1) return;

  const size_t stride = static_cast<size_t>(w) + 2;
  uint32_t* above = workRows_.get();
  uint32_t* row = above + stride;
  uint32_t* below = row + stride;
  LoadTextureRow(above, z0 - 1, x0, x1);
  LoadTextureRow(row, z0, x0, x1);
  for (int i = z0; i < z1; ++i) {
    LoadTextureRow(below, i + 1, x0, x1);
    for (int j = x0; j < x1; ++j) {
      const int k = j - x0 + 1;
      if (!IsBlendWater(row[k])) continue;
      uint32_t code = 0;
      auto add = [&code](uint32_t word, uint32_t bits) {
        if (TextureClass(word) != kWater) code |= bits;
      };
      add(below[k - 1], 0x01);
      add(below[k + 1], 0x02);
      add(above[k - 1], 0x04);
      add(above[k + 1], 0x08);
      add(below[k], 0x13);
      add(row[k + 1], 0x2A);
      add(above[k], 0x4C);
      add(row[k - 1], 0x85);
      uint32_t& word = CellAt(i, j).textureWord;
      word = (word & ~kVertexShapeMask) | (ShapeOf(code) << kVertexShapeShift);
    }
    std::swap(above, row);
    std::swap(row, below);
  }
}

void VertexGridCache::Update(int column, int zc) {
  const int w = windowWidth, h = windowHeight;
  const int nx = column - w / 2, nz = zc - h / 2;
  const int dx = nx - originX, dz = nz - originZ;
  if (std::abs(dx) <= 1 && std::abs(dz) <= 1) return;  // one-cell moves keep the window

  if (std::abs(dx) + std::abs(dz) > w || std::abs(dz) > h) {
    originX = nx;
    originZ = nz;
    offsetX = offsetZ = 0;
    FillCells(0, w, 0, h);
    ClassifyEdges(0, w, 0, h);
    return;
  }

  if (dx != 0) {
    originX = nx;
    offsetX += dx;
    if (offsetX >= w) offsetX -= w;
    else if (offsetX < 0) offsetX += w;
  }
  if (dz != 0) {
    originZ = nz;
    offsetZ += dz;
    if (offsetZ >= h) offsetZ -= h;
    else if (offsetZ < 0) offsetZ += h;
  }
  const int rz0 = dz > 0 ? h - dz : 0, rz1 = dz > 0 ? h : -dz;
  if (dx != 0) {
    // The uncovered rows still hold other cells' words; the column fill must
    // not take their water blend for a neighbour's.
    for (int i = rz0; i < rz1; ++i)
      for (int j = 0; j < w; ++j) CellAt(i, j).textureWord = 0;
    const int cx0 = dx > 0 ? w - dx : 0, cx1 = dx > 0 ? w : -dx;
    FillCells(cx0, cx1, 0, h);
    ClassifyEdges(cx0, cx1, 0, h);
  }
  if (dz != 0) {
    FillCells(0, w, rz0, rz1);
    ClassifyEdges(0, w, rz0, rz1);
  }
  // The line that became the far edge was inside before: its flags may count
  // neighbours now outside the window and its shapes must go, as in a window
  // built here from scratch.
  if (dx > 0 && dx < w) FillCells(0, 1, 0, h);
  else if (dx < 0 && -dx < w) FillCells(w - 1, w, 0, h);
  if (dz > 0 && dz < h) FillCells(0, w, 0, 1);
  else if (dz < 0 && -dz < h) FillCells(0, w, h - 1, h);
}
