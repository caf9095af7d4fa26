// The map-object grid (buckets and lists), the decoration grid (buckets,
// cell tables and lists) and the decoration items (one id per bucket).
#include <algorithm>
#include <memory>

#include "world/map_object.h"
#include "world/world_local.h"

using namespace world_pool;

namespace {

// Files map objects and decorations into per-bucket words: zero is empty, a plain value is a
// single entry, and a word with bit 31 set links to a pool slot. Map objects go straight from one
// id to a list and shrink back on removal. Decorations first spread over a table of cells, whose
// words grow into lists through the same helper. Slots are taken from free lists, and when none is
// left the new entry is refused or dropped.
int ListLimit(const SceneWorld& w) {
  return std::clamp(w.maxIdsPerList, 0, SceneWorld::kListWords - 1);
}

// Puts a value into a grid word that holds nothing, one value or a list
// link; a second value takes a list. False (word unchanged) when the list is
// full or no list is free.
bool AddToWord(int32_t& word, int32_t value, std::vector<int32_t>& lists,
               std::vector<int32_t>& listFree, int limit) {
  if (word == 0) {
    word = value;
    return true;
  }
  if (IsLink(word)) {
    int32_t* list = Slot(lists, word, SceneWorld::kListWords);
    if (!list || list[0] >= limit) return false;
    // A negative count is treated as zero, so the new value lands at index 1 or later and never on
    // the count itself.
    list[0] = std::max(list[0], 0) + 1;
    list[list[0]] = value;
    return true;
  }
  const int32_t offset = TakeSlot(listFree);
  if (offset < 0) return false;
  int32_t* list = Slot(lists, offset, SceneWorld::kListWords);
  std::fill(list, list + SceneWorld::kListWords, 0);
  list[0] = 2;
  list[1] = word;
  list[2] = value;
  word = MakeLink(offset);
  return true;
}

}  // namespace

int SceneWorld::AddMapObject(int column, int row) {
  const int b = BucketIndex(column, row);
  if (b < 0 || mapObjectCount < 0 || mapObjectCount + 1 >= static_cast<int32_t>(mapObjects.size()))
    return 0;
  // The object stays owned here until its id is filed. If filing fails it is freed and the count
  // is untouched, so the next call tries the same id.
  auto object = std::make_unique<MapObject>();
  object->id = mapObjectCount + 1;
  if (!AddToWord(mapObjectBuckets[static_cast<size_t>(b)], object->id, mapObjectLists,
                 mapObjectListFree, ListLimit(*this)))
    return 0;
  mapObjectCount = object->id;
  mapObjects[static_cast<size_t>(mapObjectCount)] = object.release();
  return 1;
}

int SceneWorld::GridAddMapObject(int column, int row, int mapObjectId) {
  const int b = BucketIndex(column, row);
  // Zero would read as an empty bucket, and a negative id has bit 31 set and would read as a link.
  if (b < 0 || mapObjectId <= 0) return 0;
  return AddToWord(mapObjectBuckets[static_cast<size_t>(b)], mapObjectId, mapObjectLists,
                   mapObjectListFree, ListLimit(*this))
             ? 1
             : 0;
}

int SceneWorld::GridRemoveMapObject(int column, int row, int mapObjectId) {
  const int b = BucketIndex(column, row);
  if (b < 0) return 0;
  int32_t& bucket = mapObjectBuckets[static_cast<size_t>(b)];
  if (bucket == 0) return 0;
  if (!IsLink(bucket)) {
    if (bucket != mapObjectId) return 0;
    bucket = 0;
    return 1;
  }
  int32_t* list = Slot(mapObjectLists, bucket, kListWords);
  if (!list || !ListContains(list, mapObjectId)) return 0;
  // Removing from a pair turns the bucket back into a plain id: {2, 7, 9} without 7 leaves 9. The
  // bucket is overwritten last because releasing the slot still needs the link's offset.
  if (list[0] <= 2) {
    const int32_t other = list[0] == 2 ? (list[1] == mapObjectId ? list[2] : list[1]) : 0;
    std::fill(list, list + kListWords, 0);
    ReleaseSlot(mapObjectListFree, LinkOffset(bucket));
    bucket = other;
    return 1;
  }
  ListRemove(list, mapObjectId);
  return 1;
}

int SceneWorld::AddDecoration(int xs, int zs) {
  const int side = decorationSubdivision * cellsPerBucketX;  // 640: a bucket's side
  if (side <= 0 || decorationSubdivision <= 0 || xs < 0 || zs < 0 || xs >= side * bucketCols ||
      zs >= side * bucketRows)
    return 1;
  const size_t b = static_cast<size_t>(xs / side + (zs / side) * bucketCols);
  if (b >= decorationBuckets.size()) return 1;
  const int ox = xs % side, oz = zs % side;
  const int32_t packed = ox << 16 | oz;
  const auto cellOf = [&](int32_t value) {
    // With a subdivision of 64, offset (130, 70) gives column 2 and row 1, so cell 12. The cap at
    // 9 keeps the index inside the 100-word table.
    return std::min((value >> 16) / decorationSubdivision, 9) +
           std::min((value & 0xFFFF) / decorationSubdivision, 9) * 10;
  };
  const int cell = cellOf(packed);
  const int limit = ListLimit(*this);

  int32_t& bucket = decorationBuckets[b];
  if (bucket == 0) {
    bucket = packed;
    return 0;
  }
  if (!IsLink(bucket)) {
    const int32_t old = bucket;
    const int oldCell = cellOf(old);
    const int32_t tableOffset = TakeSlot(decorationCellTableFree);
    if (tableOffset < 0) return 0;  // no table free: the position is dropped
    int32_t* table = Slot(decorationCellTables, tableOffset, kCellsPerTable);
    std::fill(table, table + kCellsPerTable, 0);
    table[oldCell] = old;
    // Two positions in one cell share a list, so neither is lost.
    if (!AddToWord(table[cell], packed, decorationLists, decorationListFree, limit)) {
      // The bucket still holds the old position itself, so clearing and returning the table undoes
      // the whole attempt.
      table[oldCell] = 0;
      ReleaseSlot(decorationCellTableFree, tableOffset);
      return 0;
    }
    bucket = MakeLink(tableOffset);
    return 0;
  }
  int32_t* table = Slot(decorationCellTables, bucket, kCellsPerTable);
  if (table) AddToWord(table[cell], packed, decorationLists, decorationListFree, limit);
  return 0;
}

int SceneWorld::AddDecorationItem(int column, int row) {
  const int b = BucketIndex(column, row);
  if (b < 0 || decorationItemCount < 0 ||
      decorationItemCount + 1 >= static_cast<int32_t>(decorationItems.size()))
    return 1;
  const int32_t id = decorationItemCount + 1;
  auto* item = new DecorationItem;
  item->id = id;
  decorationItems[static_cast<size_t>(id)] = item;
  decorationItemCount = id;
  // A later item in the same bucket replaces the id here, while the earlier item stays in
  // decorationItems.
  decorationItemBuckets[static_cast<size_t>(b)] = id;
  return 0;
}
