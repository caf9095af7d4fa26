// The hidden map editor: right-click placement of decorations, map objects
// (chains included) and decoration items at the picked terrain point, and
// the left-button brushes that shape heights and paint texture classes.
#include <algorithm>
#include <array>
#include <cmath>

#include "frame/input_state.h"
#include "roomview/room_viewer.h"
#include "units/group_definitions.h"
#include "units/mesh_table.h"
#include "units/puff_ring.h"
#include "units/sprite_effects.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

// The clamp keeps the value within what an int can hold, since casting a larger float is
// undefined.
int Trunc(float v) { return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f)); }

uint32_t ClassOf(uint32_t word) { return (word & kCellClassMask) >> kCellClassShift; }

// Cross product of the edge vectors (a - v) x (b - v), both from v.
Vector3 EdgeNormal(const NearVertex& v, const NearVertex& a, const NearVertex& b) {
  const float ax = a.x - v.x, ay = a.y - v.y, az = a.z - v.z;
  const float bx = b.x - v.x, by = b.y - v.y, bz = b.z - v.z;
  return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

}  // namespace

// The bounds check for the editor's grid access: null outside the grid or without one, so each
// caller tests the pointer before it writes.
uint32_t* SceneWorld::GridWord(int column, int row) const {
  if (!gHeightGrid || !InsideGrid(column, row)) return nullptr;
  const size_t at = static_cast<size_t>(column) + static_cast<size_t>(GridColumns()) * row;
  return at < HeightWordCount() ? gHeightGrid + at : nullptr;
}

