// The map-object pass: gathering the objects around the visible cells,
// picking the one under the mouse, the edit step, and drawing each kind
// (strips with their ground and hedges, fire walls, houses); marking road
// cells; and the decoration pass.
#include <algorithm>
#include <cmath>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/material_handle.h"
#include "frame/shared_lights.h"
#include "platform/gfx/device.h"
#include "units/puff_ring.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/map_object.h"
#include "world/map_object_geometry.h"
#include "world/sky_dome.h"
#include "world/terrain_engine.h"
#include "world/terrain_tiles.h"
#include "world/verge_shading.h"
#include "world/world_local.h"

using namespace world_pool;

// House drawing goes through this pointer. While it is null, MapObject::Draw skips the call and
// leaves gHouseOnScreen alone, but still switches the lights and switches them back.
void (*gRenderHouse)(plat::Device3D* device, float x, float y, float z) = nullptr;
// DrawMapObjects clears this first, even when it has no device, and MapObject::Draw sets it to 1
// once a house has gone through gRenderHouse.
int gHouseOnScreen = 0;

namespace {

// The strip's passes draw records shaded and hazed on the CPU (see
// verge_shading.h): colour, haze colour and texture pairs.
constexpr uint32_t kStripVertexFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR | plat::D3DFVF_TEX2;
constexpr uint32_t kStripTopFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR | plat::D3DFVF_TEX1;
constexpr uint32_t kHedgeVertexFormat = kStripTopFormat;

// Pass-1 layout: the first two pairs of a strip vertex.
struct GroundVertex {
  float x, y, z;
  uint32_t colour, haze;
  float u1, v1, u2, v2;
};
// Pass-2 and hedge layout: one pair.
struct TopVertex {
  float x, y, z;
  uint32_t colour, haze;
  float u, v;
};

// Per-frame scratch: one segment or wall at a time, never allocated.
StripSegment gStripScratch;
FireWall gFireScratch;
// Corners are not shared between triangles, because each triangle works out its own tile origin.
// That is why the room is counted in indices, not in strip vertices.
GroundVertex gGroundScratch[StripSegment::kIndexRoom];  // three for each ground triangle
uint16_t gGroundIndexScratch[StripSegment::kIndexRoom];
TopVertex gTopScratch[8];
TopVertex gHedgeScratch[4 * StripSegment::kHedgeQuadRoom];

// Packs level * g, cut to a whole number, into all four bytes: level 1.0 and g 10 give 0x0A0A0A0A.
// Just the low byte is kept, so a product of 256 wraps to 0; callers must keep it below that.
uint32_t Grey(float level, float g) {
  const auto b = static_cast<uint32_t>(static_cast<int32_t>(level * g)) & 0xFF;
  return b << 24 | b << 16 | b << 8 | b;
}

// A handle that is null or not yet created is skipped, which leaves whatever was bound before in
// place.
void BindHandle(const std::unique_ptr<MaterialHandle>& m) {
  if (m && m->IsCreated()) m->Bind();
}

// Cuts toward zero, so -0.5 and 0.5 both land in cell 0. The clamp comes before the cast because
// converting a float outside the int range is undefined. s must not be zero.
int TruncCell(float v, float s) { return static_cast<int>(std::clamp(v / s, -1.0e9f, 1.0e9f)); }

// One triangle of the ground pass with the textures of the place it lies
// on: the lit tile (at its level) and the terrain class of its cell.
struct GroundTriangle {
  int first;  // its first index in the segment's list
  int column, zCell;
  plat::Surface* lit;
  int litLevel;
  int terrainClass;
};
GroundTriangle gGroundTriangles[StripSegment::kIndexRoom / 3];

// Rounds down where TruncCell cuts toward zero: z = -5 with cells of 10 gives -1 here and 0 there.
// The ground pass needs this because z cells run negative as rows grow.
int FloorCell(float v, float s) { return static_cast<int>(std::floor(std::clamp(v / s, -1.0e8f, 1.0e8f))); }

// Pass 1: the ground under the side bands and the patch beside the strip,
// drawn as the terrain draws the cells it lies in, so it cannot show as a
// band of its own: the lit tile of the place on stage 0 at the terrain's
// texel scale, the detail texture of the cell's class on stage 1 once per
// detail period, and the darkening and haze the ground has there. One draw
// per lit tile and class.
void DrawStripGround(plat::Device3D& d, const SceneWorld& w, const StripSegment& g) {
  const float s = w.cellSize;
  const LitTileCache* tiles = gTerrain ? gTerrain->litTiles : nullptr;
  int count = 0;
  // Starts at index 6, so the first two triangles of the cross-section get no ground under them.
  // The remaining 12 cross-section indices and the whole patch do.
  for (int i = 6; i + 2 < g.indexCount; i += 3) {
    const StripVertex& a = g.vertices[g.indices[i]];
    const StripVertex& b = g.vertices[g.indices[i + 1]];
    const StripVertex& c = g.vertices[g.indices[i + 2]];
    // The centroid decides the cell, since corners often sit right on a cell border and could
    // round into the neighbouring one.
    const float x = (a.x + b.x + c.x) / 3.0f, z = (a.z + b.z + c.z) / 3.0f;
    GroundTriangle& t = gGroundTriangles[count++];
    t.first = i;
    t.column = FloorCell(x, s), t.zCell = FloorCell(z, s);
    // GridWord wants a row, which grows with -z, while zCell grows with z. For z = -5 and cells of
    // 10 the z cell is -1 and the row is 0.
    const uint32_t* word = w.GridWord(t.column, FloorCell(-z, s));
    t.terrainClass = word ? static_cast<int>((*word & kCellClassMask) >> kCellClassShift) : 0;
    if (t.terrainClass >= kTerrainDetailTextureCount / 6) t.terrainClass = 0;  // no texture of its own
    t.litLevel = 0;
    t.lit = tiles ? tiles->FindTexture(&t.litLevel, t.column, t.zCell) : nullptr;
    // Bounds the shift below: 64 << 24 is 2^30 and still fits an int, while one level more would
    // overflow.
    t.litLevel = std::clamp(t.litLevel, 0, 24);
  }
  // The ground is drawn opaque. Clamped addressing keeps a coordinate at the edge of a lit tile
  // from filtering in texels of the opposite edge. Both settings are put back at the end of the
  // function.
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  d.SetTextureStageState(0, plat::D3DTSS_ADDRESSU, plat::D3DTADDRESS_CLAMP);
  d.SetTextureStageState(0, plat::D3DTSS_ADDRESSV, plat::D3DTADDRESS_CLAMP);
  d.SetTextureStageState(1, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
  // Marks triangles already put into a batch. Each unmarked triangle opens a new batch and pulls
  // in the later ones with the same tile, level and class, so the inner scan can begin at k.
  bool drawn[StripSegment::kIndexRoom / 3] = {};
  for (int k = 0; k < count; ++k) {
    if (drawn[k]) continue;
    const GroundTriangle& key = gGroundTriangles[k];
    int vertices = 0;
    for (int m = k; m < count; ++m) {
      const GroundTriangle& t = gGroundTriangles[m];
      if (drawn[m] || t.lit != key.lit || t.litLevel != key.litLevel ||
          t.terrainClass != key.terrainClass)
        continue;
      drawn[m] = true;
      // The lit tile's texel origin, as the terrain's blocks take it.
      const int tile = 64 << t.litLevel;
      // The tile size is a power of two, so the mask rounds down to a multiple of it, for negative
      // cells too: with 64, column 130 gives 128 and column -5 gives -64.
      const float originX = static_cast<float>(t.column & -tile);
      const float originZ = static_cast<float>(t.zCell & -tile);
      const float texel = 1.0f / static_cast<float>(tile);
      for (int n = 0; n < 3; ++n) {
        const StripVertex& v = g.vertices[g.indices[t.first + n]];
        GroundVertex& o = gGroundScratch[vertices];
        // u is the distance from the tile's origin as a fraction of the tile, and v runs against
        // z. With a tile of 64, a vertex 16 cells in on both axes gets u 0.25 and v 0.75, before
        // the small offsets. The colour starts white and is then adjusted in place by
        // HazeLikeTheGround.
        o = {v.x, v.y, v.z, 0xFFFFFFFFu, 0,
             (v.x / s - originX) * texel + 0.000078f,
             (static_cast<float>(tile) - (v.z / s - originZ)) * texel + 0.0078f, v.u1, v.v1};
        HazeLikeTheGround(v.x, v.y, v.z, &o.colour, &o.haze);
        gGroundIndexScratch[vertices] = static_cast<uint16_t>(vertices);
        ++vertices;
      }
    }
    // The class check in the first loop keeps this index below kTerrainDetailTextureCount. An
    // empty entry leaves stage 1 without a texture.
    plat::Surface** detail = gTerrainDetailTextures[6 * key.terrainClass];
    d.SetTexture(0, key.lit);
    d.SetTexture(1, detail ? *detail : nullptr);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kStripVertexFormat, gGroundScratch,
                           static_cast<uint32_t>(vertices), gGroundIndexScratch,
                           static_cast<uint32_t>(vertices));
  }
  // Stage 1 is switched off and stage 0 wraps again, because the strip drawn next repeats its
  // texture along its length. Blending comes back on for the strip's faded edges.
  d.SetTextureStageState(1, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE);
  d.SetTexture(1, nullptr);
  d.SetTextureStageState(0, plat::D3DTSS_ADDRESSU, plat::D3DTADDRESS_WRAP);
  d.SetTextureStageState(0, plat::D3DTSS_ADDRESSV, plat::D3DTADDRESS_WRAP);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
}

}  // namespace

