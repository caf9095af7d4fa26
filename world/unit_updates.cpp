// The per-frame unit updates: every unit of the visible cell rectangle each
// frame, then its neighbour push; the others in round-robin slices of 400
// with their slice's time.
#include <algorithm>

#include "units/scene_unit.h"
#include "world/frame_clock.h"
#include "world/world_local.h"

// Id the sweep in UpdateUnits visited last, kept between frames; 0 makes the next sweep start at
// id 1.
int32_t gRoundRobinUnit = 0;
int32_t gRoundRobinSlice = 0;
// Seconds each slice has gathered since its last turn.
float gSliceElapsed[kSliceSlots] = {};

namespace {

// Drops ids outside the table and empty entries. Once visibleUnits is full, further units are left
// out too and depend on the round-robin sweep for their update.
void Gather(SceneWorld& w, int32_t id) {
  if (id < 1 || id > w.unitCount || static_cast<size_t>(id) >= w.units.size()) return;
  SceneUnit* u = w.units[id];
  if (u && w.visibleUnits.size() < static_cast<size_t>(SceneWorld::kVisibleCapacity))
    w.visibleUnits.push_back(u);
}

}  // namespace

// Fills visibleUnits, which DrawUnits later narrows, and returns its size. Gathering ends before
// the first Update, so nothing a unit does to the grid can disturb the walk over buckets and
// lists.
int SceneWorld::UpdateUnits() {
  using namespace world_pool;
  visibleUnits.clear();
  const int W = GridColumns(), H = GridRows();
  const float seconds = gFrameTimer.deltaSeconds;
  if (W > 0 && H > 0 && !unitBuckets.empty()) {
    const int c0 = std::clamp(visibleMinCol, 0, W - 1), c1 = std::clamp(visibleMaxCol, 0, W - 1);
    const int r0 = std::clamp(visibleMinRow, 0, H - 1), r1 = std::clamp(visibleMaxRow, 0, H - 1);
    const int bx = cellsPerBucketX, bz = cellsPerBucketZ;
    const int bc0 = c0 / bx, bc1 = c1 / bx, br0 = r0 / bz, br1 = r1 / bz;
    for (int bc = bc0; bc <= bc1; ++bc) {
      for (int br = br0; br <= br1; ++br) {
        const int32_t word = unitBuckets[static_cast<size_t>(bucketCols) * br + bc];
        if (word == 0) continue;
        if (!IsLink(word)) {
          // A lone unit's bucket word names no cell, so the cell in the unit's own record is
          // tested instead.
          SceneUnit* u = word <= unitCount ? units[word] : nullptr;
          if (u && u->cellColumn >= c0 && u->cellColumn <= c1 && u->cellRow >= r0 &&
              u->cellRow <= r1)
            Gather(*this, word);
          continue;
        }
        const int32_t* table = Slot(unitCellTables, word, kCellsPerTable);
        if (!table) continue;
        const int cx0 = bc == bc0 ? c0 % bx : 0, cx1 = (bc == bc1 && bc1 != bc0) ? c1 % bx : bx;
        const int cz0 = br == br0 ? r0 % bz : 0, cz1 = (br == br1 && br1 != br0) ? r1 % bz : bz;
        for (int cx = cx0; cx < cx1 && cx < 10; ++cx) {
          for (int cz = cz0; cz < cz1 && cz < 10; ++cz) {
            // Tables are rows of 10 cells: column 3, row 2 of the bucket is word 23.
            const int32_t cell = table[cx + cz * 10];
            if (cell == 0) continue;
            if (!IsLink(cell)) {
              Gather(*this, cell);
              continue;
            }
            const int32_t* list = Slot(unitLists, cell, kListWords);
            if (!list) continue;
            const int32_t n = std::min(list[0], kListWords - 1);
            for (int32_t i = 1; i <= n; ++i) Gather(*this, list[i]);
          }
        }
      }
    }
  }
  for (SceneUnit* u : visibleUnits) {
    u->stateFlags |= kUnitUpdatedVisible;
    u->Update(seconds);
    // Units on screen are kept apart from their neighbours; aircraft get no
    // other push than this one.
    u->IsAreaClear();
  }

  // Round robin over the whole table.
  const int32_t slices = std::min((unitCount + kUnitSliceSize - 1) / kUnitSliceSize, kSliceSlots);
  if (++gRoundRobinSlice >= slices) gRoundRobinSlice = 0;
  // All slices age together, so the one whose turn comes gets the whole time since it last ran:
  // 900 units make 3 slices, and at 0.02 s a frame t settles at 0.06.
  for (int32_t s = 0; s < slices; ++s) gSliceElapsed[s] += seconds;
  const float t = gSliceElapsed[gRoundRobinSlice];
  for (int step = 0; step < kUnitSliceSize; ++step) {
    if (++gRoundRobinUnit > unitCount) {
      gRoundRobinUnit = 0;
      break;
    }
    SceneUnit* u = static_cast<size_t>(gRoundRobinUnit) < units.size() ? units[gRoundRobinUnit]
                                                                       : nullptr;
    if (!u) continue;
    // The visible pass already updated this unit, so it is skipped once. The mark stays until the
    // sweep gets here, perhaps frames after it was set.
    if (u->stateFlags & kUnitUpdatedVisible) {
      u->stateFlags &= ~kUnitUpdatedVisible;
      continue;
    }
    // Units out of the grid get no update here but still lose the drawn mark, which DrawUnits sets
    // again on rendering.
    if (!(u->stateFlags & kUnitOutOfGrid)) u->Update(t);
    u->stateFlags &= ~kUnitDrawn;
  }
  gSliceElapsed[gRoundRobinSlice] = 0.0f;
  shownUnitCount = static_cast<int32_t>(visibleUnits.size());
  return shownUnitCount;
}