// Shapes a square of editRadius cells a side around (x, d), with d = -z. With gEditOptionM1 set,
// each call adds to the present heights; otherwise the heights are set from the centre cell's. The
// near window's vertices follow the grid words, then normals and shades are rebuilt.
void SceneWorld::Brush(float x, float d) {
  const int n = editRadius;
  if (n < 1 || !(cellSize > 0.0f)) return;  // no square to shape
  const float a = static_cast<float>(editHeight);
  const int w = GridColumns(), h = GridRows();
  // Cell indices here are relative to the near window's origin; the origin is added back for each
  // grid access.
  const int ci = Trunc(x / cellSize) - nearOriginCol, cj = Trunc(d / cellSize) - nearOriginRow;
  const int half = (n - 1) / 2;
  // An even size reaches one cell farther on the high side: n = 4 covers ci - 1 to ci + 2.
  const int i0 = std::clamp(ci - half, 0, w - 1), i1 = std::clamp(ci - half + n - 1, 0, w - 1);
  const int j0 = std::clamp(cj - half, 0, h - 1), j1 = cj - half + n - 1;
  const int cjc = std::clamp(cj, 0, h - 1);
  // Read before the loop, which overwrites the centre's own word.
  const uint32_t* centre = GridWord(nearOriginCol + ci, nearOriginRow + cjc);
  const int base = centre ? static_cast<int>(*centre & kCellHeightMask) : 0;
  const float fn = static_cast<float>(n);

  const auto vertex = [this](int i, int j) -> NearVertex* {
    // Null outside the near window. The grid word is still changed there; only the visible vertex
    // is skipped.
    if (i < 0 || j < 0 || i >= nearCols || j >= nearRows) return nullptr;
    return NearVertexAt(nearOriginCol + i, nearOriginRow + j);
  };
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      const int gc = nearOriginCol + i, gr = nearOriginRow + j;
      uint32_t* word = GridWord(gc, gr);
      if (!word) continue;
      const float q = static_cast<float>((i - ci) * (i - ci) + (j - cjc) * (j - cjc));
      NearVertex* v = vertex(i, j);
      if (gEditOptionM1 != 0) {
        // The rise falls off with the squared distance q. With n = 4 and a = 80, the centre gets
        // 80 and a cell two away gets (1 - 4 * 1.5 / 16) * 80 = 50.
        const int dv = static_cast<int>((1.0f - q * 1.5f / (fn * fn)) * a);
        int64_t hh = static_cast<int64_t>(*word & kCellHeightMask) + dv;
        if (hh < 0 || hh > 65535) {
          // Pushed off the scale: a flat hole at 0, marked blue on the map.
          FlattenCell(gc, gr);
          // The four corners of the cell, (i, j) to (i + 1, j + 1), go down together so that the
          // hole has a level floor.
          for (int k = 0; k < 4; ++k)
            if (NearVertex* c = vertex(i + (k & 1), j + (k >> 1))) c->y = 0.0f;
          if (gTacticalMap) gTacticalMap->FillRect(gc, gr, gc + 2, gr + 2, 32);
          hh = 0;
          *word &= ~kCellHeightMask;
          continue;  // the hole's vertex stays at 0 like its word
        }
        *word = (*word & ~kCellHeightMask) | static_cast<uint32_t>(hh);
        // The vertex moves by the same step as its word, scaled to world units, and does not sink
        // below 0.
        if (v) v->y = std::max(0.0f, v->y + static_cast<float>(dv) * gHeightScale);
      } else {
        // Only cells marked flat and not land are shaped in this mode; PaintTextureClass with
        // editHeight 32 puts cells into that state.
        if ((*word & (kCellFlat | kCellLand)) != kCellFlat) continue;
        // A gentler slope than above: with n = 3 and a = 80, a corner at q = 2 gets base + 0.875 *
        // 80 = base + 70.
        const float fall = 1.0f - q / ((fn + 1.0f) * (fn + 1.0f));
        int64_t value = base + static_cast<int64_t>(fall * a);
        // A height that does not fit in 16 bits becomes 0; it is not held at the nearer limit.
        if (value < 0 || value > 65535) value = 0;
        *word = (*word & ~kCellHeightMask) | static_cast<uint32_t>(value);
        if (v) v->y = std::max(0.0f, static_cast<float>(value) * gHeightScale);
      }
    }
  }

  // Normals and shades of the shaped square, from the six triangles around
  // each vertex (grid split from upper right to lower left).
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      NearVertex* v = vertex(i, j);
      const NearVertex* right = vertex(i + 1, j);
      const NearVertex* lower = vertex(i, j + 1);
      const NearVertex* lowerLeft = vertex(i - 1, j + 1);
      const NearVertex* left = vertex(i - 1, j);
      const NearVertex* upper = vertex(i, j - 1);
      const NearVertex* upperRight = vertex(i + 1, j - 1);
      // A vertex on the window's edge lacks neighbours and keeps its old normal and shade.
      if (!v || !right || !lower || !lowerLeft || !left || !upper || !upperRight) continue;
      // The first neighbour is repeated at the end, so pair k, k + 1 also closes the ring for the
      // sixth triangle.
      const std::array<const NearVertex*, 7> ring{right, lower, lowerLeft, left, upper, upperRight,
                                                  right};
      Vector3 sum{};
      for (int k = 0; k < 6; ++k) {
        const Vector3 t = EdgeNormal(*v, *ring[k], *ring[k + 1]);
        // The cross products are not normalised first, so larger triangles weigh more in the sum.
        sum.x += t.x, sum.y += t.y, sum.z += t.z;
      }
      // The grid's rows run toward -z, so the normals come out facing down.
      const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
      if (len > 0.0f) v->nx = -sum.x / len, v->ny = -sum.y / len, v->nz = -sum.z / len;
      if (!gCamera || !gCamera->shadeMap) continue;
      const Vector3 na = EdgeNormal(*v, *right, *lower), nb = EdgeNormal(*v, *left, *upper);
      const float la = std::sqrt(na.x * na.x + na.y * na.y + na.z * na.z);
      const float lb = std::sqrt(nb.x * nb.x + nb.y * nb.y + nb.z * nb.z);
      // The vertex's place in the ring buffer, which is also the index of its pair of shade bytes.
      const size_t self = static_cast<size_t>(v - nearVertices.get());
      if (la > 0.0f)
        gCamera->shadeMap[2 * self] = static_cast<uint8_t>(std::clamp(255.0f * std::fabs(na.y) / la, 0.0f, 255.0f));
      // The triangle of v, left and upper lies in the cell up and to the left, so its shade goes
      // into that cell's second byte.
      const NearVertex* ul = vertex(i - 1, j - 1);
      if (ul && lb > 0.0f)
        gCamera->shadeMap[2 * static_cast<size_t>(ul - nearVertices.get()) + 1] =
            static_cast<uint8_t>(std::clamp(255.0f * std::fabs(nb.y) / lb, 0.0f, 255.0f));
    }
  }
}

