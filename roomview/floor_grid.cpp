// The area grid of a house: the camera clamp that keeps the walking eye on
// the floors (stairs, sliding along walls, easing up and down steps, the
// terrain rule outside the grid) and the floor editor (a view of one level
// and a square brush that writes height codes).
#include <algorithm>
#include <cmath>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/shell.h"
#include "platform/gfx/device.h"
#include "roomview/room_viewer.h"
#include "world/camera.h"
#include "world/scene_world.h"

namespace {

// Truncation toward zero of a cell coordinate; false when it cannot be a
// cell index at all (not finite, or far beyond any grid).
bool TruncCell(float v, int* out) {
  if (!std::isfinite(v) || v <= -1.0e6f || v >= 1.0e6f) return false;
  *out = static_cast<int>(v);
  return true;
}

int CodeByte(uint32_t word, int lvl) { return static_cast<int>((word >> (8 * (lvl & 3))) & 0xFF); }

}  // namespace

bool RoomViewer::CellOf(float x, float z, int* cx, int* cz) const {
  if (areaGrid.empty() || !(cellSize > 0.0f)) return false;
  int c = 0, r = 0;
  if (!TruncCell((x - origin.x - gridOriginX) / cellSize, &c) ||
      !TruncCell((z - origin.z - gridOriginZ) / cellSize, &r))
    return false;
  // The grid is square: both indexes are tested against its width.
  if (c < 0 || c >= gridWidth || r < 0 || r >= gridWidth) return false;
  *cx = c, *cz = r;
  return true;
}

uint32_t RoomViewer::CodeAt(int cx, int cz, int lvl) const {
  return static_cast<uint32_t>(CodeByte(areaGrid[static_cast<size_t>(cz * gridWidth + cx)], lvl));
}

RoomViewer::ClampResult RoomViewer::ClampStep(float oldX, float oldZ, float* x, float y, float* z,
                                              uint32_t* code) {
  int cx = 0, cz = 0;
  if (!CellOf(*x, *z, &cx, &cz)) return ClampResult::kOutside;
  level &= 1;  // the eye walks on levels 0 and 1
  const float base = origin.y + eyeHeight;
  *code = CodeAt(cx, cz, level);
  if (cx != lastCellX || cz != lastCellZ) {
    lastCellX = cx, lastCellZ = cz;
    heightGap = static_cast<float>(*code) * levelHeight + base - y;
  }
  if (*code != kWallCode) return ClampResult::kOnFloor;
  const int other = 1 - level;
  // Stairs: the other level has a floor here within half a unit of the eye.
  auto stairs = [&](int c, int r) {
    const uint32_t k = CodeAt(c, r, other);
    const float d = y - (static_cast<float>(k) * levelHeight + base);
    if (k != kWallCode && d > -0.5f && d < 0.5f) {
      *code = k;
      return true;
    }
    return false;
  };
  int ox = 0, oz = 0, xz = 0, xx = 0;  // cells of (old x, z) and (x, old z)
  if (stairs(cx, cz)) {
    level = other;
  } else if (!CellOf(oldX, *z, &ox, &oz)) {
    return ClampResult::kTaken;
  } else if (stairs(ox, oz)) {
    *x = oldX;
    level = other;
  } else if (!CellOf(*x, oldZ, &xx, &xz)) {
    return ClampResult::kTaken;
  } else if (stairs(xx, xz)) {
    *z = oldZ;
    level = other;
  } else if (CodeAt(ox, oz, level) != kWallCode) {
    // Slide along the wall on the current level.
    *x = oldX;
    *code = CodeAt(ox, oz, level);
  } else if (CodeAt(xx, xz, level) != kWallCode) {
    *z = oldZ;
    *code = CodeAt(xx, xz, level);
  } else {
    return ClampResult::kRefused;
  }
  return ClampResult::kOnFloor;
}

