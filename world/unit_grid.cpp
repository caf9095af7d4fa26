// The unit table and the unit grid: buckets, cell tables and lists.
#include <algorithm>

#include "units/scene_unit.h"
#include "world/world_local.h"

using namespace world_pool;

namespace {

int ListLimit(const SceneWorld& w) {
  return std::clamp(w.maxIdsPerList, 0, SceneWorld::kListWords - 1);
}

// The cell a filed unit lives in: the grid point its record names.
int CellOfUnit(const SceneWorld& w, int32_t id) {
  if (id < 1 || id > w.unitCount || id >= static_cast<int32_t>(w.units.size())) return 0;
  const SceneUnit* unit = w.units[static_cast<size_t>(id)];
  return unit ? SceneWorld::CellIndex(unit->cellColumn, unit->cellRow) : 0;
}

// Whether any cell of the table other than `except` holds something.
bool TableHoldsOthers(const int32_t* table, int except) {
  for (int i = 0; i < SceneWorld::kCellsPerTable; ++i)
    if (i != except && table[i] != 0) return true;
  return false;
}

// Files id at the grid point of bucket b. Every slot the insert needs is
// taken before anything changes, so a failure leaves the grid as it was.
int FileUnit(SceneWorld& w, int b, int column, int row, int32_t id) {
  int32_t& bucket = w.unitBuckets[static_cast<size_t>(b)];
  const int cell = SceneWorld::CellIndex(column, row);
  if (bucket == 0) {
    bucket = id;
    return 1;
  }
  if (!IsLink(bucket)) {
    // The bucket's second unit: split it into a cell table.
    const int32_t first = bucket;
    const int firstCell = CellOfUnit(w, first);
    const int32_t tableOffset = TakeSlot(w.unitCellTableFree);
    if (tableOffset < 0) return 0;
    int32_t listOffset = -1;
    if (firstCell == cell) {
      listOffset = TakeSlot(w.unitListFree);
      if (listOffset < 0) {
        ReleaseSlot(w.unitCellTableFree, tableOffset);
        return 0;
      }
    }
    int32_t* table = Slot(w.unitCellTables, tableOffset, SceneWorld::kCellsPerTable);
    std::fill(table, table + SceneWorld::kCellsPerTable, 0);
    if (listOffset >= 0) {
      int32_t* list = Slot(w.unitLists, listOffset, SceneWorld::kListWords);
      std::fill(list, list + SceneWorld::kListWords, 0);
      list[0] = 2;
      list[1] = first;
      list[2] = id;
      table[cell] = MakeLink(listOffset);
    } else {
      table[firstCell] = first;
      table[cell] = id;
    }
    w.unitCellTableCounts[static_cast<size_t>(tableOffset / SceneWorld::kCellsPerTable)] = 2;
    bucket = MakeLink(tableOffset);
    return 1;
  }

  int32_t* table = Slot(w.unitCellTables, bucket, SceneWorld::kCellsPerTable);
  if (!table) return 0;
  int32_t& word = table[cell];
  if (word == 0) {
    word = id;
  } else if (IsLink(word)) {
    int32_t* list = Slot(w.unitLists, word, SceneWorld::kListWords);
    if (!list || list[0] >= ListLimit(w)) return 0;
    list[0] = std::max(list[0], 0) + 1;
    list[list[0]] = id;
  } else {
    const int32_t listOffset = TakeSlot(w.unitListFree);
    if (listOffset < 0) return 0;
    int32_t* list = Slot(w.unitLists, listOffset, SceneWorld::kListWords);
    std::fill(list, list + SceneWorld::kListWords, 0);
    list[0] = 2;
    list[1] = word;
    list[2] = id;
    word = MakeLink(listOffset);
  }
  ++w.unitCellTableCounts[static_cast<size_t>(LinkOffset(bucket) / SceneWorld::kCellsPerTable)];
  return 1;
}

}  // namespace

int SceneWorld::SpawnUnit(int column, int row, int, const char* typeName) {
  // The table holds ids 1..capacity-1; a full table makes no unit.
  if (!gUnitMaker || unitCount < 0 || unitCount + 1 >= static_cast<int32_t>(units.size()))
    return 0;
  SceneUnit* unit = gUnitMaker(typeName);
  if (!unit) return 0;
  ++unitCount;
  unit->id = unitCount;
  units[static_cast<size_t>(unitCount)] = unit;
  const int b = BucketIndex(column, row);
  if (b < 0) return 1;  // in the table, in no bucket
  // The unit records where it is filed, so that a later split of the bucket
  // puts it into the right cell.
  unit->cellColumn = column;
  unit->cellRow = row;
  if (FileUnit(*this, b, column, row, unit->id)) return 1;
  units[static_cast<size_t>(unitCount)] = nullptr;
  --unitCount;
  delete unit;
  return 0;
}

