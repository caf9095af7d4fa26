// The demo house: models built from boxes and quads, the room map files laid
// out exactly as the room viewer reads them, and the house's bitmaps.
#include "dataset/demo_house.h"

#include <iconv.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "dataset/file_writers.h"
#include "dataset/picture.h"
#include "dataset/textures.h"
#include "dataset/xfile_writer.h"

namespace dataset {
namespace {

using V3 = std::array<float, 3>;

constexpr float kWallHeight = 2.6f;
constexpr float kDoorHeight = 2.1f;
constexpr float kWallInset = 0.05f;  // walls of neighbouring rooms stand apart
constexpr float kTerrace = 0.3f;     // the plinth reaches this far beyond the rooms
constexpr float kLevelHeight = 0.00275f;
constexpr int kGridSide = 150;
constexpr int kDaisCode = 40;  // the study's raised floor, in height codes

V3 Sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Cross(V3 a, V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(V3 a) { return std::sqrt(Dot(a, a)); }

// One model: triangles with per-face normals and per-vertex texture
// coordinates, grouped by material.
class MeshBuilder {
 public:
  explicit MeshBuilder(std::string name) { mesh_.name = std::move(name); }

  int Material(const std::string& texture, std::array<float, 4> colour = {1, 1, 1, 1},
               float power = 0) {
    const std::string key = texture + "/" + std::to_string(colour[0]) + std::to_string(colour[1]) +
                            std::to_string(colour[2]) + std::to_string(colour[3]);
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    XMaterialSpec m;
    m.faceColor = colour;
    m.power = power;
    m.texture = texture;
    mesh_.materials.push_back(m);
    const int i = static_cast<int>(mesh_.materials.size()) - 1;
    index_[key] = i;
    return i;
  }

  // The quad a, b, c, d (in order round it) facing along `normal`; texture
  // u runs along a->b and v along a->d, one repeat per `tile` units.
  void Quad(V3 a, V3 b, V3 c, V3 d, V3 normal, int material, float tile = 1.0f) {
    const float lu = Length(Sub(b, a)) / tile, lv = Length(Sub(d, a)) / tile;
    std::array<std::array<float, 2>, 4> uv{{{0, lv}, {lu, lv}, {lu, 0}, {0, 0}}};
    std::array<V3, 4> p{a, b, c, d};
    // Front faces wind clockwise as seen from the side they face.
    if (Dot(Cross(Sub(b, a), Sub(c, a)), normal) < 0) {
      std::swap(p[1], p[3]);
      std::swap(uv[1], uv[3]);
    }
    const uint32_t base = static_cast<uint32_t>(mesh_.positions.size());
    for (int i = 0; i < 4; ++i) {
      mesh_.positions.push_back(p[i]);
      mesh_.texCoords.push_back(uv[i]);
    }
    // One normal per corner: the loader makes one vertex per normal entry.
    const float n = Length(normal);
    for (int i = 0; i < 4; ++i) mesh_.normals.push_back({normal[0] / n, normal[1] / n, normal[2] / n});
    for (const auto& tri : {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{0, 2, 3}}) {
      mesh_.faces.push_back({base + tri[0], base + tri[1], base + tri[2]});
      mesh_.faceNormals.push_back({base + tri[0], base + tri[1], base + tri[2]});
      mesh_.faceMaterials.push_back(static_cast<uint32_t>(material));
    }
  }
  void TwoSided(V3 a, V3 b, V3 c, V3 d, V3 normal, int material, float tile = 1.0f) {
    Quad(a, b, c, d, normal, material, tile);
    Quad(a, b, c, d, {-normal[0], -normal[1], -normal[2]}, material, tile);
  }
  void Box(V3 lo, V3 hi, int material, float tile = 1.0f) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, material, tile);
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, material, tile);
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, material, tile);
    Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, material, tile);
    Quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}, material, tile);
    Quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}, material, tile);
  }

  std::vector<uint8_t> File() const {
    XModelSpec model;
    model.meshes.push_back(mesh_);
    return WriteXModel(model, false);
  }

 private:
  XMeshSpec mesh_;
  std::map<std::string, int> index_;
};

struct Opening {
  float from, to;  // along the wall from its start
};

// A wall from (x0, z0) to (x1, z1) standing on the floor, with door-high
// openings; pushed by the inset toward `inside` (a unit direction).
void Wall(MeshBuilder& b, float x0, float z0, float x1, float z1, V3 inside,
          std::vector<Opening> openings, int material) {
  const float dx = x1 - x0, dz = z1 - z0, length = std::sqrt(dx * dx + dz * dz);
  const float ux = dx / length, uz = dz / length;
  const float ox = inside[0] * kWallInset, oz = inside[2] * kWallInset;
  auto at = [&](float s, float y) -> V3 { return {x0 + ux * s + ox, y, z0 + uz * s + oz}; };
  auto piece = [&](float s0, float s1, float y0, float y1) {
    if (s1 - s0 < 1e-3f || y1 - y0 < 1e-3f) return;
    b.TwoSided(at(s0, y0), at(s1, y0), at(s1, y1), at(s0, y1), inside, material, 1.3f);
  };
  float s = 0;
  for (const Opening& o : openings) {
    piece(s, o.from, 0, kWallHeight);
    piece(o.from, o.to, kDoorHeight, kWallHeight);
    s = o.to;
  }
  piece(s, length, 0, kWallHeight);
}

