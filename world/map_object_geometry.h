#pragma once
// Geometry of the map objects, built in fixed buffers without allocation: a
// road, path or rail strip segment with its hedges, a fire wall, the fire
// clock and the pick test. Kept apart from the drawing so it can be checked
// without a device.
#include <cstdint>
#include <functional>

#include "frame/matrix.h"
#include "world/scene_world.h"

// Position, normal, colour and three texture pairs: two for the terrain
// textures under the strip, the third for the strip's own texture.
struct StripVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u1, v1, u2, v2, u3, v3;
};
static_assert(sizeof(StripVertex) == 52);

// Position, colour and one texture pair.
struct HedgeVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The terrain texture pairs at a reference point; the strip's vertices
// extrapolate from it so the side bands and the ground patch line up with the
// ground around them. Pair 1 is the terrain's detail texture, repeated
// detailRepeats times per cell with v growing with z, as the terrain tiles
// it (the ground pass draws it over the terrain's lit tile); pair 2 the
// ground picture, once per 64 cells with v growing with the grid row.
struct TerrainPairs {
  float x = 0, z = 0;
  float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
  float detailRepeats = 0.25f;
};

struct StripSegment {
  static constexpr int kVertexRoom = 200;
  static constexpr int kIndexRoom = 600;
  static constexpr int kHedgeQuadRoom = 50;
  static constexpr int kCrossIndices = 18;

  StripVertex vertices[kVertexRoom];
  uint16_t indices[kIndexRoom];
  int vertexCount = 0;
  int indexCount = 0;
  float repeats = 0;  // strip texture repeats U

  HedgeVertex hedgeVertices[4 * kHedgeQuadRoom];
  uint16_t hedgeIndices[12 * kHedgeQuadRoom];
  int hedgeVertexCount = 0;
  int hedgeIndexCount = 0;
};

// The left offset at a node (the right one is its negative): along the sum n
// of the unit directions in and out of the node, scaled by 40 / |n|^2, so a
// straight chain is 40 wide and a bend's corners sit on the bisector. A node
// with one direction (or none usable) gets a square end of half-width 20, and
// so does a chain that turns straight back: there the end is square to the
// segment being built (`end` says whether it leaves the node or arrives at
// it), so its left corner stays on its left and the strip is not twisted.
struct Offset2 {
  float x, z;
};
enum class StripEnd { kLeaving, kArriving };
Offset2 StripLeftOffset(const Vector3* before, const Vector3& node, const Vector3* after,
                        StripEnd end);

// A terrain grid point for the ground patch: position, normal and colour
// written into *out; false when the point is not at hand (outside the near
// window), which leaves that column of the patch out.
using GridCornerLookup = std::function<bool(int column, int row, StripVertex* out)>;

// Builds the segment from a to b: eight cross-section vertices, the 18 strip
// indices, the ground patch that fills the grid cells along both long edges
// outside the strip (when corners is given), and the hedge quads of both
// long edges. p is a's predecessor, f b's successor and afterF f's successor,
// each null for none; afterF decides how the patch closes at b.
// False (nothing built) for a segment without length.
bool BuildStripSegment(const Vector3* p, const Vector3& a, const Vector3& b, const Vector3* f,
                       float cellSize, const TerrainPairs& reference, StripSegment* out,
                       const GridCornerLookup* corners = nullptr, const Vector3* afterF = nullptr);

// Hedge quads along one edge from s to e: the long quad, then a post at every
// second step. Stops when the segment's room is full.
void AppendHedge(const Vector3& s, const Vector3& e, StripSegment* out);

// A fire wall around node n between the midpoints to its neighbours (each
// null for none). Positions are relative to n in x and z, absolute in y.
struct FireWall {
  static constexpr int kVertexRoom = 180;
  static constexpr int kVertexCap = 160;
  static constexpr float kHeight = 25.0f;
  static constexpr float kStep = 20.5f;
  MeshVertex vertices[kVertexRoom];
  uint16_t indices[6 * kVertexRoom];
  int vertexCount = 0;
  int indexCount = 0;
};
using HeightFunction = std::function<float(float x, float z)>;  // world x, z
void BuildFireWall(const Vector3& n, const Vector3* prev, const Vector3* next,
                   const HeightFunction& heightAt, FireWall* out);

// Advances a fire node's clock by dt seconds; past 10 seconds it restarts
// between 1 and 2 depending on the place. Returns the frame 0..15 to show.
int AdvanceFireClock(float* clock, float dt, float x, float z);

// The ground patch's corner at grid point (column, row), taken from the near
// window: position, normal and colour; false outside the window. The window
// keeps no normals of its own (only the editor's brush writes them), so a
// point without one gets the ground's slope from its window neighbours, and
// the patch is lit like the ground around it.
bool NearWindowCorner(const SceneWorld& world, int column, int row, StripVertex* out);

// Whether a screen box from the clip extents is a pick candidate for the
// release point (cx, cy): on screen, and the point more than 5 pixels inside.
bool IsPickCandidate(float minX, float maxX, float minY, float maxY, int cx, int cy);