int SceneWorld::GridAddUnit(int column, int row, int unitIndex) {
  if (unitIndex < 1 || unitIndex > unitCount || unitIndex >= static_cast<int>(units.size()))
    return 1;
  const SceneUnit* unit = units[static_cast<size_t>(unitIndex)];
  const int b = BucketIndex(column, row);
  if (!unit || b < 0) return 1;
  return FileUnit(*this, b, column, row, unit->id);
}

int SceneWorld::GridRemoveUnit(int column, int row, int unitId) {
  const int b = BucketIndex(column, row);
  if (b < 0) return 1;
  int32_t& bucket = unitBuckets[static_cast<size_t>(b)];
  if (bucket == 0) return 0;
  if (!IsLink(bucket)) {
    // Only the id filed here is removed; another id is left where it is.
    if (bucket == unitId) bucket = 0;
    return 0;
  }
  const int32_t tableOffset = LinkOffset(bucket);
  int32_t* table = Slot(unitCellTables, bucket, kCellsPerTable);
  if (!table) return 0;
  int32_t& count = unitCellTableCounts[static_cast<size_t>(tableOffset / kCellsPerTable)];
  const int cell = CellIndex(column, row);
  int32_t& word = table[cell];

  auto collapse = [&](int32_t survivor) {
    std::fill(table, table + kCellsPerTable, 0);
    ReleaseSlot(unitCellTableFree, tableOffset);
    count = 0;
    bucket = survivor;
  };

  if (IsLink(word)) {
    int32_t* list = Slot(unitLists, word, kListWords);
    if (!list || !ListContains(list, unitId)) return 0;
    if (list[0] <= 2) {
      const int32_t survivor = list[0] == 2 ? (list[1] == unitId ? list[2] : list[1]) : 0;
      std::fill(list, list + kListWords, 0);
      ReleaseSlot(unitListFree, LinkOffset(word));
      word = 0;
      if (count < 3 && !TableHoldsOthers(table, cell)) {
        collapse(survivor);
        return 0;
      }
      word = survivor;
    } else {
      ListRemove(list, unitId);
    }
  } else {
    if (word == 0 || word != unitId) return 0;
    word = 0;
    if (count <= 2) {
      // At most one unit is left in the table: it goes back into the bucket word.
      int32_t survivor = 0;
      int others = 0;
      bool listed = false;
      for (int i = 0; i < kCellsPerTable; ++i) {
        if (table[i] == 0) continue;
        ++others;
        if (IsLink(table[i])) listed = true;
        else survivor = table[i];
      }
      if (!listed && others <= 1) {
        collapse(survivor);
        return 0;
      }
    }
  }
  count = std::max(count - 1, 0);
  return 0;
}

int SceneWorld::UnitsInCell(int column, int row, int32_t* out, int capacity) const {
  const int b = BucketIndex(column, row);
  if (b < 0 || capacity <= 0) return 0;
  const int32_t bucket = unitBuckets[static_cast<size_t>(b)];
  if (bucket == 0) return 0;
  if (!IsLink(bucket)) {
    // A bucket's only unit lives in the cell its record names.
    const SceneUnit* u = bucket <= unitCount && static_cast<size_t>(bucket) < units.size()
                             ? units[static_cast<size_t>(bucket)]
                             : nullptr;
    if (!u || u->cellColumn != column || u->cellRow != row) return 0;
    out[0] = bucket;
    return 1;
  }
  const int32_t* table = Slot(unitCellTables, bucket, kCellsPerTable);
  if (!table) return 0;
  const int32_t word = table[CellIndex(column, row)];
  if (word == 0) return 0;
  if (!IsLink(word)) {
    out[0] = word;
    return 1;
  }
  const int32_t* list = Slot(unitLists, word, kListWords);
  if (!list) return 0;
  const int n = std::min({list[0], kListWords - 1, capacity});
  for (int i = 0; i < n; ++i) out[i] = list[i + 1];
  return std::max(n, 0);
}