// A room: its floor and ceiling over the rectangle and its four walls
// (south, east, north, west) with their openings.
void Room(MeshBuilder& b, float x0, float z0, float x1, float z1,
          const std::array<std::vector<Opening>, 4>& openings, const std::string& floorTexture) {
  const int floor = b.Material(floorTexture), wall = b.Material("hwall.bmp"),
            ceiling = b.Material("hceil.bmp"), skirting = b.Material("hwood.bmp");
  const float i = kWallInset;
  b.Quad({x0 + i, 0, z0 + i}, {x1 - i, 0, z0 + i}, {x1 - i, 0, z1 - i}, {x0 + i, 0, z1 - i},
         {0, 1, 0}, floor, 1.5f);
  // Seen from inside only: from above the house shows its rooms.
  b.Quad({x0 + i, kWallHeight, z0 + i}, {x1 - i, kWallHeight, z0 + i},
         {x1 - i, kWallHeight, z1 - i}, {x0 + i, kWallHeight, z1 - i}, {0, -1, 0}, ceiling, 2.0f);
  Wall(b, x0, z0, x1, z0, {0, 0, 1}, openings[0], wall);
  Wall(b, x1, z0, x1, z1, {-1, 0, 0}, openings[1], wall);
  Wall(b, x0, z1, x1, z1, {0, 0, -1}, openings[2], wall);
  Wall(b, x0, z0, x0, z1, {1, 0, 0}, openings[3], wall);
  // Wall tops, so the walls read as walls from above.
  const float t = kWallHeight;
  b.Quad({x0, t, z0}, {x1, t, z0}, {x1, t, z0 + i}, {x0, t, z0 + i}, {0, 1, 0}, skirting);
  b.Quad({x0, t, z1 - i}, {x1, t, z1 - i}, {x1, t, z1}, {x0, t, z1}, {0, 1, 0}, skirting);
  b.Quad({x0, t, z0}, {x0 + i, t, z0}, {x0 + i, t, z1}, {x0, t, z1}, {0, 1, 0}, skirting);
  b.Quad({x1 - i, t, z0}, {x1, t, z0}, {x1, t, z1}, {x1 - i, t, z1}, {0, 1, 0}, skirting);
}

// Rooms of the house, in its own coordinates.
struct Rect {
  float x0, z0, x1, z1;
};
constexpr Rect kHall{0, 0, 6, 5};
constexpr Rect kBedroom{6, 0, 10, 5};
constexpr Rect kStudy{3, 5, 10, 9};
constexpr Rect kDais{7.5f, 6.5f, 10, 9};
constexpr Rect kPlinth{-kTerrace, -kTerrace, kHouseWidth + kTerrace, kHouseDepth + kTerrace};
// Doorways: hall to bedroom on x = 6, hall to study on z = 5, the entrance on z = 0.
constexpr float kDoor1Z0 = 2.0f, kDoor1Z1 = 3.0f;
constexpr float kDoor2X0 = 4.5f, kDoor2X1 = 5.5f;
constexpr float kEntranceX0 = 2.5f, kEntranceX1 = 3.5f;

