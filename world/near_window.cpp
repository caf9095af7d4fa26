// The near window: a ring of terrain vertices around the camera, scrolled by
// whole columns and rows so that a frame touches only what came into view.
// Heights come from the height grid (mirrored beyond its edges), colours from
// the tactical map's picture (repeated beyond its edges). Each vertex written
// also gets its shade, the ground units' going: the level of the ground there.
#include <cmath>
#include <cstdlib>

#include "frame/settings_store.h"
#include "platform/gfx/surface.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/fold_index.h"
#include "world/scene_world.h"

namespace {

constexpr uint32_t kFilledGroundTexture = 0x10000;
constexpr uint8_t kLevelShade = 255;
// Columns and rows this far from the origin are far outside any terrain;
// keeping cell numbers inside it keeps every sum below in range.
constexpr float kCellLimit = 1.0e9f;

// The map picture, locked for reading while vertices are written.
class PictureReader {
 public:
  PictureReader() {
    plat::Surface* s = gTacticalMap ? gTacticalMap->pictureSurface.get() : nullptr;
    if (!s || s->Format().rgbBitCount != 16 || s->Width() == 0 || s->Height() == 0) return;
    plat::LockedRect r;
    if (plat::Failed(s->Lock(nullptr, &r)) || !r.bits) return;
    surface_ = s;
    bits_ = r.bits;
    pitch_ = r.pitch;
    width_ = s->Width();
    height_ = s->Height();
    const plat::PixelFormat f = s->Format();
    sixBitGreen_ = (f.rMask | f.gMask | f.bMask) == 0xFFFF;
    const uint32_t reduction = gSettings ? static_cast<uint32_t>(gSettings->alphaReduction) : 0u;
    alpha_ = ((255u - reduction) & 0xFF) << 24;
  }
  ~PictureReader() {
    if (surface_) surface_->Unlock();
  }
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  bool Readable() const { return surface_ != nullptr; }

  // The vertex colour of grid point (column, row); the picture repeats.
  uint32_t ColourAt(int column, int row) const {
    int64_t x = column % static_cast<int64_t>(width_), y = row % static_cast<int64_t>(height_);
    if (x < 0) x += width_;
    if (y < 0) y += height_;
    const uint8_t* p = bits_ + y * pitch_ + 2 * x;
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    uint32_t r, g, b;
    if (sixBitGreen_) {
      // Lifted into the upper half of each range: the picture is never darker
      // than the terrain's own shading can carry.
      r = 8 * (((v >> 11) + 31) / 2);
      g = 4 * ((((v >> 5) & 63) + 63) / 2);
      b = 8 * (((v & 31) + 31) / 2);
    } else {
      r = ((v >> 10) & 31) << 3;
      g = ((v >> 5) & 31) << 3;
      b = (v & 31) << 3;
    }
    return alpha_ | r << 16 | g << 8 | b;
  }

 private:
  plat::Surface* surface_ = nullptr;
  const uint8_t* bits_ = nullptr;
  int64_t pitch_ = 0;
  uint32_t width_ = 0, height_ = 0;
  bool sixBitGreen_ = false;
  uint32_t alpha_ = 0;
};

// Writes window vertices of one origin and ring offset.
struct NearFill {
  NearVertex* vertices;
  uint8_t* shades;  // two bytes per vertex; null when there is no shade map
  int cols, rows;
  int scrollCol, scrollRow;
  int originCol, originRow;
  float cellSize;
  const uint32_t* grid;  // null when there is none to read
  size_t gridWords;
  int gridCols, cellRows;
  const PictureReader& picture;

  void Vertex(int i, int j) const {
    int a = scrollCol + i, b = scrollRow + j;
    if (a >= cols) a -= cols;
    if (b >= rows) b -= rows;
    NearVertex& v = vertices[static_cast<size_t>(a) + static_cast<size_t>(cols) * b];
    const int gc = originCol + i, gr = originRow + j;
    uint32_t word = 0;
    if (grid) {
      const size_t k = static_cast<size_t>(FoldIndex(gc, gridCols)) +
                       static_cast<size_t>(gridCols) * FoldIndex(gr, cellRows);
      if (k < gridWords) word = grid[k];
    }
    v.x = static_cast<float>(gc) * cellSize;
    v.y = static_cast<float>(word & kCellHeightMask) * gHeightScale;
    v.z = -static_cast<float>(gr) * cellSize;
    v.colour = picture.ColourAt(gc, gr);
    v.groundTexture = kFilledGroundTexture;
    if (shades) {
      const size_t p = 2 * (static_cast<size_t>(a) + static_cast<size_t>(cols) * b);
      shades[p] = shades[p + 1] = ShadeOf(gc, gr);
    }
  }
  float GridHeightAt(int gc, int gr) const {
    if (!grid) return 0.0f;
    const size_t k = static_cast<size_t>(FoldIndex(gc, gridCols)) +
                     static_cast<size_t>(gridCols) * FoldIndex(gr, cellRows);
    return k < gridWords ? static_cast<float>(grid[k] & kCellHeightMask) * gHeightScale : 0.0f;
  }
  // The upward part of the ground's normal at a grid point, 255 on level
  // ground: open lowland is driven at full pace, a slope slower (the unit's
  // step goes with the fourth power of the shade).
  uint8_t ShadeOf(int gc, int gr) const {
    if (!(cellSize > 0.0f)) return kLevelShade;
    const float gx = (GridHeightAt(gc + 1, gr) - GridHeightAt(gc - 1, gr)) / (2.0f * cellSize);
    const float gz = (GridHeightAt(gc, gr + 1) - GridHeightAt(gc, gr - 1)) / (2.0f * cellSize);
    const float up = 1.0f / std::sqrt(1.0f + gx * gx + gz * gz);
    return static_cast<uint8_t>(std::lround(255.0f * up));
  }
  void Columns(int first, int last) const {
    for (int j = 0; j < rows; ++j)
      for (int i = first; i <= last; ++i) Vertex(i, j);
  }
  void Rows(int first, int last) const {
    for (int j = first; j <= last; ++j)
      for (int i = 0; i < cols; ++i) Vertex(i, j);
  }
};

// The cell of a world coordinate: truncated, one less when negative.
int CellOf(float v, float cellSize) {
  float q = v / cellSize;
  if (!(q > -kCellLimit)) q = -kCellLimit;  // also catches NaN
  if (q > kCellLimit) q = kCellLimit;
  const int cell = static_cast<int>(q);
  return v < 0.0f ? cell - 1 : cell;
}

int WrapOnce(int v, int n) { return v < 0 ? v + n : v >= n ? v - n : v; }

// The camera's shade map, when it is there.
uint8_t* ShadeBytes() { return gCamera && gCamera->shadeMap ? gCamera->shadeMap.get() : nullptr; }

}  // namespace

