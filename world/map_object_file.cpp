// Reading the map-object file and placing its objects on the terrain.
#include "world/map_object_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "units/puff_ring.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

// A null error pointer is allowed and drops the message; the constant false lets a caller report
// and return in one statement.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Same range as MapObject::IsChainNode, for records that have no object yet.
bool IsChainKind(int32_t kind) { return kind >= kMapObjectRoadAlias && kind <= kMapObjectFire; }

// Shifting gives little-endian bytes whatever the host's order: 0x01020304 goes out as 04 03 02
// 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the float's bit pattern, not a converted integer.
void PutF32(std::vector<uint8_t>& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, v);
}

}  // namespace

bool ParseMapObjectFile(const uint8_t* data, size_t size, std::vector<MapObjectRecord>* out,
                        std::string* error) {
  plat::ByteReader r(data, size);
  uint32_t count = 0;
  if (!r.ReadU32(count)) return Fail(error, "no object count");
  // Dividing first bounds the count, so the product cannot wrap; two objects need exactly 80 bytes
  // here, and trailing bytes are refused too.
  if (count > r.Remaining() / kMapObjectImageSize || r.Remaining() != count * kMapObjectImageSize)
    return Fail(error, "the size does not match " + std::to_string(count) + " objects");
  // Records collect in a local vector and move to the caller only once the last one has passed.
  std::vector<MapObjectRecord> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    MapObjectRecord& m = records[i];
    int32_t id = 0;
    r.Skip(4);  // class word
    r.ReadI32(id);
    r.ReadI32(m.kind);
    r.ReadF32(m.fireClock);
    r.ReadF32(m.rotation);
    r.ReadF32(m.position.x);
    r.ReadF32(m.position.y);
    r.ReadF32(m.position.z);
    r.ReadI32(m.prev);
    r.ReadI32(m.next);
    const std::string which = "object " + std::to_string(i + 1);
    if (r.Failed()) return Fail(error, which + " is cut short");
    // The id is not kept in the record, so from here on a record's place in the vector stands for
    // it.
    if (id != static_cast<int32_t>(i + 1)) return Fail(error, which + " has id " + std::to_string(id));
    if (!std::isfinite(m.fireClock) || !std::isfinite(m.rotation) ||
        !std::isfinite(m.position.x) || !std::isfinite(m.position.y) ||
        !std::isfinite(m.position.z))
      return Fail(error, which + " holds a number that is not finite");
    if (m.kind == kMapObjectPuffRing) m.prev = 0;
    if (IsChainKind(m.kind)) {
      // Zero means no link and passes. With three records, object 2 may link to 0, 1 or 3; a
      // forward link is fine because only its range is tested.
      for (int32_t link : {m.prev, m.next})
        if (link < 0 || link > static_cast<int32_t>(count) || link == id)
          return Fail(error, which + " links to " + std::to_string(link));
    }
  }
  *out = std::move(records);
  return true;
}

std::vector<uint8_t> BuildMapObjectFile(const std::vector<MapObjectRecord>& records) {
  std::vector<uint8_t> b;
  Put32(b, static_cast<uint32_t>(records.size()));
  int32_t id = 0;
  for (const MapObjectRecord& m : records) {
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(++id));
    Put32(b, static_cast<uint32_t>(m.kind));
    PutF32(b, m.fireClock);
    PutF32(b, m.rotation);
    PutF32(b, m.position.x);
    PutF32(b, m.position.y);
    PutF32(b, m.position.z);
    Put32(b, static_cast<uint32_t>(m.kind == kMapObjectPuffRing ? 0 : m.prev));
    Put32(b, static_cast<uint32_t>(m.next));
  }
  return b;
}

// All or nothing: 0 when every record was placed, 1 after taking back those already added.
int SceneWorld::AddMapObjects(const std::vector<MapObjectRecord>& records, std::string* error) {
  // The comma discards Fail's false and returns 1; the negated test also catches a NaN cell size.
  if (!(cellSize > 0.0f)) return Fail(error, "no grid"), 1;
  const int32_t base = mapObjectCount;
  // Removes the newest first, down to base. The cell is worked out from the stored position, so
  // each object must already hold its record's position.
  const auto undo = [&] {
    for (int32_t id = mapObjectCount; id > base; --id) {
      MapObject*& o = mapObjects[static_cast<size_t>(id)];
      if (o)
        GridRemoveMapObject(static_cast<int>(o->position.x / cellSize),
                            static_cast<int>(-o->position.z / cellSize), id);
      delete o;
      o = nullptr;
    }
    mapObjectCount = base;
  };
  for (const MapObjectRecord& m : records) {
    // Rows run toward -z: with cells of 10, x 25 and z -13 give column 2, row 1. The range is
    // tested before the casts, since -0.5 would truncate to a valid 0.
    const float column = m.position.x / cellSize, row = -m.position.z / cellSize;
    if (!(column >= 0.0f && row >= 0.0f && column < static_cast<float>(GridColumns()) &&
          row < static_cast<float>(GridRows())) ||
        AddMapObject(static_cast<int>(column), static_cast<int>(row)) != 1) {
      undo();
      return Fail(error, "object " + std::to_string(mapObjectCount - base + 1) +
                             " cannot be placed on this terrain"),
             1;
    }
    MapObject* o = MapObjectById(mapObjectCount);
    o->kind = m.kind;
    o->fireClock = m.fireClock;
    o->rotation = m.rotation;
    o->position = m.position;
    o->prev = m.prev;
    o->next = m.next;
    // File ids start at 1, so with five objects present a link to 2 becomes 7. Other kinds hold a
    // grid cell in these words, which must not shift.
    if (o->IsChainNode()) {
      if (o->prev) o->prev += base;
      if (o->next) o->next += base;
    }
    if (o->kind == kMapObjectPuffRing) o->puffRing = std::make_unique<PuffRing>();
  }
  // The road cells under every segment that has both neighbours, as the
  // editor marks them while a chain grows.
  for (int32_t id = base + 1; id <= mapObjectCount; ++id)
    if (MapObject* o = MapObjectById(id); o->IsChainNode()) o->MarkStripCells();
  return 0;
}

int SceneWorld::LoadMapObjects(const char* path, std::string* error) {
  std::vector<uint8_t> bytes;
  // Clamping a negative capacity to 0 keeps the cast from turning it into a huge limit; room for
  // ten objects gives 404 bytes.
  const size_t limit = 4 + kMapObjectImageSize * static_cast<size_t>(std::max(mapObjectCapacity, 0));
  if (!plat::ReadWholeFile(path, bytes, limit)) return Fail(error, "cannot read the file"), 1;
  std::vector<MapObjectRecord> records;
  // Parsing finishes before the world is touched, so a malformed file adds nothing.
  if (!ParseMapObjectFile(bytes.data(), bytes.size(), &records, error)) return 1;
  return AddMapObjects(records, error);
}