std::vector<uint8_t> HallModel() {
  MeshBuilder b("hall");
  Room(b, kHall.x0, kHall.z0, kHall.x1, kHall.z1,
       {{{{kEntranceX0, kEntranceX1}}, {{kDoor1Z0, kDoor1Z1}}, {{kDoor2X0, kDoor2X1}}, {}}},
       "hfloor.bmp");
  // The doorways' reveals, the full depth of both walls: a closed door leaves
  // no chink to the undrawn room behind it.
  const int wall = b.Material("hwall.bmp");
  const float d = kWallInset;
  auto revealZ = [&](float x, float z0, float z1) {  // a doorway in a wall along z, at x
    b.TwoSided({x - d, 0, z0}, {x + d, 0, z0}, {x + d, kDoorHeight, z0}, {x - d, kDoorHeight, z0}, {0, 0, 1}, wall);
    b.TwoSided({x - d, 0, z1}, {x + d, 0, z1}, {x + d, kDoorHeight, z1}, {x - d, kDoorHeight, z1}, {0, 0, 1}, wall);
    b.TwoSided({x - d, kDoorHeight, z0}, {x + d, kDoorHeight, z0}, {x + d, kDoorHeight, z1},
               {x - d, kDoorHeight, z1}, {0, 1, 0}, wall);
  };
  auto revealX = [&](float z, float x0, float x1, float inner, float outer) {  // along x, at z
    b.TwoSided({x0, 0, z - inner}, {x0, 0, z + outer}, {x0, kDoorHeight, z + outer}, {x0, kDoorHeight, z - inner}, {1, 0, 0}, wall);
    b.TwoSided({x1, 0, z - inner}, {x1, 0, z + outer}, {x1, kDoorHeight, z + outer}, {x1, kDoorHeight, z - inner}, {1, 0, 0}, wall);
    b.TwoSided({x0, kDoorHeight, z - inner}, {x1, kDoorHeight, z - inner}, {x1, kDoorHeight, z + outer},
               {x0, kDoorHeight, z + outer}, {0, 1, 0}, wall);
  };
  revealZ(kHall.x1, kDoor1Z0, kDoor1Z1);
  revealX(kHall.z1, kDoor2X0, kDoor2X1, d, d);
  revealX(kHall.z0, kEntranceX0, kEntranceX1, 0, d);
  // The stone plinth the house stands on (the house floor sits 9 units above
  // the ground point it is placed at), its top a terrace round the rooms.
  const int stone = b.Material("hstone.bmp");
  b.Box({kPlinth.x0, -kHouseRaise, kPlinth.z0}, {kPlinth.x1, -0.02f, kPlinth.z1}, stone, 2.0f);
  return b.File();
}

std::vector<uint8_t> BedroomModel() {
  MeshBuilder b("bedroom");
  Room(b, kBedroom.x0, kBedroom.z0, kBedroom.x1, kBedroom.z1,
       {{{}, {}, {}, {{kDoor1Z0 - kBedroom.z0, kDoor1Z1 - kBedroom.z0}}}}, "hcarpet.bmp");
  return b.File();
}

std::vector<uint8_t> StudyModel() {
  MeshBuilder b("study");
  Room(b, kStudy.x0, kStudy.z0, kStudy.x1, kStudy.z1,
       {{{{kDoor2X0 - kStudy.x0, kDoor2X1 - kStudy.x0}}, {}, {}, {}}}, "hfloor.bmp");
  // A raised corner for the desk: one step up.
  const int wood = b.Material("hwood.bmp");
  b.Box({kDais.x0, 0.0f, kDais.z0}, {kDais.x1 - kWallInset, kDaisCode * kLevelHeight,
                                     kDais.z1 - kWallInset},
        wood, 1.0f);
  return b.File();
}

// Furniture, each an arrangement of boxes.
std::vector<uint8_t> Furniture(const std::string& name,
                               const std::function<void(MeshBuilder&)>& make) {
  MeshBuilder b(name);
  make(b);
  return b.File();
}

void Legs(MeshBuilder& b, float x0, float z0, float x1, float z1, float top, float w, int m) {
  for (int i = 0; i < 4; ++i) {
    const float x = i & 1 ? x1 - w : x0, z = i & 2 ? z1 - w : z0;
    b.Box({x, 0, z}, {x + w, top, z + w}, m);
  }
}

// A door leaf filling a doorway, with a handle; along x or along z.
std::vector<uint8_t> DoorModel(const std::string& name, bool alongX, float fixed, float from,
                               float to) {
  MeshBuilder b(name);
  const int wood = b.Material("hdoor.bmp"), brass = b.Material("", {0.85f, 0.7f, 0.3f, 1}, 20);
  const float t = 0.025f, h = kDoorHeight - 0.004f;
  if (alongX) {
    b.Box({from + 0.002f, 0, fixed - t}, {to - 0.002f, h, fixed + t}, wood, 1.0f);
    b.Box({to - 0.15f, 0.95f, fixed - t - 0.05f}, {to - 0.1f, 1.0f, fixed + t + 0.05f}, brass);
  } else {
    b.Box({fixed - t, 0, from + 0.002f}, {fixed + t, h, to - 0.002f}, wood, 1.0f);
    b.Box({fixed - t - 0.05f, 0.95f, to - 0.15f}, {fixed + t + 0.05f, 1.0f, to - 0.1f}, brass);
  }
  return b.File();
}

const std::array<float, 4> kFabric{0.35f, 0.45f, 0.6f, 1}, kDark{0.12f, 0.12f, 0.14f, 1},
    kWhite{0.9f, 0.9f, 0.88f, 1}, kLeaf{0.2f, 0.5f, 0.2f, 1}, kPot{0.6f, 0.35f, 0.25f, 1},
    kShade{1.0f, 0.95f, 0.8f, 1}, kLinen{0.85f, 0.82f, 0.75f, 1};

