// The terrain's tile caches: toroidal grids of height copies and lit
// textures that follow the camera, level by level.
#include "world/terrain_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/texture_registry.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "units/tactical_map.h"
#include "world/fold_index.h"
#include "world/scene_world.h"

// Keeps square windows of terrain tiles around the camera, one grid per level, with tiles twice as
// wide at each level up. A scroll shifts a grid's origin and storage offset and refreshes only the
// tiles that entered, while a long jump refreshes all of them. Height tiles are copied at once;
// lit tiles are queued after a scroll and built from the height grid and the tactical map picture
// under a shared budget. LitTileCache::SetSource supplies the light and spacing for those builds,
// so it belongs before the first Update.
LitCoverage gLitCoverage[kMaxLitLevels];
// Set to 1 by each LitTileCache::Update and shared by its levels, so one level with a queue spends
// it and later levels wait.
int32_t gLitBuildBudget = 0;

namespace {

constexpr int kSamples = kTileSamplesPerSide;
constexpr int kTexels = kLitTileTexels;
constexpr uint32_t kWaterBit = 0x2000000;
constexpr uint32_t kLitClass = 6;         // lit brighter and drawn in its own colour
constexpr uint16_t kWaterTexelBits = 0xF79E;

// What every lit tile is lit by (LitTileCache::SetSource).
float gLitSpacing = 0.0f;
// Borrowed, not copied: the light given to SetSource must outlive its use in Build.
const plat::D3DLIGHT2* gLitSun = nullptr;
int32_t gLitAmbientRed = 0, gLitAmbientGreen = 0, gLitAmbientBlue = 0;

// One normals scratch serves every lit tile; it lives while any tile does.
struct Normal {
  float x, y, z;
};
std::unique_ptr<Normal[]> gLitNormals;
int gLitTileCount = 0;

// -1 shifted left by bits, without shifting a negative value.
int32_t MaskAbove(int bits) { return static_cast<int32_t>(~0u << bits); }

// Window tile (row i, column j) in toroidal storage.
int StoredIndex(int i, int j, int n, int offsetX, int offsetZ) {
  return (j + offsetX) % n + n * ((i + offsetZ) % n);
}

// An offset moved by d tiles (|d| <= n), back into 0..n-1.
int32_t Wrap(int32_t offset, int32_t d, int32_t n) {
  // One correction is enough because callers rebuild instead of scrolling when |dx| + |dz| exceeds
  // n.
  offset += d;
  if (offset >= n) offset -= n;
  else if (offset < 0) offset += n;
  return offset;
}

// A one-tile move is ignored while the centre stays near the tile edge it
// just crossed, so a camera hovering at a boundary does not scroll back and
// forth every frame.
int32_t DampMove(int32_t d, bool nearEdge) { return nearEdge && d >= -1 && d <= 1 ? 0 : d; }

// The window columns (or rows) a move of d tiles uncovers: [first, last).
void NewSpan(int32_t d, int32_t n, int32_t* first, int32_t* last) {
  // With n = 5, d = 2 uncovers columns 3 and 4, and d = -2 uncovers columns 0 and 1.
  if (d > 0) *first = n - d, *last = n;
  else *first = 0, *last = -d;
}

// Visits (window row, window column) of the tiles a scroll uncovered: the
// new columns over every row, then the new rows over every column (tiles in
// both are visited twice).
template <typename Visit>
void ForEachEnteringTile(int32_t dx, int32_t dz, int32_t n, Visit visit) {
  int32_t first, last;
  if (dx != 0) {
    NewSpan(dx, n, &first, &last);
    for (int i = 0; i < n; ++i)
      for (int j = first; j < last; ++j) visit(i, j);
  }
  if (dz != 0) {
    NewSpan(dz, n, &first, &last);
    for (int i = first; i < last; ++i)
      for (int j = 0; j < n; ++j) visit(i, j);
  }
}

// A lit channel: trunc(i x colour) + ambient, at most 255 (a negative sum
// also gives 255). The product is bounded first so no conversion overflows.
int32_t LitChannel(float i, float colour, int32_t ambient) {
  float p = i * colour;
  if (!(p >= -1.0e6f)) p = -1.0e6f;  // NaN too
  if (p > 1.0e6f) p = 1.0e6f;
  const int32_t v = static_cast<int32_t>(p) + ambient;
  return v < 0 || v > 255 ? 255 : v;
}

}  // namespace