int RoomViewer::ClampCamera(float oldX, float /*oldY*/, float oldZ, float* x, float* y, float* z) {
  if (gFreeFlight || gNoCollision) return 1;
  if (!x || !y || !z) return 0;
  // A wall is a few cells thick, and one frame may move the eye further:
  // the move is walked in steps shorter than half a cell, each clamped, so
  // no step can pass over a wall at any frame rate.
  const float dx = *x - oldX, dz = *z - oldZ;
  int steps = 1;
  if (HasAreaGrid() && cellSize > 0.0f) {
    const float along = std::max(std::fabs(dx), std::fabs(dz)) / (kClampStepCells * cellSize);
    if (std::isfinite(along) && along > 1.0f)
      steps = static_cast<int>(std::min(std::ceil(along), static_cast<float>(kMaxClampSteps)));
  }
  const float stepX = dx / static_cast<float>(steps), stepZ = dz / static_cast<float>(steps);
  float atX = oldX, atZ = oldZ;
  ClampResult result = ClampResult::kOutside;
  uint32_t code = 0;
  bool turned = false;  // a wall changed a step
  for (int i = 0; i < steps; ++i) {
    // The last step ends exactly where the move does, unless a wall turned it.
    const bool last = i + 1 == steps && !turned;
    const float wantX = last ? *x : atX + stepX, wantZ = last ? *z : atZ + stepZ;
    float nx = wantX, nz = wantZ;
    uint32_t stepCode = 0;
    const int keptCellX = lastCellX, keptCellZ = lastCellZ, keptLevel = level;
    const float keptGap = heightGap;
    const ClampResult r = ClampStep(atX, atZ, &nx, *y, &nz, &stepCode);
    if (r == ClampResult::kRefused) {
      if (i == 0) return 0;
      // The eye stays where the last step took it, in that step's cell.
      lastCellX = keptCellX, lastCellZ = keptCellZ, level = keptLevel, heightGap = keptGap;
      break;
    }
    turned = turned || nx != wantX || nz != wantZ;
    result = r;
    code = stepCode;
    atX = nx, atZ = nz;
  }
  *x = atX, *z = atZ;
  if (result == ClampResult::kTaken) return 1;
  if (result == ClampResult::kOutside) {
    // Outside: glide halfway toward eye height over the terrain, never below 14.
    const float ground = gWorld.HeightAt(*x, -*z) + eyeHeight;
    *y = (std::max(ground, kMinOutsideEyeHeight) + *y) / 2.0f;
    return 1;
  }
  // Ease toward the floor by a tenth of the gap found on entering the cell.
  const float target = static_cast<float>(code) * levelHeight + origin.y + eyeHeight;
  const float y1 = *y + 0.1f * heightGap;
  if (heightGap > 0.0f) {
    if (y1 > target) {
      *y = target;
    } else {
      *y = y1;
      if (target - y1 > heightGap) heightGap = target - y1;
    }
  } else {
    if (y1 < target) {
      *y = target;
    } else {
      *y = y1;
      if (target - y1 < heightGap) heightGap = target - y1;
    }
  }
  return 1;
}

void RoomViewer::AddFloorQuad(int column, int row, float height) {
  if (floorVertexCount + 4 > kFloorVertexCapacity || floorIndexCount + 6 > kFloorIndexCapacity)
    return;
  const uint16_t v = floorVertexCount;
  const float x0 = static_cast<float>(column) * cellSize, x1 = static_cast<float>(column + 1) * cellSize;
  const float z0 = static_cast<float>(row) * cellSize, z1 = static_cast<float>(row + 1) * cellSize;
  const float corners[4][2] = {{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}};
  for (const auto& c : corners) {
    plat::D3DVERTEX& out = floorVertices[floorVertexCount++];
    out = plat::D3DVERTEX{};
    out.x = c[0], out.y = height, out.z = c[1];
  }
  for (uint16_t k : {0, 3, 1, 0, 2, 3}) floorIndices[floorIndexCount++] = static_cast<uint16_t>(v + k);
}