// The 19 model files in the order of the viewer's model list (slots 5 to
// 23); door.x stands in both of the last two slots.
std::vector<std::pair<std::string, std::vector<uint8_t>>> HouseModels() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  auto add = [&](const char* name, std::vector<uint8_t> bytes) { out.push_back({name, std::move(bytes)}); };
  add("cketing.x", HallModel());
  add("wo1190.x", BedroomModel());
  add("wo1402.x", StudyModel());
  add("wei377.x", Furniture("sofa", [](MeshBuilder& b) {
        const int f = b.Material("hfabric.bmp", kFabric);
        b.Box({0.4f, 0.1f, 3.9f}, {2.6f, 0.45f, 4.6f}, f, 0.5f);
        b.Box({0.4f, 0.45f, 4.4f}, {2.6f, 0.9f, 4.6f}, f, 0.5f);
        b.Box({0.4f, 0.45f, 3.9f}, {0.6f, 0.65f, 4.4f}, f, 0.5f);
        b.Box({2.4f, 0.45f, 3.9f}, {2.6f, 0.65f, 4.4f}, f, 0.5f);
        Legs(b, 0.45f, 3.95f, 2.55f, 4.55f, 0.1f, 0.06f, b.Material("", kDark));
      }));
  add("wei445.x", Furniture("table", [](MeshBuilder& b) {
        const int w = b.Material("hwood.bmp");
        b.Box({1.9f, 0.42f, 2.4f}, {3.1f, 0.46f, 3.1f}, w);
        Legs(b, 1.95f, 2.45f, 3.05f, 3.05f, 0.42f, 0.06f, w);
      }));
  add("chufang.x", Furniture("counter", [](MeshBuilder& b) {
        b.Box({3.4f, 0, 8.3f}, {6.6f, 0.88f, 8.9f}, b.Material("", kWhite));
        b.Box({3.38f, 0.88f, 8.26f}, {6.62f, 0.92f, 8.92f}, b.Material("hstone.bmp"), 0.7f);
        b.Box({3.4f, 1.5f, 8.55f}, {6.6f, 2.2f, 8.9f}, b.Material("", kWhite));
      }));
  add("cjiaju.x", Furniture("shelf", [](MeshBuilder& b) {
        const int w = b.Material("hwood.bmp"), books = b.Material("hbooks.bmp");
        b.Box({0.1f, 0, 0.8f}, {0.45f, 2.0f, 0.84f}, w);
        b.Box({0.1f, 0, 2.56f}, {0.45f, 2.0f, 2.6f}, w);
        b.Box({0.1f, 0, 0.8f}, {0.12f, 2.0f, 2.6f}, w);
        for (int s = 0; s < 5; ++s) {
          const float y = 0.05f + s * 0.48f;
          b.Box({0.1f, y, 0.84f}, {0.45f, y + 0.03f, 2.56f}, w);
          if (s < 4) b.Box({0.14f, y + 0.03f, 0.9f}, {0.38f, y + 0.33f, 2.5f}, books, 0.6f);
        }
      }));
  add("wo1190-m.x", Furniture("bed", [](MeshBuilder& b) {
        const int w = b.Material("hwood.bmp"), linen = b.Material("", kLinen),
                  cover = b.Material("hfabric.bmp", {0.7f, 0.35f, 0.3f, 1});
        b.Box({7.8f, 0, 0.2f}, {9.7f, 0.35f, 2.4f}, w);
        b.Box({7.85f, 0.35f, 0.25f}, {9.65f, 0.55f, 2.35f}, linen);
        b.Box({7.84f, 0.55f, 0.9f}, {9.66f, 0.58f, 2.36f}, cover, 0.6f);
        b.Box({8.0f, 0.55f, 0.3f}, {9.5f, 0.68f, 0.7f}, linen);
        b.Box({7.8f, 0, 0.12f}, {9.7f, 1.0f, 0.2f}, w);
      }));
  add("wo1190-mf.x", Furniture("wardrobe", [](MeshBuilder& b) {
        b.Box({8.2f, 0, 4.3f}, {9.8f, 2.2f, 4.9f}, b.Material("hwood.bmp"), 0.8f);
        b.Box({8.98f, 0.2f, 4.26f}, {9.02f, 2.0f, 4.3f}, b.Material("", kDark));
      }));
  add("wo1402-m.x", Furniture("desk", [](MeshBuilder& b) {
        const float y = kDaisCode * kLevelHeight;
        const int w = b.Material("hwood.bmp");
        b.Box({8.0f, y + 0.72f, 8.0f}, {9.8f, y + 0.76f, 8.85f}, w);
        b.Box({8.0f, y, 8.0f}, {8.5f, y + 0.72f, 8.85f}, w);
        b.Box({9.74f, y, 8.0f}, {9.8f, y + 0.72f, 8.85f}, w);
        b.Box({8.9f, y + 0.76f, 8.5f}, {9.5f, y + 1.15f, 8.55f}, b.Material("", kDark));
      }));
  add("wo1402-mf.x", Furniture("chair", [](MeshBuilder& b) {
        const float y = kDaisCode * kLevelHeight;
        const int f = b.Material("hfabric.bmp", kFabric);
        b.Box({8.9f, y + 0.42f, 7.3f}, {9.4f, y + 0.48f, 7.8f}, f, 0.4f);
        b.Box({8.9f, y + 0.48f, 7.25f}, {9.4f, y + 0.95f, 7.3f}, f, 0.4f);
        Legs(b, 8.92f, 7.32f, 9.38f, 7.78f, 0.42f + y, 0.04f, b.Material("", kDark));
      }));
  add("wei377-m.x", Furniture("tv", [](MeshBuilder& b) {
        b.Box({0.6f, 0, 0.3f}, {2.0f, 0.5f, 0.75f}, b.Material("hwood.bmp"));
        b.Box({0.75f, 0.5f, 0.45f}, {1.85f, 1.2f, 0.55f}, b.Material("", kDark, 30));
      }));
  add("wei377-mf.x", Furniture("rug", [](MeshBuilder& b) {
        b.Quad({1.5f, 0.006f, 1.8f}, {3.5f, 0.006f, 1.8f}, {3.5f, 0.006f, 3.6f},
               {1.5f, 0.006f, 3.6f}, {0, 1, 0}, b.Material("hrug.bmp"), 2.0f);
      }));
  add("wei445-m.x", Furniture("floorlamp", [](MeshBuilder& b) {
        const int metal = b.Material("", kDark, 20);
        b.Box({5.25f, 0, 0.45f}, {5.55f, 0.03f, 0.75f}, metal);
        b.Box({5.38f, 0.03f, 0.58f}, {5.42f, 1.5f, 0.62f}, metal);
        b.Box({5.2f, 1.5f, 0.4f}, {5.6f, 1.8f, 0.8f}, b.Material("", kShade));
      }));
  add("wei445-mf.x", Furniture("plant", [](MeshBuilder& b) {
        b.Box({6.4f, 0, 4.3f}, {6.75f, 0.35f, 4.65f}, b.Material("", kPot));
        const int leaf = b.Material("", kLeaf);
        b.Box({6.45f, 0.35f, 4.35f}, {6.7f, 1.0f, 4.6f}, leaf);
        b.Box({6.35f, 0.7f, 4.25f}, {6.8f, 1.2f, 4.7f}, leaf);
      }));
  add("chufang-m.x", Furniture("dining", [](MeshBuilder& b) {
        const int w = b.Material("hwood.bmp");
        b.Box({3.6f, 0.72f, 6.6f}, {5.0f, 0.76f, 7.6f}, w);
        Legs(b, 3.65f, 6.65f, 4.95f, 7.55f, 0.72f, 0.06f, w);
        for (float z : {6.8f, 7.2f}) {
          b.Box({3.3f, 0.42f, z}, {3.7f, 0.46f, z + 0.35f}, w);
          b.Box({3.3f, 0.46f, z}, {3.34f, 0.9f, z + 0.35f}, w);
          Legs(b, 3.32f, z + 0.02f, 3.68f, z + 0.33f, 0.42f, 0.03f, w);
        }
      }));
  add("chufang-mf.x", DoorModel("door2", true, kStudy.z0, kDoor2X0, kDoor2X1));
  add("door.x", DoorModel("door1", false, kBedroom.x0, kDoor1Z0, kDoor1Z1));
  return out;
}