int SceneWorld::RefillNearWindow(int originColumn, int originRow, int columns, int rows) {
  const int nc = nearCols, nr = nearRows;
  if (!nearVertices || nc <= 0 || nr <= 0 ||
      nearVertexCount_ < static_cast<size_t>(nc) * static_cast<size_t>(nr))
    return 0;
  const PictureReader picture;
  if (!picture.Readable()) return 0;
  const int limit = static_cast<int>(kCellLimit);
  originColumn = originColumn < -limit ? -limit : originColumn > limit ? limit : originColumn;
  originRow = originRow < -limit ? -limit : originRow > limit ? limit : originRow;
  nearScrollCol = nearScrollRow = 0;
  nearOriginCol = originColumn;
  nearOriginRow = originRow;
  const NearFill fill{nearVertices.get(), ShadeBytes(), nc, nr, 0, 0, originColumn, originRow, cellSize,
                      gHeightGrid, HeightWordCount(), GridColumns(), GridRows(), picture};
  const int lastCol = (columns < nc ? columns : nc) - 1;
  const int lastRow = (rows < nr ? rows : nr) - 1;
  if (lastCol >= 0 && lastRow >= 0) {
    for (int j = 0; j <= lastRow; ++j)
      for (int i = 0; i <= lastCol; ++i) fill.Vertex(i, j);
  }
  nearFilled_ = true;
  return 1;
}

void SceneWorld::UpdateNearWindow() {
  const int nc = nearCols, nr = nearRows;
  const float s = cellSize;
  if (!gCamera || !nearVertices || nc <= 0 || nr <= 0 || !(s > 0.0f) ||
      nearVertexCount_ < static_cast<size_t>(nc) * static_cast<size_t>(nr))
    return;
  const Vector3& p = gCamera->position;
  nearOriginX = p.x - static_cast<float>(nc / 2) * s;
  nearOriginZ = -static_cast<float>(nr / 2) * s - p.z;
  const int n = CellOf(nearOriginX, s), d = CellOf(nearOriginZ, s);

  // A move this long (or a window never filled) is a jump: refill it all.
  // Rows move by at most the smaller side, so a scroll never wraps twice.
  const int64_t dx = static_cast<int64_t>(nearOriginCol) - n;
  const int64_t dz = static_cast<int64_t>(nearOriginRow) - d;
  const int64_t jump = (nc < nr ? nc : nr) - 5;
  const bool ringOk = nearScrollCol >= 0 && nearScrollCol < nc && nearScrollRow >= 0 &&
                      nearScrollRow < nr;
  if (!nearFilled_ || !ringOk || std::llabs(dx) >= nc - 5 || std::llabs(dz) >= jump) {
    RefillNearWindow(n, d, nc, nr);
    return;
  }
  if (dx == 0 && dz == 0) return;

  const PictureReader picture;
  if (!picture.Readable()) return;  // the window waits for the picture
  NearFill fill{nearVertices.get(), ShadeBytes(), nc, nr, nearScrollCol, nearScrollRow, nearOriginCol,
                nearOriginRow, s, gHeightGrid, HeightWordCount(), GridColumns(), GridRows(),
                picture};
  if (dx != 0) {
    const int delta = static_cast<int>(dx);
    nearScrollCol = WrapOnce(nearScrollCol - delta, nc);
    nearOriginCol = n;
    fill.scrollCol = nearScrollCol;
    fill.originCol = n;
    if (delta > 0)
      fill.Columns(0, delta - 1);
    else
      fill.Columns(nc + delta, nc - 1);
  }
  if (dz != 0) {
    const int delta = static_cast<int>(dz);
    nearScrollRow = WrapOnce(nearScrollRow - delta, nr);
    nearOriginRow = d;
    fill.scrollRow = nearScrollRow;
    fill.originRow = d;
    if (delta > 0)
      fill.Rows(0, delta - 1);
    else
      fill.Rows(nr + delta, nr - 1);
  }
}