// ---- height tiles ------------------------------------------------------

HeightTile::HeightTile(int level)
    : step(1 << level), samples(new uint32_t[kSamples * kSamples]()) {}

HeightTile::~HeightTile() = default;

void HeightTile::Fill(const uint32_t* heightGrid, int gridWidth, int gridHeight, int x0, int z0) {
  if (!heightGrid || gridWidth <= 0 || gridHeight <= 0) {
    std::fill_n(samples.get(), kSamples * kSamples, 0u);
    return;
  }
  int columns[kSamples];
  for (int kx = 0; kx < kSamples; ++kx) columns[kx] = FoldIndex(x0 + step * kx, gridWidth);
  for (int kz = 0; kz < kSamples; ++kz) {
    // Grid rows run against zc, hence the minus sign; folding has to bring positions beyond the
    // edge back into the grid, since the reads below are unchecked.
    const uint32_t* row =
        heightGrid + static_cast<size_t>(FoldIndex(-(z0 + step * kz), gridHeight)) * gridWidth;
    uint32_t* out = samples.get() + kz * kSamples;
    for (int kx = 0; kx < kSamples; ++kx) out[kx] = row[columns[kx]];
  }
}

HeightTileGrid::HeightTileGrid(int level, int tilesPerSide, int x, int z)
    : level(level),
      tilesPerSide(std::max(tilesPerSide, 1)),
      alignMask(MaskAbove(level + 6)),
      tileSize(64 << level) {
  halfSpan = tileSize * this->tilesPerSide / 2;
  // The mask rounds down, for negative values too: with 64-cell tiles, 100 gives 64 and -1 gives
  // -64. The tiles stay zeroed until Update sees the window move.
  originX = x & alignMask;
  originZ = z & alignMask;
  const int n = this->tilesPerSide;
  tiles.reset(new std::unique_ptr<HeightTile>[n * n]);
  for (int i = 0; i < n * n; ++i) tiles[i] = std::make_unique<HeightTile>(level);
}

HeightTileGrid::~HeightTileGrid() = default;

void HeightTileGrid::Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column,
                            int zc) {
  const int n = tilesPerSide;
  const int shift = level + 6;
  // The origin that would centre the window: column 1000 with 4 tiles of 64 gives 1000 - 128 =
  // 872, rounded down to 832.
  const int32_t ox = (column - halfSpan) & alignMask;
  const int32_t oz = (zc - halfSpan) & alignMask;
  int32_t dx = (ox - originX) >> shift;
  int32_t dz = (oz - originZ) >> shift;
  if (dx == 0 && dz == 0) return;
  // Only exactly on a tile boundary is a one-tile move held back.
  dx = DampMove(dx, (column & ~alignMask) == 0);
  dz = DampMove(dz, (zc & ~alignMask) == 0);
  if (dx == 0 && dz == 0) return;

  auto fill = [&](int i, int j) {
    tiles[StoredIndex(i, j, n, offsetX, offsetZ)]->Fill(heightGrid, gridWidth, gridHeight,
                                                         originX + j * tileSize,
                                                         originZ + i * tileSize);
  };
  // For a move this long, scrolling could fill more tiles than there are: n = 4, dx = 3, dz = 2
  // means 12 + 8 = 20 visits for 16 tiles. The limit also keeps each move within the range Wrap
  // can handle.
  if (std::abs(dx) + std::abs(dz) > n) {
    originX = ox, originZ = oz;
    offsetX = offsetZ = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) fill(i, j);
    return;
  }
  // Origin and offset change together and before any fill, which reads both. An axis whose move
  // was held back keeps its old origin, or stored tiles would be taken for their neighbours.
  if (dx != 0) originX = ox, offsetX = Wrap(offsetX, dx, n);
  if (dz != 0) originZ = oz, offsetZ = Wrap(offsetZ, dz, n);
  ForEachEnteringTile(dx, dz, n, fill);
}