// Object records of maps\mapstru.nck.
struct ObjectSpec {
  int32_t model;
  V3 position;
  V3 scale{1, 1, 1};
  uint32_t flags = 0;
  int32_t animState = 0;
  int32_t programIndex = 0;
  int32_t sound = -1;  // 1 and 2: the screen's left and right sound follow the object
};

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, v);
}

std::vector<uint8_t> ObjectFile(const std::vector<ObjectSpec>& objects) {
  std::vector<uint8_t> b;
  Put32(b, static_cast<uint32_t>(objects.size()));
  b.resize(20, 0);
  for (const ObjectSpec& o : objects) {
    Put32(b, 0);  // table word
    Put32(b, static_cast<uint32_t>(o.model));
    for (float f : o.position) PutF32(b, f);
    for (int i = 0; i < 3; ++i) PutF32(b, 0);  // rotation
    for (float f : o.scale) PutF32(b, f);
    Put32(b, 0);         // clip
    PutF32(b, 0);        // animTime
    Put32(b, static_cast<uint32_t>(o.animState));
    Put32(b, 0);         // expiry
    Put32(b, static_cast<uint32_t>(o.sound));
    Put32(b, o.flags);
    Put32(b, static_cast<uint32_t>(o.programIndex));
    Put32(b, 0);  // content list
    Put32(b, 0);  // membership
  }
  return b;
}