MapObject::MapObject() = default;
MapObject::~MapObject() = default;

// Moves the object and keeps its grid bucket in step with its position. Returns 0 with position
// and rotation unchanged when there is no cell size or the new bucket cannot take the id;
// otherwise 1.
int MapObject::MoveTo(float x, float y, float z, float newRotation) {
  SceneWorld& w = gWorld;
  const float s = w.cellSize;
  if (!(s > 0.0f)) return 0;
  const int oc = TruncCell(position.x, s), orow = TruncCell(-position.z, s);
  const int nc = TruncCell(x, s), nrow = TruncCell(-z, s);
  const int per = w.cellsPerBucketX > 0 ? w.cellsPerBucketX : 10;
  // The grid is touched just when the bucket changes. With 10 cells per bucket, column 12 to 17
  // stays in bucket 1, while 19 to 20 goes from bucket 1 to 2.
  if (oc / per != nc / per || orow / per != nrow / per) {
    w.GridRemoveMapObject(oc, orow, id);
    // The position is written after this succeeds. On failure the id goes back into its old
    // bucket, so later lookups by position still find it.
    if (w.GridAddMapObject(nc, nrow, id) == 0) {
      w.GridAddMapObject(oc, orow, id);
      return 0;
    }
  }
  position = {x, y, z};
  // A rotation outside -10 to 100 is replaced by 0, not clamped to the nearer limit.
  rotation = (newRotation > 100.0f || newRotation < -10.0f) ? 0.0f : newRotation;
  return 1;
}