// Paints a square of cells. editHeight 0 to 7 is the texture class to write, 32 marks the cells
// for Brush instead, and other values leave the grid as it is.
void SceneWorld::PaintTextureClass(float x, float d) {
  const int n = editRadius;
  const int w = GridColumns(), h = GridRows();
  // The clamps below keep two cells clear of each border, since the texture choice looks two cells
  // out. Below 5 cells their lower limit would exceed the upper one, which std::clamp does not
  // allow.
  if (n < 1 || !(cellSize > 0.0f) || w < 5 || h < 5) return;
  const int half = (n - 1) / 2;
  const int c0 = std::clamp(Trunc(x / cellSize) - half, 2, w - 3);
  const int c1 = std::clamp(Trunc(x / cellSize) - half + n - 1, 2, w - 3);
  const int r0 = std::clamp(Trunc(d / cellSize) - half, 2, h - 3);
  const int r1 = std::clamp(Trunc(d / cellSize) - half + n - 1, 2, h - 3);
  if (gTacticalMap) gTacticalMap->FillRect(c0, r0, c1, r1, editHeight);
  const auto cls = [this](int c, int r) {
    const uint32_t* word = GridWord(c, r);
    return word ? ClassOf(*word) : 0u;
  };
  const auto inWindow = [this](int c, int r) {
    // nearCols bounds the rows too, because the window is square.
    return c - nearOriginCol >= 0 && c - nearOriginCol < nearCols && r - nearOriginRow >= 0 &&
           r - nearOriginRow < nearCols;
  };
  for (int c = c0; c <= c1; ++c) {
    for (int r = r0; r <= r1; ++r) {
      uint32_t* word = GridWord(c, r);
      if (!word || ClassOf(*word) == 7) continue;  // water keeps its class
      if (editHeight >= 0 && editHeight < 8) {
        *word = (*word & ~kCellClassMask) | static_cast<uint32_t>(editHeight) << kCellClassShift;
        if (!inWindow(c, r)) continue;
        // A cell's class affects its four corner vertices. Each corner touches four cells: the top
        // byte of its colour is FF where all have one class and 10 where they differ. The other
        // colour bytes stay.
        for (int k = 0; k < 4; ++k) {
          const int vc = c + (k & 1), vr = r + (k >> 1);
          NearVertex* v = inWindow(vc, vr) ? NearVertexAt(vc, vr) : nullptr;
          if (!v) continue;
          const uint32_t own = cls(vc, vr);
          const bool same = own == cls(vc - 1, vr) && own == cls(vc, vr - 1) && own == cls(vc - 1, vr - 1);
          v->colour = (v->colour & 0x00FFFFFFu) | (same ? 0xFF000000u : 0x10000000u);
        }
        // The neighbours are redone as well, because their texture choice counts this cell's
        // class.
        for (int pc = c - 1; pc <= c + 1; ++pc) {
          for (int pr = r - 1; pr <= r + 1; ++pr) {
            const uint32_t k = cls(pc, pr);
            NearVertex* v = inWindow(pc, pr) ? NearVertexAt(pc, pr) : nullptr;
            if (k == 0 || !v) continue;
            std::array<int, 16> count{};
            for (int a = pc - 1; a <= pc + 1; ++a)
              for (int b = pr - 1; b <= pr + 1; ++b) ++count[cls(a, b) & 15];
            int second = -1;
            // Picks the most frequent class below k among the nine cells. The strict comparison
            // gives a tie to the lower class.
            for (uint32_t s = 0; s < k; ++s)
              if (count[s] > 0 && (second < 0 || count[s] > count[static_cast<size_t>(second)]))
                second = static_cast<int>(s);
            // Packs the one or two classes into a number: class 3 alone gives 0x10030, class 3
            // with class 1 as second gives 0x20130.
            v->groundTexture = second < 0 ? 0x10000u + k * 16
                                          : 0x20000u + static_cast<uint32_t>(second) * 256 + k * 16;
          }
        }
      } else if (editHeight == 32) {
        *word &= ~(kCellLand | kCellFlat);
        // The block includes the cell itself, so it ends up flat with its land bit cleared, as
        // Brush requires.
        for (int a = c - 1; a <= c + 1; ++a)
          for (int b = r - 1; b <= r + 1; ++b)
            if (uint32_t* around = GridWord(a, b)) *around |= kCellFlat;
      }
    }
  }
}

// Translates an editor option into a word number of the group table, or -1 if it has none. Option
// 10 gives 52, 37 gives 95, and 124 to 149 all share word 8.
int ModelWordForKind(int kind) {
  static constexpr int kFixed[][2] = {{25, 73}, {26, 74}, {27, 76}, {28, 87}, {29, 88},
                                      {30, 92}, {31, 89}, {32, 75}, {33, 81}, {34, 67},
                                      {35, 69}, {36, 71}};
  if (kind == 8 || kind == 9) return kind + 38;
  if (kind >= 10 && kind <= 24) return kind + 42;
  for (const auto& f : kFixed)
    if (f[0] == kind) return f[1];
  if (kind >= 37 && kind <= 123) return kind + 58;
  if (kind >= 124 && kind <= 149) return 8;
  return -1;
}