std::vector<ObjectSpec> HouseObjects() {
  // Model objects sit at their model's centre whatever the record says; the
  // centres are given anyway, so the file reads true.
  std::vector<ObjectSpec> o = {
      {5, {5.0f, -4.7f, 4.5f}, {1, 1, 1}, 0x40},
      {6, {8.0f, 1.3f, 2.5f}, {1, 1, 1}, 0x40},
      {7, {6.5f, 1.3f, 7.0f}, {1, 1, 1}, 0x40},
      {22, {6.0f, 1.03f, 2.5f}, {1, 1, 1}, 0x20, 1},
      {21, {5.0f, 1.03f, 5.0f}, {1, 1, 1}, 0x20, 1},
  };
  for (int model = 8; model <= 20; ++model) o.push_back({model, {0, 0, 0}});
  // The television's cabinet carries the video's right channel, the screen
  // itself its left one.
  for (ObjectSpec& spec : o)
    if (spec.model == 16) spec.sound = 2;
  // Lamps (their scale is their colour), the video screen on the cabinet and
  // a program link on the desk.
  o.push_back({2, {5.4f, 1.7f, 0.6f}, {1.0f, 0.85f, 0.6f}});
  o.push_back({2, {8.0f, 2.3f, 2.5f}, {0.9f, 0.9f, 1.0f}});
  o.push_back({2, {6.5f, 2.3f, 7.0f}, {1.0f, 0.95f, 0.85f}});
  o.push_back({0, {1.3f, 0.85f, 0.5f}, {1, 1, 1}, 0, 0, 0, 1});
  o.push_back({3, {9.2f, 0.9f, 8.4f}, {1, 1, 1}, 0x08, 0, 1});
  return o;
}

std::string Cp936(const std::string& utf8) {
  iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return utf8;
  out.resize(out.size() - ol);
  return out;
}

void PutText(std::vector<uint8_t>& b, const std::string& text) {
  std::string field = text.substr(0, 255);
  field.resize(256, '\0');
  b.insert(b.end(), field.begin(), field.end());
}

// The program links: the saver's own settings sheet and a few programs a
// desktop has, each on the icon panel's first page (the icon panel's column
// 4 turns pages).
struct LinkSpec {
  const char* name;  // UTF-8, stored as code page 936
  const char* commandLine;
};
const LinkSpec kLinks[] = {
    {"设置", "skyrondo /c"},
    {"Vim", "vim"},
    {"Python", "python3"},
    {"图片", "display-im6.q16"},
    {"Terminal", "xterm"},
};
constexpr int kLinkCount = static_cast<int>(sizeof(kLinks) / sizeof(kLinks[0]));