// Draws one object according to its kind. It also changes the object: an alias kind becomes a
// plain road, and a fire's clock moves on with each call, including the calls made by the pick
// pass.
int MapObject::Draw(plat::Device3D* device) {
  plat::Device3D& d = *device;
  d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
  if (kind >= kMapObjectRoadAlias) {
    // Strip vertices are already in world coordinates, so they need an identity transform. The
    // fire wall and the puff ring replace it with their own.
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(0.0f, 0.0f, 0.0f));
    if (kind == kMapObjectRoadAlias) kind = kMapObjectRoad;
    if (kind >= kMapObjectRoad && kind <= kMapObjectRail) {
      BindHandle(gSceneryMaterials[kind - 2]);
      DrawStrip(device);
    } else if (kind == kMapObjectFire) {
      const int frame = AdvanceFireClock(&fireClock, gFrameTimer.deltaSeconds, position.x, position.z);
      BindHandle(gFireMaterials[frame]);
      // Flames are added to the picture: the source is multiplied by itself and the target kept
      // whole, so black texels leave no trace. With depth writes off, a flame does not hide what
      // is drawn later behind it. The normal alpha blend is restored afterwards because the strips
      // rely on it.
      d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
      d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCCOLOR);
      d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
      DrawFireWall(device);
      d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
      d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
      d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
    } else if (kind == kMapObjectPuffRing && puffRing) {
      d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                     MakeTranslation(position.x, position.y, position.z));
      puffRing->Draw(device, gSharedMaterialHandle);
    }
    // Model markers draw nothing of their own.
    return 0;
  }
  if (kind == kMapObjectHouse) {
    d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                   MakeTranslation(position.x, position.y, position.z));
    // gLightDesc is shared, so its colour is kept and put back after the house. Meanwhile lights 0
    // and 2 are black and add nothing, which leaves the raised ambient level to light the house.
    const plat::D3DCOLORVALUE kept = gLightDesc.color;
    gLightDesc.type = plat::D3DLIGHT_POINT;
    gLightDesc.range = 50.0f;
    gLightDesc.color.r = gLightDesc.color.g = gLightDesc.color.b = 0.0f;
    gLightDesc.flags = plat::D3DLIGHT_ACTIVE | plat::D3DLIGHT_NO_SPECULAR;
    gLights[0].SetLight(gLightDesc);
    gLights[2].SetLight(gLightDesc);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0x6E6E6E6E);
    if (gRenderHouse) {
      gRenderHouse(device, position.x, position.y + 9.0f, position.z);
      gHouseOnScreen = 1;
    }
    gLightDesc.color.r = kept.r, gLightDesc.color.g = kept.g, gLightDesc.color.b = kept.b;
    gLightDesc.flags = 0;
    gLights[0].SetLight(gLightDesc);
    gLights[2].SetLight(gLightDesc);
    // Returns the ambient light from the house's level to the scene's: a sky light level of 1.0
    // gives 10 in each byte. Without a sky, 1.0 is assumed.
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, Grey(gSky ? gSky->lightLevel : 1.0f, 10.0f));
  }
  return 0;
}