int RoomViewer::EditFloor(float x, float mz) {
  if (gInput.editTool != 0) return 1;
  const float z = -mz;
  // The brush is square; its quads must fit the floor buffers.
  const int size = std::min(gWorld.editRadius, kMaxBrushSize);
  const int m = gEditOptionM1, h = gWorld.editHeight;
  floorVertexCount = floorIndexCount = 0;
  if (floorVertices.size() < kFloorVertexCapacity) floorVertices.resize(kFloorVertexCapacity);
  if (floorIndices.size() < kFloorIndexCapacity) floorIndices.resize(kFloorIndexCapacity);
  if (areaGrid.empty() || !(cellSize > 0.0f)) return 0;
  int cellX = 0, cellZ = 0;
  if (!TruncCell((x - origin.x - gridOriginX) / cellSize, &cellX) ||
      !TruncCell((z - origin.z - gridOriginZ) / cellSize, &cellZ))
    return 0;
  int c0 = cellX - size / 2, r0 = cellZ - size / 2;
  int c1 = c0 + size - 1, r1 = r0 + size - 1;
  c0 = std::clamp(c0, 0, gridWidth - 1);
  c1 = std::clamp(c1, 0, gridWidth - 1);
  r0 = std::clamp(r0, 0, gridHeight - 1);
  r1 = std::min(r1, gridHeight - 1);
  if (c1 < c0) return 0;
  const uint32_t code = static_cast<uint32_t>(std::clamp(m, 0, 255));
  const int wallLevel = ((h % 4) + 4) % 4;
  for (int c = c0; c <= c1; ++c)
    for (int r = r0; r <= std::max(r1, 0); ++r) {
      const long index = static_cast<long>(r) * gridWidth + c;
      if (index < 0 || index >= static_cast<long>(areaGrid.size())) continue;
      uint32_t& word = areaGrid[static_cast<size_t>(index)];
      if (gInput.leftButtonDown) {
        if (brushMode == 4) {
          word |= kWallCode << (8 * wallLevel);
        } else if (h >= 0 && h <= 3) {
          word = (word & ~(0xFFu << (8 * h))) | code << (8 * h);
        } else {
          word = 0xFFFFFFFFu;  // a wall on every level
        }
      }
      if (brushMode == 0 || m < 255) AddFloorQuad(c, r, static_cast<float>(m) * levelHeight);
    }
  return 0;
}

Vector3 ScreenPointDirection(float px, float py) {
  const float w = static_cast<float>(gBackBufferWidth), h = static_cast<float>(gBackBufferHeight);
  const float a = px - w / 2.0f, b = py - h / 2.0f;
  const float f = (w / 2.0f) / std::tan(gFieldOfView / 2.0f);
  const Camera* cam = gCamera.get();
  const float p = cam ? cam->pitch : 0.0f, q = cam ? cam->yaw : 0.0f;
  const float g = f * std::cos(p) - b * std::sin(p);
  return {a * std::cos(q) - g * std::sin(q), -b * std::cos(p) - f * std::sin(p),
          g * std::cos(q) + a * std::sin(q)};
}

void RoomViewer::DrawFloorView(plat::Device3D* device) {
  plat::Device3D& d = *device;
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  // The brush where the view ray meets the edited height.
  const Camera* cam = gCamera.get();
  if (cam) {
    const float editHeight = static_cast<float>(gEditOptionM1) * levelHeight + origin.y;
    const Vector3 dir = ScreenPointDirection(static_cast<float>(gInput.mouseX),
                                             static_cast<float>(gInput.mouseY));
    const float t = -(cam->eye.y - editHeight) / (dir.y + 0.0001f);
    EditFloor(cam->eye.x + t * dir.x, -(cam->eye.z + t * dir.z));
  }
  plat::D3DMATERIAL white;
  white.diffuse = white.ambient = {1.0f, 1.0f, 1.0f, 0.5f};
  white.rampSize = 16;
  auto drawBuffers = [&] {
    if (floorIndexCount == 0) return;
    d.SetMaterial(gSharedMaterialHandle, white);
    d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
    d.SetTexture(0, nullptr);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, floorVertices.data(),
                           floorVertexCount, floorIndices.data(), floorIndexCount);
  };
  drawBuffers();
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  const int lvl = std::clamp(gWorld.editHeight, 0, 3);
  // One band of ten rows per draw: the buffers hold exactly that.
  for (int band = 0; band < gridHeight; band += 10) {
    floorVertexCount = floorIndexCount = 0;
    for (int c = 0; c < gridWidth; ++c)
      for (int r = band; r < std::min(band + 10, gridHeight); ++r) {
        const uint32_t code = CodeAt(c, r, lvl);
        if (code < kWallCode)
          AddFloorQuad(c, r, static_cast<float>(code) * levelHeight);
      }
    drawBuffers();
  }
  floorVertexCount = floorIndexCount = 0;
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
}