std::vector<uint8_t> LinkFile(const float camera[6]) {
  std::vector<uint8_t> body;
  for (const LinkSpec& l : kLinks) {
    Put32(body, 0);
    body.resize(body.size() + 12, 0);
    PutText(body, Cp936(l.name));
    PutText(body, l.commandLine);
    PutText(body, "");
  }
  Put32(body, 0);  // icon panel page base
  Put32(body, 0);  // page
  // The icon panel's starting layout on every page: icon 5j + k in cell
  // (j, k), column 4 the page icons; the links fill the first page's icons
  // from 0, and page 2 shows the settings sheet once more.
  constexpr int kPlane = 125;
  std::vector<int32_t> cellX(kPlane), cellY(kPlane), pageLink(kPlane), cellIcon(kPlane), program(kPlane, 0);
  std::vector<float> offsetX(kPlane), offsetY(kPlane);
  for (int i = 0; i < kPlane; ++i) {
    const int icon = i % 25, j = icon / 5, k = icon % 5;
    cellX[i] = j, cellY[i] = k, cellIcon[i] = icon;
    pageLink[i] = j == 4 ? k + 1 : 0;
    offsetX[i] = 0.55f * static_cast<float>(j), offsetY[i] = 0.55f * static_cast<float>(k);
  }
  for (int n = 0; n < kLinkCount; ++n) program[n == 4 ? 6 : n] = n + 1;
  program[25] = 1;
  for (const auto* plane : {&cellX, &cellY, &pageLink, &cellIcon})
    for (int32_t v : *plane) Put32(body, static_cast<uint32_t>(v));
  for (float v : offsetX) PutF32(body, v);
  for (float v : offsetY) PutF32(body, v);
  for (int32_t v : program) Put32(body, static_cast<uint32_t>(v));
  for (int i = 0; i < 6; ++i) PutF32(body, camera[i]);
  std::vector<uint8_t> b;
  Put32(b, static_cast<uint32_t>(body.size()));
  Put32(b, static_cast<uint32_t>(kLinkCount));
  b.resize(24, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Floors at code 0 (the study's dais one step up), walls as code 255 on
// level 0; levels 1 to 3 have no floor. Laid out as the viewer lays out the
// grid: the rooms' span (the plinth) centred with 140 cells across.
std::vector<uint8_t> AreaFile() {
  const float spanX = kPlinth.x1 - kPlinth.x0, spanZ = kPlinth.z1 - kPlinth.z0;
  const float cell = std::max(spanX, spanZ) / (kGridSide - 10);
  const float ox = kPlinth.x0 - (kGridSide * cell - spanX) / 2;
  const float oz = kPlinth.z0 - (kGridSide * cell - spanZ) / 2;
  struct Segment {
    float x0, z0, x1, z1;
    std::vector<Opening> openings;
  };
  const std::vector<Segment> walls = {
      {0, 0, 6, 0, {{kEntranceX0, kEntranceX1}}},
      {0, 0, 0, 5, {}},
      {6, 0, 6, 5, {{kDoor1Z0, kDoor1Z1}}},
      {0, 5, 10, 5, {{kDoor2X0, kDoor2X1}}},
      {6, 0, 10, 0, {}},
      {10, 0, 10, 9, {}},
      {3, 5, 3, 9, {}},
      {3, 9, 10, 9, {}},
  };
  const float reach = 0.18f;  // how close the eye may come to a wall
  std::vector<uint8_t> b;
  for (int r = 0; r < kGridSide; ++r)
    for (int c = 0; c < kGridSide; ++c) {
      const float x = ox + (c + 0.5f) * cell, z = oz + (r + 0.5f) * cell;
      uint32_t code = 0;
      if (x > kDais.x0 && z > kDais.z0 && x < kDais.x1 && z < kDais.z1) code = kDaisCode;
      for (const Segment& w : walls) {
        const bool alongX = w.z0 == w.z1;
        const float across = alongX ? z - w.z0 : x - w.x0;
        const float along = alongX ? x - w.x0 : z - w.z0;
        const float length = alongX ? w.x1 - w.x0 : w.z1 - w.z0;
        if (std::fabs(across) > reach || along < -reach || along > length + reach) continue;
        bool open = false;
        for (const Opening& o : w.openings) open = open || (along > o.from + 0.05f && along < o.to - 0.05f);
        if (!open) code = 255;
      }
      Put32(b, code | 0xFFFFFF00u);
    }
  return b;
}

std::vector<uint8_t> BackupTable() {
  std::vector<uint8_t> b;
  Put32(b, 0);
  for (int k = 0; k < 10; ++k) {
    Put32(b, static_cast<uint32_t>(k));
    const uint16_t time[8] = {2026, 12, 4, 17, 21, 0, 0, 0};
    for (uint16_t v : time) b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
  }
  return b;
}

// Procedural bitmaps of the house.
Picture Planks(int size, Rgb light, Rgb dark, uint32_t seed, int boards) {
  Picture p(size, size);
  Noise n(seed);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int board = x * boards / size;
      const float grain = n.Fractal(x * 0.02f + board * 3.1f, y * 0.25f, 0, 3, 0.5f);
      float t = 0.5f + 0.5f * grain;
      if (x % (size / boards) == 0) t = 0.0f;  // the gap between boards
      p.Set(x, y, Mix(dark, light, t * 0.8f + 0.1f * ((board * 7) % 3)));
    }
  return p;
}

Picture Speckled(int size, Rgb base, float amount, uint32_t seed) {
  Picture p(size, size);
  Noise n(seed);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      p.Set(x, y, Scale(base, 1.0f + amount * n.Fractal(x * 0.08f, y * 0.08f, 0, 4, 0.6f)));
  return p;
}

Picture WallPaper(int size) {
  Picture p = Speckled(size, {0.86f, 0.82f, 0.72f}, 0.05f, 71);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x % 32) < 2) p.Set(x, y, Scale(p.Get(x, y), 0.92f));
  return p;
}

Picture Books(int size) {
  Picture p(size, size);
  static const Rgb kSpines[] = {{0.55f, 0.1f, 0.1f}, {0.1f, 0.25f, 0.5f}, {0.15f, 0.4f, 0.2f},
                                {0.6f, 0.5f, 0.2f}, {0.3f, 0.2f, 0.4f}};
  for (int x = 0; x < size; ++x) {
    const Rgb c = kSpines[(x / 9 + x / 23) % 5];
    for (int y = 0; y < size; ++y) p.Set(x, y, (y % 40 < 4) ? Scale(c, 0.6f) : c);
  }
  return p;
}

Picture Rug(int size) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int e = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
      const bool band = e > 6 && e < 14;
      const bool diamond = std::abs(x - size / 2) + std::abs(y - size / 2) < size / 4;
      p.Set(x, y, band ? Rgb{0.8f, 0.7f, 0.4f} : diamond ? Rgb{0.2f, 0.3f, 0.5f} : Rgb{0.55f, 0.15f, 0.12f});
    }
  return p;
}

Picture Door(int size) {
  Picture p = Planks(size, {0.6f, 0.42f, 0.25f}, {0.35f, 0.22f, 0.12f}, 83, 1);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool frame = x < 6 || x >= size - 6 || y < 6 || y >= size - 6 || (y > size / 2 - 3 && y < size / 2 + 3);
      if (frame) p.Set(x, y, Scale(p.Get(x, y), 0.8f));
    }
  return p;
}