namespace {

// The cells both ends of a segment must lie in for it to be drawn: the near
// window less a border (wider on small cells).
struct StripWindow {
  int c0, c1, r0, r1;
  explicit StripWindow(const SceneWorld& w) {
    // With cells of 10, m is 10, so the window starts 12 cells after the first near column and
    // ends 12 before the last. The cell size must be positive here; BuildDrawnStrip checks it
    // before making a window.
    const int m = static_cast<int>(100.0f / w.cellSize);
    c0 = w.nearOriginCol + 2 + m, c1 = w.nearOriginCol + w.nearCols - 3 - m;
    r0 = w.nearOriginRow + 2 + m, r1 = w.nearOriginRow + w.nearRows - 3 - m;
  }
  bool Holds(int c, int r, int margin = 0) const {
    return c >= c0 + margin && c <= c1 - margin && r >= r0 + margin && r <= r1 - margin;
  }
};

}  // namespace

// Answers from the cover that PlanStripCover filled, so that must have run for the current window
// first. Cells off the map count as not reached.
bool SceneWorld::StripsReach(int column, int row) const {
  if (column < 0 || row < 0 || column >= gGridColumns || row >= gGridRows) return false;
  return stripCover.Covers(column, row);
}

// Builds the segment from this node to its successor; the last node of a chain has none and
// returns false. PlanStripCover and DrawStrip both use it, so the cover is planned from the same
// triangles that get drawn.
bool MapObject::BuildDrawnStrip(StripSegment* out) const {
  const SceneWorld& w = gWorld;
  const MapObject* b = w.MapObjectById(next);
  if (!b || !(w.cellSize > 0.0f)) return false;
  const float s = w.cellSize;
  const int cA = TruncCell(position.x, s), rA = TruncCell(-position.z, s);
  const int cB = TruncCell(b->position.x, s), rB = TruncCell(-b->position.z, s);
  const StripWindow window(w);
  if (!window.Holds(cA, rA) || !window.Holds(cB, rB)) return false;
  // Just the presence of a near vertex at the first node's cell matters; its contents are not
  // read.
  const NearVertex* ref = w.NearVertexAt(cA, rA);
  if (!ref) return false;
  // The ground patch takes the terrain's detail texture at the terrain's
  // scale, lined up with its tiling: whole repeats start at the grid points
  // whose column and z-cell are multiples of the period, and v grows with z.
  TerrainPairs r;
  r.x = static_cast<float>(cA) * s, r.z = -static_cast<float>(rA) * s;
  r.detailRepeats = gDetailScale > 0.0f ? gDetailScale : 0.25f;
  // The default of 0.25 repeats per cell gives a period of 4 cells. The lower limit of 1 covers
  // scales so large that the quotient rounds to 0, which would make the remainder below divide by
  // zero.
  const int period = std::max(1, static_cast<int>(std::lround(1.0f / r.detailRepeats)));
  // The remainder keeps the sign of its left side, so a period is added and the remainder taken
  // again. Row 6 with period 4 gives -6 % 4 = -2, then 2, and so v1 = 0.5.
  const auto phase = [period](int gridIndex) { return ((gridIndex % period) + period) % period; };
  r.u1 = static_cast<float>(phase(cA)) / static_cast<float>(period);
  r.v1 = static_cast<float>(phase(-rA)) / static_cast<float>(period);
  r.u2 = static_cast<float>(cA % 64) / 64.0f, r.v2 = static_cast<float>(rA % 64) / 64.0f;

  // The neighbours on both sides set the corner offsets, so that two segments meeting at a node
  // can work from the same three points there.
  const MapObject* p = w.MapObjectById(prev);
  const MapObject* f = w.MapObjectById(b->next);
  // Ground patch corners come from the near window, and only from inside it.
  static const GridCornerLookup corner = [](int column, int row, StripVertex* v) {
    return NearWindowCorner(gWorld, column, row, v);
  };
  const MapObject* g2 = f ? w.MapObjectById(f->next) : nullptr;
  return BuildStripSegment(p ? &p->position : nullptr, position, b->position,
                           f ? &f->position : nullptr, s, r, out, &corner,
                           g2 ? &g2->position : nullptr);
}