// Null outside the window. The pointer is the tile's own buffer, so a later Update may refill it
// with another area's heights.
const uint32_t* HeightTileGrid::SamplesAt(int column, int zc) const {
  const int shift = level + 6;
  const int32_t tx = ((column & alignMask) - originX) >> shift;
  const int32_t tz = ((zc & alignMask) - originZ) >> shift;
  if (tx < 0 || tx >= tilesPerSide || tz < 0 || tz >= tilesPerSide) return nullptr;
  return tiles[StoredIndex(tz, tx, tilesPerSide, offsetX, offsetZ)]->samples.get();
}

HeightTileCache::HeightTileCache(int levelCount, int tilesPerSide, int x, int z)
    : levelCount(std::max(levelCount, 0)) {
  grids.reset(new std::unique_ptr<HeightTileGrid>[this->levelCount]);
  for (int l = 0; l < this->levelCount; ++l)
    grids[l] = std::make_unique<HeightTileGrid>(l, tilesPerSide, x, z);
}

HeightTileCache::~HeightTileCache() = default;

void HeightTileCache::Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column,
                             int zc) {
  for (int l = 0; l < levelCount; ++l) grids[l]->Update(heightGrid, gridWidth, gridHeight, column, zc);
}

const uint32_t* HeightTileCache::TileSamples(int level, int column, int zc) const {
  if (level < 0 || level >= levelCount) return nullptr;
  return grids[level]->SamplesAt(column, zc);
}

// ---- lit tiles ---------------------------------------------------------

LitTile::LitTile(int level) : step(1 << level) {
  if (gLitTileCount++ == 0) gLitNormals.reset(new Normal[kTexels * kTexels]);
  // On failure the tile lives on without a surface; Build then returns 1 and Texture stays null.
  if (plat::Failed(CreateBlankTexture(&surface, kTexels, 0, 0))) surface.reset();
  texture = surface.get();
}

LitTile::~LitTile() {
  if (--gLitTileCount == 0) gLitNormals.reset();
}

// Bit 0 of flags means the texels were built for the tile's present place, so a moved tile hands
// out nothing until it is rebuilt.
plat::Surface* LitTile::Texture() const { return (flags & 1) ? texture : nullptr; }

void LitTile::MoveTo(int x0, int z0) {
  originX = x0;
  originZ = z0;
  flags &= ~1u;
}