// Returns 1 when an object was placed and 0 when nothing changed. editRadius serves as the kind
// here, and editHeight as the chain switch.
int SceneWorld::PlaceMapObject(float x, float z) {
  const int kind = editRadius >= 200 ? kMapObjectHouse : editRadius;
  if (!(0 < editRadius && editRadius < gRoomViewer.modelCount + 5) || !(cellSize > 0.0f)) return 0;
  // Chain mode links to the newest object and must lie near it; with no
  // object yet there is nothing to link to, so nothing is placed.
  if (editHeight == 1) {
    const MapObject* newest = MapObjectById(mapObjectCount);
    if (!newest) return 0;
    const float dx = newest->position.x - x, dz = newest->position.z - z;
    // Written as a negated test so that a distance that is not a number is refused too.
    if (!(dx * dx + dz * dz <= 1400.0f * 1400.0f)) return 0;
  }
  const int column = Trunc(x / cellSize), row = Trunc(-z / cellSize);
  const float y = HeightAt(x, -z);
  if (AddMapObject(column, row) != 1) return 0;
  // A successful add makes the new object the newest, so its id equals mapObjectCount.
  MapObject* o = MapObjectById(mapObjectCount);
  o->position = {x, y, z};
  o->rotation = 0.0f;
  // For ordinary objects prev and next hold the grid cell. Chain nodes use the same fields for
  // neighbour ids, with 0 for none, and so reset them below.
  o->prev = column;
  o->next = row;
  o->kind = kind;
  if (o->IsChainNode()) {
    o->next = 0;
    o->prev = 0;
    if (editHeight != 0) {
      o->prev = o->id - 1;
      // Links both ways: the new node points back, the former newest points forward. The node
      // before that one then marks its strip cells, now that its successor has a successor of its
      // own.
      if (MapObject* before = MapObjectById(o->id - 1)) {
        before->next = o->id;
        if (before->IsChainNode())
          if (MapObject* p = MapObjectById(before->prev)) p->MarkStripCells();
      }
    }
  } else if (kind == kMapObjectPuffRing) {
    o->puffRing = std::make_unique<PuffRing>();
  } else if (kind >= kMapObjectModelBase && kind <= 149) {
    // The model the group table names for this option; it stands on the ground.
    const int word = ModelWordForKind(kind);
    // Model 0 stands in when the table is not loaded or the option has no usable word.
    int model = 0;
    if (gGroupDefs && word >= 3 && word - 3 < kModelNameCount)
      model = gGroupDefs->modelIndex[static_cast<size_t>(word - 3)];
    // The stored kind names the model found, so it can differ from the option chosen in the
    // editor.
    o->kind = model + kMapObjectModelBase;
    const ModelMesh* mesh = gMeshTable ? gMeshTable->Mesh(model) : nullptr;
    // Lifts the mesh until its lowest point touches the ground: at y = 12 with boundsMin.y = -2
    // the origin goes to 14.
    o->position.y = y - (mesh ? mesh->boundsMin.y : 0.0f);
  }
  return 1;
}

// The tactical map is asked first, as its window lies over the scene. PickTerrain reports a hit as
// 0, hence the comparison.
bool SceneWorld::EditorPickPoint(Vector3* out) const {
  if (gTacticalMap && gTacticalMap->WindowContains(gInput.mouseX, gInput.mouseY)) {
    gTacticalMap->ScreenToWorld(editMouseX, editMouseY, out);
    return true;
  }
  return PickTerrain(editMouseX, editMouseY, out) == 0;
}

void SceneWorld::RunEditor() {
  if (gRoomMode != 0) return;
  Vector3 p{};
  if (editClickPending) {
    // Cleared before the pick, so a click that hits nothing is used up and not tried again in the
    // next call.
    editClickPending = 0;
    if (EditorPickPoint(&p) && cellSize > 0.0f) {
      switch (gInput.editTool) {
        // Decorations are placed in steps of 1/64 cell: with cells of 40, x = 100 becomes 160.
        case 1: AddDecoration(Trunc(p.x * 64.0f / cellSize), Trunc(p.z * -64.0f / cellSize)); break;
        case 2: PlaceMapObject(p.x, p.z); break;
        case 3:
          if (gSpriteEffects) gSpriteEffects->Spawn(0, p.x, HeightAt(p.x, -p.z), p.z);
          break;
        case 7:
          // Success is 0 here, whereas AddMapObject reports it as 1. The new item sits at index
          // decorationItemCount.
          if (AddDecorationItem(Trunc(p.x / cellSize), Trunc(-p.z / cellSize)) == 0)
            decorationItems[static_cast<size_t>(decorationItemCount)]->position = {
                p.x, HeightAt(p.x, -p.z), p.z};
          break;
        default: break;
      }
    }
  }
  // Brushes run in every call while the button is held, so the adding mode of Brush keeps building
  // up height.
  if (gInput.leftButtonDown && (gInput.editTool == 4 || gInput.editTool == 8) &&
      EditorPickPoint(&p)) {
    if (gInput.editTool == 4) Brush(p.x, -p.z);
    else PaintTextureClass(p.x, -p.z);
  }
}