// Records the ground that this frame's strips will cover, by building each segment as the drawing
// does and adding its triangles. Without near vertices the cover is reset to zero columns and
// nothing is added.
void SceneWorld::PlanStripCover() {
  stripCover.Reset(nearOriginCol, nearOriginRow, nearVertices ? nearCols : 0, nearRows, cellSize);
  if (!nearVertices) return;
  // The rectangle the map-object pass gathers from, as it will be this frame.
  ComputeVisibleCells();
  // The reserve is needed: GatherMapObjects treats the vector's capacity as its limit, and one
  // with no room would gather nothing. Being static, the vector keeps its memory between frames.
  static std::vector<MapObject*> gathered = [] {
    std::vector<MapObject*> v;
    v.reserve(kVisibleCapacity);
    return v;
  }();
  GatherMapObjects(&gathered);
  // DrawStrip uses the same scratch segment, and each build overwrites the last, so the triangles
  // must be read out before the next object.
  StripSegment& g = gStripScratch;
  for (const MapObject* o : gathered) {
    if (o->kind < kMapObjectRoadAlias || o->kind > kMapObjectRail) continue;  // no strip
    if (!o->BuildDrawnStrip(&g)) continue;
    for (int i = 0; i + 2 < g.indexCount; i += 3) {
      const StripVertex& a = g.vertices[g.indices[i]];
      const StripVertex& b = g.vertices[g.indices[i + 1]];
      const StripVertex& c = g.vertices[g.indices[i + 2]];
      stripCover.AddTriangle(a.x, a.z, b.x, b.z, c.x, c.z);
    }
  }
}

// Draws the segment in three passes, ground first, so that the strip's edges have something to
// fade into. When no segment can be built it returns before changing any device state.
int MapObject::DrawStrip(plat::Device3D* device) {
  StripSegment& g = gStripScratch;
  if (!BuildDrawnStrip(&g)) return 0;
  const SceneWorld& w = gWorld;

  plat::Device3D& d = *device;
  const VergeShading shading(d);
  uint32_t specularWas = 0;
  d.GetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, &specularWas);
  d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, 1);  // the haze colour adds on
  DrawStripGround(d, w, g);

  // Pass 2: the strip, opaque between the half offsets, fading to the edges.
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  for (int i = 0; i < 8; ++i) {
    const StripVertex& v = g.vertices[i];
    const bool outer = i == 0 || i == 3 || i == 4 || i == 7;
    TopVertex& o = gTopScratch[i];
    // The four outer vertices get zero alpha and the inner ones keep their own colour, which makes
    // the blend fade across each side band.
    o = {v.x, v.y, v.z, shading.Lit(v.nx, v.ny, v.nz, outer ? 0x00FFFFFFu : v.colour), 0, v.u3, v.v3};
    HazeLikeTheGround(v.x, v.y, v.z, &o.colour, &o.haze);
  }
  // The ground pass has replaced the texture on stage 0, so the strip's material is bound again.
  // Slot 0 holds the hedge material, hence the lower limit of 1.
  BindHandle(gSceneryMaterials[std::clamp(kind - 2, 1, 3)]);
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kStripTopFormat, gTopScratch, 8, g.indices,
                         StripSegment::kCrossIndices);

  // Pass 3: the hedges of both edges in one list.
  if (g.hedgeIndexCount > 0) {
    for (int i = 0; i < g.hedgeVertexCount; ++i) {
      const HedgeVertex& v = g.hedgeVertices[i];
      TopVertex& o = gHedgeScratch[i];
      // Hedge vertices carry no normal, so their stored colour is used unlit and just the haze
      // step is applied.
      o = {v.x, v.y, v.z, v.colour, 0, v.u, v.v};
      HazeLikeTheGround(v.x, v.y, v.z, &o.colour, &o.haze);
    }
    BindHandle(gSceneryMaterials[0]);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kHedgeVertexFormat, gHedgeScratch,
                           static_cast<uint32_t>(g.hedgeVertexCount), g.hedgeIndices,
                           static_cast<uint32_t>(g.hedgeIndexCount));
  }
  d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, specularWas);
  return 0;
}