// Returns 0 only after writing the texels; 1 means there was nothing to do or the build could not
// run. Without force the recorded origin is used and a built tile is skipped, which makes
// duplicate queue entries harmless. With force the given corner is used but not recorded, so
// MoveTo must come first.
int LitTile::Build(const uint32_t* heightGrid, int gridWidth, int gridHeight, int force, int x0,
                   int z0) {
  if (!force) {
    if (flags & 1) return 1;
    x0 = originX;
    z0 = originZ;
  }
  plat::Surface* picture = gTacticalMap ? gTacticalMap->pictureSurface.get() : nullptr;
  if (!surface || !picture || !gLitNormals) return 1;
  if (!heightGrid || gridWidth <= 0 || gridHeight <= 0) return 1;
  // Texels are 16-bit words in both surfaces; anything else is not ours to read or write.
  if (plat::BytesPerPixel(surface->Layout()) != 2 || plat::BytesPerPixel(picture->Layout()) != 2)
    return 1;
  const int pictureWidth = static_cast<int>(picture->Width());
  const int pictureHeight = static_cast<int>(picture->Height());
  if (pictureWidth <= 0 || pictureHeight <= 0) return 1;

  // Grid words and heights, texel row 0 at the far (largest zc) edge.
  uint32_t words[kSamples][kSamples];
  float heights[kSamples][kSamples];
  int columns[kSamples];
  for (int k = 0; k < kSamples; ++k) columns[k] = FoldIndex(x0 + k * step, gridWidth);
  for (int a = 0; a < kSamples; ++a) {
    const uint32_t* row =
        heightGrid +
        static_cast<size_t>(FoldIndex(-(z0 + (kSamples - 1 - a) * step), gridHeight)) * gridWidth;
    for (int k = 0; k < kSamples; ++k) {
      words[a][k] = row[columns[k]];
      heights[a][k] = static_cast<float>(words[a][k] & 0xFFFF) * gHeightScale;
    }
  }

  const float s = gLitSpacing;
  Normal* normals = gLitNormals.get();
  for (int a = 0; a < kTexels; ++a)
    for (int k = 0; k < kTexels; ++k) {
      // The normal before scaling to unit length, from the height differences to the next column
      // and to the next row at larger zc. With s = 400 and ground rising 400 to the next column,
      // nx = -160000, ny = 160000 and nz = 0, which becomes (-0.71, 0.71, 0).
      const float nx = s * (heights[a + 1][k] - heights[a + 1][k + 1]);
      const float ny = s * s;
      const float nz = s * (heights[a + 1][k] - heights[a][k]);
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      // Without a spacing every component is zero: such ground faces up.
      normals[a * kTexels + k] = length > 0.0f && std::isfinite(length)
                                     ? Normal{nx / length, ny / length, nz / length}
                                     : Normal{0.0f, 1.0f, 0.0f};
    }

  uint16_t mapTexels[kTexels][kTexels];
  plat::LockedRect locked;
  if (plat::Failed(picture->Lock(nullptr, &locked))) return 1;
  for (int k = 0; k < kTexels; ++k) columns[k] = FoldIndex(x0 + k * step, pictureWidth);
  for (int a = 0; a < kTexels; ++a) {
    const uint8_t* row =
        locked.bits +
        static_cast<ptrdiff_t>(FoldIndex(-(z0 + kTexels * step) + a * step, pictureHeight)) *
            locked.pitch;
    for (int k = 0; k < kTexels; ++k) std::memcpy(&mapTexels[a][k], row + columns[k] * 2, 2);
  }
  // The map texels were copied out so that this lock ends before the tile's own surface is locked.
  picture->Unlock();

  if (plat::Failed(surface->Lock(nullptr, &locked))) return 1;
  const plat::PixelFormat format = surface->Format();
  const uint32_t redMask = format.rMask, greenMask = format.gMask, blueMask = format.bMask;

  float lx, ly, lz, red, green, blue;
  if (gLitSun) {
    // The light's direction is the way it shines; negated it points at the light, as the dot
    // product with the normal needs.
    lx = -gLitSun->direction.x, ly = -gLitSun->direction.y, lz = -gLitSun->direction.z;
    red = gLitSun->color.r, green = gLitSun->color.g, blue = gLitSun->color.b;
  } else {
    lx = static_cast<float>(std::cos(1.0466667) * std::cos(0.5233334));
    ly = static_cast<float>(std::sin(1.0466667));
    lz = static_cast<float>(-(std::cos(1.0466667) * std::sin(0.5233334)));
    red = 1.0f, green = 0.5f, blue = 1.0f;
  }

  for (int a = 0; a < kTexels; ++a) {
    uint8_t* row = locked.bits + static_cast<ptrdiff_t>(a) * locked.pitch;
    for (int k = 0; k < kTexels; ++k) {
      const uint32_t word = words[a][k];
      const uint32_t texClass = (word >> 20) & 0xF;
      const Normal& n = normals[a * kTexels + k];
      float d = lx * n.x + ly * n.y + lz * n.z;
      // The boost precedes the clamp: 0.6 becomes 0.9, while 0.8 would be 1.2 and is cut to 1.
      if (texClass == kLitClass) d *= 1.5f;
      if (d > 1.0f) d = 1.0f;
      if (!(d >= 0.0f)) d = 0.0f;
      const float intensity = d * 255.0f;
      const uint32_t r = static_cast<uint32_t>(LitChannel(intensity, red, gLitAmbientRed));
      const uint32_t g = static_cast<uint32_t>(LitChannel(intensity, green, gLitAmbientGreen));
      uint32_t b = static_cast<uint32_t>(LitChannel(intensity, blue, gLitAmbientBlue));
      const uint32_t m = mapTexels[a][k];
      uint32_t texel;
      // Water is tested first and takes precedence over the class. It ignores the light: the
      // constant's bits are forced on and the map supplies only the others.
      if (word & kWaterBit) {
        texel = (m & (redMask | greenMask | blueMask)) | kWaterTexelBits;
      } else if (texClass == kLitClass) {
        texel = ((r << 8) & redMask) | ((g << 3) & greenMask) | ((b >> 3) & blueMask);
      } else {
        // Ground falling toward larger zc keeps only the top two bits of blue light: 200 becomes
        // 192, 100 becomes 64.
        if (n.z > 0.0f) b &= 0xC0;
        // Each channel is scaled in place without unpacking, and the mask drops the bits that fall
        // below it. With a red mask of 0xF800, full red times r = 255 gives 0xF708, masked to
        // 0xF000, so even full light darkens slightly.
        texel = ((((m & redMask) * r) >> 8) & redMask) | ((((m & greenMask) * g) >> 8) & greenMask) |
                ((((m & blueMask) * b) >> 8) & blueMask);
      }
      const uint16_t out = static_cast<uint16_t>(texel);
      std::memcpy(row + k * 2, &out, 2);
    }
  }
  surface->Unlock();
  // Set last, so a failed lock above leaves a moved tile unbuilt.
  flags |= 1;
  return 0;
}

