// The cloud field: filing, drifting and drawing the clouds.
#include "world/clouds.h"

#include <algorithm>
#include <cmath>

#include "frame/input_state.h"
#include "frame/matrix.h"
#include "frame/settings_store.h"
#include "frame/texture_registry.h"
#include "platform/sys/random.h"
#include "units/heading.h"
#include "world/frame_clock.h"

CloudField* gClouds = nullptr;

namespace {

constexpr float kQuadHalf = 5500.0f;
constexpr float kStandingHalfHeight = 2000.0f;
constexpr int32_t kCloudTextureFlags = kTextureEightFrames | kTextureAlpha | kTexturePrefer32;
// Used when no settings are loaded.
constexpr uint32_t kDefaultCloudColour = 0xFFFFF0F0;

// The field's side: positions are kept in [0, W) in x and (-W, 0] in z.
constexpr float kSide = kCloudCellsX * kCloudCellSize;

// Replaces the top byte only. The change stays in the cloud's own vertices until the next call.
void SetAlpha(CloudVertex* quad, uint32_t alpha) {
  for (int i = 0; i < 4; ++i) quad[i].colour = (quad[i].colour & 0x00FFFFFFu) | (alpha & 0xFF) << 24;
}

// Back into [0, W) however far the value went.
float WrapX(float v) {
  if (v >= 0.0f && v < kSide) return v;
  // fmod keeps the sign of its input, hence the shift for negative values.
  v = std::fmod(v, kSide);
  if (v < 0.0f) v += kSide;
  return v >= kSide ? 0.0f : v;  // fmod of a value just under a multiple can round up
}
float WrapZ(float v) {
  // Mirrors x: z = 100 becomes -(W - 100). Zero is returned separately to avoid a negative zero.
  const float w = WrapX(-v);
  return w == 0.0f ? 0.0f : -w;
}

// A random coordinate in [0, W) from a 0..32767 draw (32767 lands on W: wrapped).
float RandomSpan(int r) {
  const double v = static_cast<double>(r) * static_cast<double>(kSide) / 32767.0;
  return v >= kSide ? 0.0f : static_cast<float>(v);
}

}  // namespace

// The cast cuts toward zero, so both cell functions expect positions already wrapped into the
// field.
int32_t CloudCellX(float x) { return static_cast<int32_t>(x / kCloudCellSize); }
int32_t CloudCellZ(float z) { return static_cast<int32_t>(-z / kCloudCellSize); }

// Vertices 0-3 form the level quad and 4-7 the upright one, all around the origin, as Draw places
// them with the world matrix. The upright corners get their x and z in Draw.
Cloud::Cloud(int32_t cloudId, float px, float alt, float pz, int32_t cx, int32_t cz, uint32_t colour)
    : id(cloudId), cellX(cx), cellZ(cz), x(px), altitude(alt), z(pz) {
  const float flat[4][4] = {{-kQuadHalf, kQuadHalf, 0, 0},
                            {kQuadHalf, kQuadHalf, 1, 0},
                            {-kQuadHalf, -kQuadHalf, 0, 1},
                            {kQuadHalf, -kQuadHalf, 1, 1}};
  for (int i = 0; i < 4; ++i)
    vertices[i] = {flat[i][0], 0.0f, flat[i][1], colour, flat[i][2], flat[i][3]};
  const float standing[4][3] = {{kStandingHalfHeight, 0, 0},
                                {kStandingHalfHeight, 1, 0},
                                {-kStandingHalfHeight, 0, 1},
                                {-kStandingHalfHeight, 1, 1}};
  for (int i = 0; i < 4; ++i)
    vertices[4 + i] = {0.0f, standing[i][0], 0.0f, colour, standing[i][1], standing[i][2]};
}

// The same step is added to x and z, so clouds drift diagonally, and faster the higher they are:
// at altitude 5000 the step equals amount, at 9500 it is 1.9 times that.
void Cloud::Move(float amount, QuadTree& index) {
  const float d = amount * altitude * 0.0002f;
  const float nx = WrapX(x + d), nz = WrapZ(z + d);
  const int32_t newX = CloudCellX(nx), newZ = CloudCellZ(nz);
  if (newX != cellX || newZ != cellZ) {
    // Removal uses the filed cell, which can differ from the cell of the position after a failed
    // insert. It comes first, so any blocks it frees are available to the insert.
    index.Remove(cellX, cellZ, id);
    if (index.Insert(newX, newZ, id) == 0) {
      cellX = newX;
      cellZ = newZ;
    } else {
      index.Insert(cellX, cellZ, id);  // stays under its old cell; the next move tries again
    }
  }
  x = nx;
  z = nz;
}