int MapObject::DrawFireWall(plat::Device3D* device) {
  const SceneWorld& w = gWorld;
  const MapObject* p = w.MapObjectById(prev);
  const MapObject* q = w.MapObjectById(next);
  FireWall& wall = gFireScratch;
  // The wall builder works in world x and z, while HeightAt takes a row coordinate, hence the
  // changed sign of z.
  BuildFireWall(position, p ? &p->position : nullptr, q ? &q->position : nullptr,
                [&w](float x, float z) { return w.HeightAt(x, -z); }, &wall);
  if (wall.indexCount <= 0) return 0;
  // Wall heights are already absolute, so the translation moves x and z but leaves y at 0; adding
  // the node's height would lift the wall twice.
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(position.x, 0.0f, position.z));
  device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, wall.vertices,
                               static_cast<uint32_t>(wall.vertexCount), wall.indices,
                               static_cast<uint32_t>(wall.indexCount));
  return 0;
}

// Marks road cells along parallel lines, from the segment's left edge across to its right. It
// needs the predecessor, the successor and the one after that, so the first segment and the last
// one of an open chain mark nothing.
void MapObject::MarkStripCells() {
  SceneWorld& w = gWorld;
  const MapObject* r = w.MapObjectById(prev);
  const MapObject* q = w.MapObjectById(next);
  const MapObject* s = q ? w.MapObjectById(q->next) : nullptr;
  if (!r || !q || !s) return;
  const Offset2 lo = StripLeftOffset(&r->position, position, &q->position, StripEnd::kLeaving);
  const Offset2 lq = StripLeftOffset(&position, q->position, &s->position, StripEnd::kArriving);
  const float olx = position.x + lo.x, olz = position.z + lo.z;
  const float qlx = q->position.x + lq.x, qlz = q->position.z + lq.z;
  w.MarkRoadCells(olx, olz, qlx, qlz);
  // The right corner is the negative of the left offset, so the vector from left to right is -2
  // times that offset.
  const float wx = -2.0f * lo.x, wz = -2.0f * lo.z;
  const float width = std::sqrt(wx * wx + wz * wz);
  if (width > 1.0e-6f) {
    const float ux = wx / width, uz = wz / width;
    // Lines lie 20 units apart. A width of 56.6 at a bend gives 2 steps, at 20 and 40, and the
    // call after the loop then marks the right edge itself.
    const int steps = static_cast<int>(width * 0.05f);
    for (int i = 1; i <= steps; ++i) {
      const float k = 20.0f * static_cast<float>(i);
      w.MarkRoadCells(olx + k * ux, olz + k * uz, qlx + k * ux, qlz + k * uz);
    }
  }
  w.MarkRoadCells(position.x - lo.x, position.z - lo.z, q->position.x - lq.x,
                  q->position.z - lq.z);
}

// The world owns these objects and deletes them here. Slots, buckets and lists are zeroed with
// them, so no id leads to a freed object, and the edit selection is dropped for the same reason.
void SceneWorld::FreeMapObjects() {
  for (MapObject*& object : mapObjects) {
    delete object;
    object = nullptr;
  }
  std::fill(mapObjectBuckets.begin(), mapObjectBuckets.end(), 0);
  std::fill(mapObjectLists.begin(), mapObjectLists.end(), 0);
  if (!mapObjectListFree.empty()) InitFreeStack(mapObjectListFree, unitListCapacity, kListWords);
  mapObjectCount = 0;
  editedMapObject = 0;
}

