#pragma once
// Things the map editor places on the terrain (houses, road, path and rail
// chains, fire walls, puff rings, model markers) and the decoration items.
#include <cstdint>
#include <memory>

#include "frame/matrix.h"

namespace plat {
class Device3D;
}
class PuffRing;
struct StripSegment;

constexpr int32_t kMapObjectHouse = 1;
constexpr int32_t kMapObjectRoadAlias = 2;
constexpr int32_t kMapObjectRoad = 3;
constexpr int32_t kMapObjectPath = 4;
constexpr int32_t kMapObjectRail = 5;
constexpr int32_t kMapObjectFire = 6;
constexpr int32_t kMapObjectPuffRing = 7;
constexpr int32_t kMapObjectModelBase = 8;

// Half-width of a road strip in world units.
constexpr float kStripHalfWidth = 20.0f;

class MapObject {
 public:
  MapObject();
  virtual ~MapObject();
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;

  // Kinds 2..6 are chain nodes, linked through prev and next.
  bool IsChainNode() const { return kind >= kMapObjectRoadAlias && kind <= kMapObjectFire; }

  // Moves the object, refiling it when its bucket changes: 1 when moved, 0
  // when the new bucket cannot take it (it stays where it was). A rotation
  // outside -10..100 is stored as 0.
  int MoveTo(float x, float y, float z, float rotation);
  // Draws the object by kind; a road alias becomes a road on its first draw.
  int Draw(plat::Device3D* device);
  // The segment from this node to its successor: ground, strip and hedges.
  int DrawStrip(plat::Device3D* device);
  // The segment to the successor as DrawStrip draws it this frame, with its
  // ground patch: false when it is not drawn (no successor, an end outside
  // the part of the near window strips are drawn in, no length).
  bool BuildDrawnStrip(StripSegment* out) const;
  // The fire wall between the midpoints to this node's neighbours.
  int DrawFireWall(plat::Device3D* device);
  // Marks the grid cells under the segment to the successor as road; needs
  // a predecessor and the successor's successor, else does nothing.
  void MarkStripCells();

  // The height of the strip from this node to its successor at (x, z): 1 with
  // *out written, 0 when the point is not on this strip.
  int StripHeightAt(float* out, float x, float z) const;
  // One long edge of a strip: 2 when the point lies on the strip side, 1 with
  // *out when it lies in the band between the edge and the terrain grid (in
  // its own grid column), 0 otherwise.
  static int EdgeHeightAt(float* out, float x, float z, const Vector3& start, const Vector3& end);

  int32_t id = 0;
  int32_t kind = 0;
  float fireClock = 0.0f;
  float rotation = 0.0f;
  Vector3 position{};
  // Chain nodes: the previous and next node's ids, 0 for none. Other kinds:
  // the grid column and row where the object was placed.
  int32_t prev = 0;
  int32_t next = 0;
  // A puff ring (kind 7) keeps its smoke here rather than in a link word.
  std::unique_ptr<PuffRing> puffRing;
};

// The editor's model options 8..149: the word of the group definition table
// whose model the marker takes (its model index list starts at word 3); -1
// for other options.
int ModelWordForKind(int kind);

// The room viewer's house drawn at a point; null while the viewer has none.
extern void (*gRenderHouse)(plat::Device3D* device, float x, float y, float z);
// 1 when the last map-object pass drew a house (or the house chooser in its
// place): its panels and the room viewer's mouse step then take the clicks
// that are not on the tactical map's window.
extern int gHouseOnScreen;

class DecorationItem {
 public:
  DecorationItem() = default;
  virtual ~DecorationItem() = default;

  Vector3 position{};
  int32_t reserved[2] = {};
  int32_t id = 0;
};