LitTileGrid::LitTileGrid(int level, int tilesPerSide, int x, int z)
    : level(level),
      tilesPerSide(std::max(tilesPerSide, 1)),
      alignMask(MaskAbove(level + 6)),
      tileSize(64 << level) {
  const int n = this->tilesPerSide;
  // The tile count is halved before multiplying, so the half span is whole tiles: 5 tiles of 64
  // give 128, not 160.
  halfSpan = tileSize * (n / 2);
  originX = x & alignMask;
  originZ = z & alignMask;
  tiles.reset(new std::unique_ptr<LitTile>[n * n]);
  for (int i = 0; i < n * n; ++i) tiles[i] = std::make_unique<LitTile>(level);
  queueCapacity = 2 * n * n;
  // The queue holds borrowed pointers; the tiles array owns the tiles.
  buildQueue.reset(new LitTile*[queueCapacity]());
}

LitTileGrid::~LitTileGrid() = default;

void LitTileGrid::Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column,
                         int zc) {
  const int n = tilesPerSide;
  if (gLitBuildBudget > 0 && queueCount > 0) {
    int taken = 0;
    while (taken < queueCount) {
      // Entries that return 1 are dropped and the loop goes on, so it ends after one real build or
      // with an empty queue.
      if (buildQueue[taken++]->Build(heightGrid, gridWidth, gridHeight, 0, 0, 0) == 0) break;
    }
    std::copy(buildQueue.get() + taken, buildQueue.get() + queueCount, buildQueue.get());
    queueCount -= taken;
    --gLitBuildBudget;
  }

  const int shift = level + 6;
  const int32_t ox = (column - halfSpan) & alignMask;
  const int32_t oz = (zc - halfSpan) & alignMask;
  int32_t dx = (ox - originX) >> shift;
  int32_t dz = (oz - originZ) >> shift;
  if (dx == 0 && dz == 0) return;
  // A one-tile move waits while the centre is within 5 cells of a tile edge.
  const int32_t px = column & ~alignMask, pz = zc & ~alignMask;
  dx = DampMove(dx, px < 5 || px > tileSize - 5);
  dz = DampMove(dz, pz < 5 || pz > tileSize - 5);
  if (dx == 0 && dz == 0) return;

  if (std::abs(dx) + std::abs(dz) > n) {
    originX = ox, originZ = oz;
    offsetX = offsetZ = 0;
    // A jump builds the whole window in this call, outside the budget. Older queue entries stay,
    // and once their tiles are built they are dropped on their turn.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        LitTile& tile = *tiles[j + n * i];
        const int x0 = originX + j * tileSize, z0 = originZ + i * tileSize;
        // Recorded first, so a build that fails leaves the tile unbuilt at
        // its new place (not showing the old texels) and a queued entry of
        // it later builds the right area.
        tile.MoveTo(x0, z0);
        tile.Build(heightGrid, gridWidth, gridHeight, 1, x0, z0);
      }
    return;
  }

  // The queue is emptied regardless of the budget before the new scroll. It then receives at most
  // n * (|dx| + |dz|) entries, no more than n * n, which is within its capacity.
  for (int q = 0; q < queueCount; ++q) buildQueue[q]->Build(heightGrid, gridWidth, gridHeight, 0, 0, 0);
  queueCount = 0;
  if (dx != 0) originX = ox, offsetX = Wrap(offsetX, dx, n);
  if (dz != 0) originZ = oz, offsetZ = Wrap(offsetZ, dz, n);
  auto enqueue = [&](int i, int j) {
    LitTile* tile = tiles[StoredIndex(i, j, n, offsetX, offsetZ)].get();
    // MoveTo marks the tile unbuilt, so FindTexture passes over it to a coarser level until its
    // turn comes.
    tile->MoveTo(originX + j * tileSize, originZ + i * tileSize);
    if (queueCount < queueCapacity) buildQueue[queueCount++] = tile;
  };
  ForEachEnteringTile(dx, dz, n, enqueue);
}