// Collects objects from the buckets under the visible cells plus one bucket on each side, as a
// strip can reach into view from a node outside it. Visible columns 23 to 41 with 10 per bucket
// scan buckets 1 to 5. The caller must reserve room in the vector.
int SceneWorld::GatherMapObjects(std::vector<MapObject*>* out) const {
  out->clear();
  if (cellsPerBucketX <= 0 || cellsPerBucketZ <= 0) return 0;
  const int bc0 = visibleMinCol / cellsPerBucketX - 1, bc1 = visibleMaxCol / cellsPerBucketX + 1;
  const int br0 = visibleMinRow / cellsPerBucketZ - 1, br1 = visibleMaxRow / cellsPerBucketZ + 1;
  const auto add = [&](int32_t id) {
    // Ids without an object are skipped, and so is everything past the reserved room, so push_back
    // does not reallocate.
    if (MapObject* o = MapObjectById(id); o && out->size() < out->capacity()) out->push_back(o);
  };
  for (int bc = bc0; bc <= bc1; ++bc) {
    if (bc < 0 || bc >= bucketCols) continue;
    for (int br = br0; br <= br1; ++br) {
      if (br < 0 || br >= bucketRows) continue;
      const size_t b = static_cast<size_t>(bc) + static_cast<size_t>(br) * bucketCols;
      if (b >= mapObjectBuckets.size()) continue;
      // A bucket word is 0 for empty, a single object id, or a link to a list slot whose first
      // entry is the count.
      const int32_t word = mapObjectBuckets[b];
      if (word == 0) continue;
      if (!IsLink(word)) {
        add(word);
        continue;
      }
      const int32_t* list = Slot(mapObjectLists, word, kListWords);
      if (!list) continue;
      // The count is clamped to the slot's size, so a bad value cannot lead the loop into the next
      // slot.
      const int n = std::clamp(list[0], 0, kListWords - 1);
      for (int k = 1; k <= n; ++k) add(list[k]);
    }
  }
  return static_cast<int>(out->size());
}

// Runs in one of two ways: a pick request draws each object once to measure it on screen and
// returns, otherwise the selected object is edited and then all gathered ones are drawn.
int SceneWorld::DrawMapObjects(plat::Device3D* device) {
  gHouseOnScreen = 0;  // until a house of this pass draws
  if (!device) return 0;
  static std::vector<MapObject*> gathered = [] {
    std::vector<MapObject*> v;
    v.reserve(kVisibleCapacity);
    return v;
  }();
  GatherMapObjects(&gathered);

  if (selectedCount == kPickRequest) {
    // One-shot: the pass replaces the request by the picked object or none.
    selectedCount = 0;
    editedMapObject = 0;
    float best = 10000.0f;
    const Vector3 eye = gCamera ? gCamera->position : Vector3{};
    for (MapObject* o : gathered) {
      plat::D3DCLIPSTATUS watch;
      watch.flags = plat::D3DCLIPSTATUS_STATUS | plat::D3DCLIPSTATUS_EXTENTS2;
      watch.status = 0;
      // The box starts inside out, with minimum above maximum, so the first vertex drawn sets it.
      // It is reset for each object, or the extents of earlier ones would be counted in.
      watch.minx = 2000.0f, watch.maxx = -1.0f, watch.miny = 2000.0f, watch.maxy = -1.0f;
      watch.minz = 0.0f, watch.maxz = 0.0f;
      device->SetClipStatus(watch);
      o->Draw(device);
      plat::D3DCLIPSTATUS got;
      if (plat::Failed(device->GetClipStatus(&got)) || !(got.flags & plat::D3DCLIPSTATUS_EXTENTS2))
        continue;
      if (!IsPickCandidate(got.minx, got.maxx, got.miny, got.maxy, gInput.clickX[1],
                           gInput.clickY[1]))
        continue;
      const float dx = o->position.x - eye.x, dy = o->position.y - eye.y,
                  dz = o->position.z - eye.z;
      const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The nearest candidate to the eye wins, measured to the object's position. An object 10000
      // units away or more is not picked, as that is the starting value.
      if (distance < best) {
        best = distance;
        editedMapObject = o->id;
      }
    }
    return 0;
  }

  if (MapObject* o = MapObjectById(editedMapObject)) {
    const float dlt = 0.1f * static_cast<float>(gInput.mouseDeltaX);
    // The mouse movement is used up whenever an object is selected, even if shift is not held and
    // nothing moves.
    gInput.mouseDeltaX = gInput.mouseDeltaY = 0;
    if (gInput.shiftHeld) {
      const Vector3 p = o->position;
      // Ten counts of mouse movement shift the object by 1 unit, or turn it by 0.1. MoveTo may
      // refuse, in which case the object stays where it was.
      switch (gInput.editTool) {
        case 1: o->MoveTo(p.x + dlt, p.y, p.z, o->rotation); break;
        case 2: o->MoveTo(p.x, p.y + dlt, p.z, o->rotation); break;
        case 3: o->MoveTo(p.x, p.y, p.z - dlt, o->rotation); break;
        case 4: o->MoveTo(p.x, p.y, p.z, o->rotation + 0.1f * dlt); break;
        default: break;
      }
    }
  }
  for (MapObject* o : gathered) o->Draw(device);
  return 0;
}