// The house's map picture: the rooms and walls from above.
Picture FloorPlan(int size) {
  Picture p(size, size);
  const float s = size / (kHouseWidth + 2 * kTerrace);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float hx = x / s + kPlinth.x0, hz = kPlinth.z1 - y / s;
      Rgb c{0.55f, 0.55f, 0.5f};
      auto in = [&](const Rect& r) { return hx >= r.x0 && hx <= r.x1 && hz >= r.z0 && hz <= r.z1; };
      if (in(kHall)) c = {0.75f, 0.6f, 0.4f};
      if (in(kBedroom)) c = {0.6f, 0.45f, 0.5f};
      if (in(kStudy)) c = {0.7f, 0.65f, 0.45f};
      p.Set(x, y, c);
    }
  return p;
}

}  // namespace

HousePlacement ChooseHousePlacement(const std::vector<float>& heights, int w, int h,
                                    float cellSize, float topHeight) {
  constexpr float kSea = 0.12f;
  auto world = [&](int c, int r) {
    const float v = heights[static_cast<size_t>(r) * w + c];
    return v <= kSea ? 0.0f : (v - kSea) / (1 - kSea) * topHeight;
  };
  HousePlacement best;
  float bestScore = 1e30f;
  for (int r = h / 4; r < h * 3 / 4; ++r)
    for (int c = w / 4; c < w * 3 / 4; ++c) {
      const float a = world(c, r), b = world(c + 1, r), d = world(c, r + 1), e = world(c + 1, r + 1);
      if (std::min(std::min(a, b), std::min(d, e)) < 30.0f) continue;  // dry land only
      const float slope = std::max(std::max(a, b), std::max(d, e)) - std::min(std::min(a, b), std::min(d, e));
      const float dc = c - w / 2.0f, dr = r - h / 2.0f;
      const float score = slope * 4 + std::sqrt(dc * dc + dr * dr);
      if (score < bestScore) {
        bestScore = score;
        best.x = (c + 0.5f) * cellSize;
        best.z = -(r + 0.5f) * cellSize;
        best.y = (a + b + d + e) / 4;
      }
    }
  return best;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoHouseFiles(
    const HousePlacement& placement) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (auto& [name, bytes] : HouseModels()) out.push_back({"house2/x/" + name, std::move(bytes)});
  // The start camera: on the terrace before the entrance (inside the floor
  // grid, so the walking eye stands on the house floor), looking into the hall.
  const float camera[6] = {placement.x + 3.0f, placement.y + kHouseRaise + 1.2f,
                           placement.z - 0.2f, 0.08f, 0.0f, 0.0f};
  const std::vector<uint8_t> objects = ObjectFile(HouseObjects());
  const std::vector<uint8_t> links = LinkFile(camera);
  out.push_back({"house2/maps/maparea.nck", AreaFile()});
  out.push_back({"house2/maps/mapstru.nck", objects});
  out.push_back({"house2/maps/maplink.nck", links});
  out.push_back({"house2/SaveBackup/back.nck", BackupTable()});
  out.push_back({"house2/SaveBackup/mapstruinit.nck", objects});
  out.push_back({"house2/SaveBackup/maplinkinit.nck", links});
  out.push_back({"house2/mapinfo.bmp", EncodeBitmap24(FloorPlan(150))});
  out.push_back({"bmp1/hfloor.bmp", EncodeBitmap24(Planks(128, {0.72f, 0.52f, 0.3f}, {0.45f, 0.3f, 0.16f}, 61, 4))});
  out.push_back({"bmp1/hwood.bmp", EncodeBitmap24(Planks(128, {0.55f, 0.36f, 0.2f}, {0.35f, 0.2f, 0.1f}, 62, 2))});
  out.push_back({"bmp1/hdoor.bmp", EncodeBitmap24(Door(128))});
  out.push_back({"bmp1/hwall.bmp", EncodeBitmap24(WallPaper(128))});
  out.push_back({"bmp1/hceil.bmp", EncodeBitmap24(Speckled(64, {0.92f, 0.92f, 0.9f}, 0.03f, 72))});
  out.push_back({"bmp1/hcarpet.bmp", EncodeBitmap24(Speckled(128, {0.45f, 0.5f, 0.6f}, 0.12f, 73))});
  out.push_back({"bmp1/hstone.bmp", EncodeBitmap24(Speckled(128, {0.6f, 0.58f, 0.55f}, 0.25f, 74))});
  out.push_back({"bmp1/hfabric.bmp", EncodeBitmap24(Speckled(64, {0.85f, 0.85f, 0.85f}, 0.1f, 75))});
  out.push_back({"bmp1/hbooks.bmp", EncodeBitmap24(Books(128))});
  out.push_back({"bmp1/hrug.bmp", EncodeBitmap24(Rug(128))});
  return out;
}

}  // namespace dataset