plat::Surface* LitTileGrid::TextureAt(int column, int zc) const {
  const int shift = level + 6;
  const int32_t tx = ((column & alignMask) - originX) >> shift;
  const int32_t tz = ((zc & alignMask) - originZ) >> shift;
  if (tx < 0 || tx >= tilesPerSide || tz < 0 || tz >= tilesPerSide) return nullptr;
  return tiles[StoredIndex(tz, tx, tilesPerSide, offsetX, offsetZ)]->Texture();
}

// A position outside the window takes the nearest edge tile. The result can still be null when
// that tile is not built.
plat::Surface* LitTileGrid::TextureNearest(int column, int zc) const {
  const int shift = level + 6;
  const int32_t tx = std::clamp(((column & alignMask) - originX) >> shift, 0, tilesPerSide - 1);
  const int32_t tz = std::clamp(((zc & alignMask) - originZ) >> shift, 0, tilesPerSide - 1);
  return tiles[StoredIndex(tz, tx, tilesPerSide, offsetX, offsetZ)]->Texture();
}

int LitTileGrid::GetCoverage(LitCoverage& out) const {
  const int32_t span = tileSize * tilesPerSide;
  out = LitCoverage{originX, originZ, originX + span, originZ + span};
  return span;
}

LitTileCache::LitTileCache(int levelCount, int tilesPerSide, int x, int z)
    : levelCount(std::clamp(levelCount, 0, kMaxLitLevels)) {
  grids.reset(new std::unique_ptr<LitTileGrid>[this->levelCount]);
  for (int l = 0; l < this->levelCount; ++l)
    grids[l] = std::make_unique<LitTileGrid>(l, tilesPerSide, x, z);
}

LitTileCache::~LitTileCache() = default;

void LitTileCache::SetSource(int kind, const void* a, const void* b) {
  if (kind == 1) {
    if (a) gLitSpacing = *static_cast<const float*>(a);
  } else if (kind == 2) {
    // A null light selects the default one in Build. The ambient colour splits into red, green and
    // blue: 0x402010 gives 64, 32 and 16. Tiles already built keep their old light until they are
    // rebuilt.
    gLitSun = static_cast<const plat::D3DLIGHT2*>(a);
    const uint32_t colour = b ? *static_cast<const uint32_t*>(b) : 0;
    gLitAmbientRed = static_cast<int32_t>((colour >> 16) & 0xFF);
    gLitAmbientGreen = static_cast<int32_t>((colour >> 8) & 0xFF);
    gLitAmbientBlue = static_cast<int32_t>(colour & 0xFF);
  }
}

void LitTileCache::Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column,
                          int zc, LitCoverage out[kMaxLitLevels]) {
  gLitBuildBudget = 1;
  for (int l = 0; l < levelCount; ++l) {
    grids[l]->Update(heightGrid, gridWidth, gridHeight, column, zc);
    if (out) grids[l]->GetCoverage(out[l]);
  }
}

// The search starts at the wanted level and moves to coarser ones until a built tile covers the
// point, and level comes back as the level used. If none does, the last level's nearest tile is
// taken, which may also be null.
plat::Surface* LitTileCache::FindTexture(int* level, int column, int zc) const {
  if (!level || levelCount <= 0) return nullptr;
  const int last = levelCount - 1;
  const int first = std::clamp(*level, 0, last);
  for (int i = first; i <= last; ++i)
    if (plat::Surface* t = grids[i]->TextureAt(column, zc)) {
      *level = i;
      return t;
    }
  *level = last;
  return grids[last]->TextureNearest(column, zc);
}