void Cloud::Draw(plat::Device3D* device, float eyeX, float eyeZ, float offsetX, float offsetZ) {
  // Tells the round-robin pass in CloudField::Draw that this cloud has already drifted.
  drawnFlag = 1;
  const float wx = x + offsetX, wz = z + offsetZ;
  const float dx = wx - eyeX, dz = wz - eyeZ;
  // The added 0.1 keeps the distance above zero when the eye is level with the cloud's centre in x
  // and z.
  const float dist = std::sqrt(dx * dx + dz * dz) + 0.1f;

  // The standing quad turns across the line of sight.
  const float phi = HeadingOf(dx, dz, dist) - gHalfPi;
  const float p = kQuadHalf * std::cos(phi), q = kQuadHalf * std::sin(phi);
  CloudVertex* standing = standingQuad();
  for (int i = 0; i < 4; ++i) {
    standing[i].x = (i & 1) ? -p : p;
    standing[i].z = (i & 1) ? -q : q;
  }

  float ty = altitude;
  const CloudVertex* first = vertices.data();
  uint32_t vertexCount = 8, indexCount = 18;
  // Near clouds show the level quad alone. From 5000 to 10000 the upright one fades in, with alpha
  // about 127 at 7500.
  if (dist < 5000.0f) {
    vertexCount = 4;
    indexCount = 12;
  } else if (dist < 10000.0f) {
    SetAlpha(standing, static_cast<uint32_t>((dist - 5000.0f) * 0.0002f * 255.0f));
  } else {
    // Lowers distant clouds toward the horizon without a jump: the factor is 1 at 10000, about
    // 0.84 at 40000 and one half at 170000.
    ty = altitude * 160000.0f / (dist + 150000.0f);
    if (dist >= 40000.0f) {
      // The indices count from the first vertex passed, so starting at the upright quad lets the
      // same index table draw it alone.
      first = standing;
      vertexCount = 4;
      indexCount = 6;
    } else if (dist > 30000.0f) {
      // The level quad fades out from 30000, reaching zero at 40000, where it is dropped.
      SetAlpha(flatQuad(), static_cast<uint32_t>((40000.0f - dist) * 0.0001f * 255.0f));
    }
  }
  drawnVertexCount = vertexCount;
  drawnIndexCount = indexCount;
  drawnHeight = ty;
  // Without a device the drawn values above are still recorded.
  if (!device) return;
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(wx, ty, wz));
  device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kCloudVertexFormat, first, vertexCount,
                               kCloudIndices, indexCount);
}

CloudField::CloudField(int32_t cellsX, int32_t cellsZ, float cellSize, int32_t capacity)
    : cellsX_(cellsX), cellsZ_(cellsZ), cellSize_(cellSize), capacity_(std::max(capacity, 0)) {
  gEditOptionM1 = plat::Rand() & 7;
  // One extra entry because ids start at 1; 0 marks an empty slot in the tree.
  clouds.resize(static_cast<size_t>(capacity_) + 1);
  // The field passes itself as owner so that a split can ask GetItemCell where the id already in
  // the slot was filed.
  index = std::make_unique<QuadTree>(cellsX, cellsZ, 8, 1, gQuadNodeStore ? &gQuadNodeStore->pool : nullptr,
                                     this);
  // Rounded up so a partial last slice has its own timer, with at least one even for an empty
  // field.
  sliceSeconds.assign(static_cast<size_t>(std::max(1, (capacity_ + kCloudSliceSize - 1) / kCloudSliceSize)),
                      0.0f);
  // Large enough for every cloud, so a query cannot run out of room.
  found_.resize(static_cast<size_t>(std::max(capacity_, 1)));
  textureFrames = AcquireTexture("clouds.bmp", 0, kCloudTextureFlags);
}

CloudField::~CloudField() {
  clouds.clear();
  index.reset();  // hands its blocks back to the shared pool
}

int CloudField::GetItemCell(int* cellX, int* cellZ, int id) {
  if (id <= 0 || id >= static_cast<int>(clouds.size()) || !clouds[static_cast<size_t>(id)]) return 1;
  // Where the cloud is filed: after a failed re-filing that is not the cell
  // of its position, and a split must keep it where Remove will look.
  const Cloud& c = *clouds[static_cast<size_t>(id)];
  *cellX = c.cellX;
  *cellZ = c.cellZ;
  return 0;
}

int CloudField::AddCloud(float x, float y, float z) {
  // The count advances only after the insert succeeds, so a refused cloud leaves no gap and its id
  // goes to the next one.
  const int32_t id = cloudCount + 1;
  if (id > capacity_ || !index) return 1;
  const int32_t cx = CloudCellX(x), cz = CloudCellZ(z);
  // The cloud object does not exist yet, which is fine because the tree asks only about ids it
  // already holds.
  if (index->Insert(cx, cz, id) != 0) return 1;
  cloudCount = id;
  const uint32_t colour = gSettings ? gSettings->cloudColour : kDefaultCloudColour;
  clouds[static_cast<size_t>(id)] = std::make_unique<Cloud>(id, x, y, z, cx, cz, colour);
  return 0;
}

void CloudField::Populate() {
  for (int32_t i = 0; i < capacity_; ++i) {
    const int r1 = plat::Rand(), r2 = plat::Rand(), r3 = plat::Rand();
    const float x = RandomSpan(r1);
    // Altitudes run from 4000 to about 9500.
    const float y = 4000.0f + static_cast<float>(r2) * 0.1678518f;
    const float z = -RandomSpan(r3);
    // A refused cloud, for instance from a full bucket, is skipped, so the field may hold fewer
    // than its capacity.
    AddCloud(x, y, z);
  }
}