// Draws the small decorations of the visible buckets, each with the same 8-vertex mesh. Unlike
// GatherMapObjects it adds no border of buckets.
int SceneWorld::DrawDecorations(plat::Device3D* device) {
  if (!device || !decorationMesh || !decorationIndices || cellsPerBucketX <= 0 ||
      cellsPerBucketZ <= 0 || decorationSubdivision <= 0)
    return 0;
  plat::Device3D& d = *device;
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  const float s = cellSize, unit = cellSize / static_cast<float>(decorationSubdivision);
  const int bc0 = visibleMinCol / cellsPerBucketX, bc1 = visibleMaxCol / cellsPerBucketX;
  const int br0 = visibleMinRow / cellsPerBucketZ, br1 = visibleMaxRow / cellsPerBucketZ;
  const auto draw = [&](int32_t p, int bc, int br) {
    // A decoration packs its place in its bucket into one word: x in the high half, row in the low
    // half, in fractions of a cell. With cells of 10, subdivision 4 and 10 cells per bucket,
    // 0x00060003 in bucket column 2, row 0 lies at x 215 and row distance 7.5.
    const float x = static_cast<float>(p >> 16) * unit + static_cast<float>(bc * cellsPerBucketX) * s;
    const float r =
        static_cast<float>(p & 0xFFFF) * unit + static_cast<float>(br * cellsPerBucketZ) * s;
    d.SetRenderState(plat::D3DRENDERSTATE_COLORKEYENABLE, 1);
    BindHandle(gSceneryMaterials[0]);
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(x, HeightAt(x, r), -r));
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, decorationMesh.get(), 8,
                           decorationIndices.get(), 24);
  };
  for (int bc = bc0; bc <= bc1; ++bc) {
    if (bc < 0 || bc >= bucketCols) continue;
    for (int br = br0; br <= br1; ++br) {
      if (br < 0 || br >= bucketRows) continue;
      const size_t b = static_cast<size_t>(bc) + static_cast<size_t>(br) * bucketCols;
      if (b >= decorationBuckets.size()) continue;
      const int32_t word = decorationBuckets[b];
      if (word == 0) continue;
      if (!IsLink(word)) {
        const float x = static_cast<float>(word >> 16) * unit +
                        static_cast<float>(bc * cellsPerBucketX) * s;
        const float r = static_cast<float>(word & 0xFFFF) * unit +
                        static_cast<float>(br * cellsPerBucketZ) * s;
        // A lone decoration has no cell table to narrow it down, so its position is tested against
        // the visible rectangle directly.
        if (static_cast<float>(visibleMinCol) * s <= x && x <= static_cast<float>(visibleMaxCol) * s &&
            static_cast<float>(visibleMinRow) * s <= r && r <= static_cast<float>(visibleMaxRow) * s)
          draw(word, bc, br);
        continue;
      }
      const int32_t* table = Slot(decorationCellTables, word, kCellsPerTable);
      if (!table) continue;
      // Trims the first and last bucket to the visible cells, with the end excluded. Columns 23 to
      // 41 give cells 3 to 9 in bucket 2, all of bucket 3 and cell 0 of bucket 4. When one bucket
      // holds both ends, the loop runs on to the bucket's end.
      const int cx0 = bc == bc0 ? visibleMinCol % cellsPerBucketX : 0;
      const int cx1 = (bc == bc1 && bc1 != bc0) ? visibleMaxCol % cellsPerBucketX : cellsPerBucketX;
      const int cz0 = br == br0 ? visibleMinRow % cellsPerBucketZ : 0;
      const int cz1 = (br == br1 && br1 != br0) ? visibleMaxRow % cellsPerBucketZ : cellsPerBucketZ;
      // The table is laid out ten cells to a row, so both loops stop at 10 even if a bucket is set
      // to hold more.
      for (int cx = std::max(cx0, 0); cx < std::min(cx1, 10); ++cx) {
        for (int cz = std::max(cz0, 0); cz < std::min(cz1, 10); ++cz) {
          const int32_t cell = table[cx + 10 * cz];
          if (cell == 0) continue;
          if (!IsLink(cell)) {
            draw(cell, bc, br);
            continue;
          }
          const int32_t* list = Slot(decorationLists, cell, kListWords);
          if (!list) continue;
          const int n = std::clamp(list[0], 0, kListWords - 1);
          for (int k = 1; k <= n; ++k) draw(list[k], bc, br);
        }
      }
    }
  }
  return 0;
}