void CloudField::DrawRectangle(plat::Device3D* device, int32_t x0, int32_t z0, int32_t x1,
                               int32_t z1, float eyeX, float eyeZ, float offsetX, float offsetZ,
                               float amount) {
  // The ids are copied out first, so Move can refile clouds in the tree during the loop.
  const int n = index->Query(x0, z0, x1, z1, found_.data(), static_cast<int32_t>(found_.size()));
  for (int i = 0; i < n; ++i) {
    const int32_t id = found_[static_cast<size_t>(i)];
    if (id <= 0 || id >= static_cast<int32_t>(clouds.size())) continue;
    Cloud* c = clouds[static_cast<size_t>(id)].get();
    if (!c) continue;
    c->Move(amount, *index);
    c->Draw(device, eyeX, eyeZ, offsetX, offsetZ);
  }
}

void CloudField::Draw(plat::Device3D* device, float eyeX, float eyeZ, float seconds) {
  if (device) {
    const int v = std::clamp(gEditOptionM1, 0, 7);
    device->SetTexture(0, textureFrames ? textureFrames[v] : nullptr);
  }
  if (!index || cloudCount == 0) return;
  const float s = seconds * speed;

  // The window: 24 x 24 cells of the repeated field, the eye 12 cells in.
  const float W = Side();
  const auto start = [this](float v) {
    const float q = (v - 12.0f * cellSize_) / cellSize_;
    int32_t i = static_cast<int32_t>(q);
    // The cast cuts toward zero, so negative values go one lower: -0.5 becomes -1.
    if (q < 0.0f) --i;
    return i;
  };
  const auto floorDiv = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // Splits the window's corner into a copy of the field (tx, tz) and a cell within it. In a field
  // 100 cells wide, ix = -5 gives tx = -1 and cx = 95. The z offset is negated because rows run
  // toward negative z.
  const int32_t ix = start(eyeX), iz = start(-eyeZ);
  const int32_t tx = floorDiv(ix, cellsX_), tz = floorDiv(iz, cellsZ_);
  const int32_t cx = ix - cellsX_ * tx, cz = iz - cellsZ_ * tz;
  const float ox = static_cast<float>(tx) * W, oz = -static_cast<float>(tz) * W;
  const int32_t ex = cx + kCloudWindowCells, ez = cz + kCloudWindowCells;
  // A window crossing the field's edge continues at cell 0 of the next copy, giving up to four
  // rectangles. One wrap per axis suffices only while the field is no narrower than the window.
  DrawRectangle(device, cx, cz, std::min(ex, cellsX_), std::min(ez, cellsZ_), eyeX, eyeZ, ox, oz, s);
  if (ex > cellsX_)
    DrawRectangle(device, 0, cz, ex - cellsX_, std::min(ez, cellsZ_), eyeX, eyeZ, ox + W, oz, s);
  if (ez > cellsZ_)
    DrawRectangle(device, cx, 0, std::min(ex, cellsX_), ez - cellsZ_, eyeX, eyeZ, ox, oz - W, s);
  if (ex > cellsX_ && ez > cellsZ_)
    DrawRectangle(device, 0, 0, ex - cellsX_, ez - cellsZ_, eyeX, eyeZ, ox + W, oz - W, s);

  // Round-robin: the clouds outside the window drift with their slice's time.
  const int32_t slices = (cloudCount + kCloudSliceSize - 1) / kCloudSliceSize;
  if (++slice >= slices) slice = 0;
  // Every slice collects the frame's time, but only the current one spends it, so one larger step
  // makes up for the frames it waited.
  for (int32_t k = 0; k < slices && k < static_cast<int32_t>(sliceSeconds.size()); ++k)
    sliceSeconds[static_cast<size_t>(k)] += seconds;
  const float a = sliceSeconds[static_cast<size_t>(slice)] * speed;
  sliceSeconds[static_cast<size_t>(slice)] = 0.0f;
  for (int k = 0; k < kCloudSliceSize; ++k) {
    // Past the last cloud the turn ends early, and the next one begins again at id 1.
    if (++cursor > cloudCount) {
      cursor = 0;
      break;
    }
    Cloud* c = clouds[static_cast<size_t>(cursor)].get();
    if (!c) continue;
    // A cloud drawn since the last pass drifted as it was drawn; adding the slice's time would
    // count that time twice.
    if (c->drawnFlag)
      c->drawnFlag = 0;
    else
      c->Move(a, *index);
  }
}

// The node store must exist beforehand, as the constructor takes its pool, and so should the
// settings, whose colour each cloud copies when added.
void MakeCloudField(int cloudCount, float cloudSpeed) {
  delete gClouds;
  gClouds = new CloudField(kCloudCellsX, kCloudCellsZ, kCloudCellSize, std::clamp(cloudCount, 0, 2000));
  gClouds->Populate();
  gClouds->SetSpeed(cloudSpeed);
}

// Must run before the node store is deleted, because the tree hands its blocks back.
void DeleteCloudField() {
  delete gClouds;
  gClouds = nullptr;
}
