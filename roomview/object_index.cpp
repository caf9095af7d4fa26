// The object index of a house: its doors, its rooms sorted by size, and what
// each room contains (doors, lamps, static members), by position.
#include <cstdio>

#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

namespace {

// A room's size: its model's larger horizontal half size (unscaled).
float RoomSize(const StaticMesh& m) { return m.boundsMax.x > m.boundsMax.z ? m.boundsMax.x : m.boundsMax.z; }

// Strictly inside the room's model box at its position, widened by 0.25.
bool InsideRoom(const RoomObject& o, const RoomObject& room, const StaticMesh& m) {
  const Vector3& p = o.position;
  const Vector3& r = room.position;
  return r.x + m.boundsMin.x - 0.25f < p.x && p.x < r.x + m.boundsMax.x + 0.25f &&
         r.y + m.boundsMin.y - 0.25f < p.y && p.y < r.y + m.boundsMax.y + 0.25f &&
         r.z + m.boundsMin.z - 0.25f < p.z && p.z < r.z + m.boundsMax.z + 0.25f;
}

}  // namespace

int RoomViewer::RebuildObjectIndex() {
  animatedCount = roomCount = 0;
  for (auto& p : animatedList) p = nullptr;
  for (auto& p : roomList) p = nullptr;
  bool full = false;
  for (int i = 1; i <= objectCount; ++i) {
    RoomObject* o = Object(i);
    if (!o) continue;
    o->membership = 0;
    if (o->flags & kObjectAnimated) {
      if (!o->doorRooms) o->doorRooms = std::make_unique<DoorRooms>();
      *o->doorRooms = DoorRooms{};
      const int s = o->animState;
      if (s != kDoorClosed && s != kDoorOpening && s != kDoorClosing && s != kDoorOpen)
        o->animState = kDoorClosed;
      if (animatedCount < kIndexListSize)
        animatedList[animatedCount++] = o;
      else
        full = true;
    }
    if (o->flags & kObjectRoom) {
      if (!o->contents) o->contents = std::make_unique<RoomContents>();
      *o->contents = RoomContents{};
      // A room without a model has no box: it can hold nothing.
      if (!HouseModel(o->model))
        continue;
      if (roomCount < kIndexListSize)
        roomList[roomCount++] = o;
      else
        full = true;
    }
  }
  if (full)
    std::fprintf(stderr, "house: more than %d doors or rooms; the rest are not indexed\n",
                 kIndexListSize);
  // Smallest first; a room goes before the first earlier room that is
  // strictly larger, so equal sizes keep their order.
  for (int i = 1; i < roomCount; ++i) {
    RoomObject* r = roomList[i];
    const float size = RoomSize(*HouseModel(r->model));
    int j = 0;
    while (j < i && !(RoomSize(*HouseModel(roomList[j]->model)) > size)) ++j;
    for (int k = i; k > j; --k) roomList[k] = roomList[k - 1];
    roomList[j] = r;
  }
  for (int i = 1; i <= objectCount; ++i) {
    RoomObject* o = Object(i);
    if (!o) continue;
    for (int k = 0; k < roomCount; ++k) {
      RoomObject* r = roomList[k];
      if ((o->flags & kObjectRoom) && o != r) continue;  // a room only holds itself
      if (!InsideRoom(*o, *r, *HouseModel(r->model))) continue;
      RoomContents& c = *r->contents;
      const int rooms = (o->membership >> 4) & 0xF;
      if (o->flags & kObjectAnimated) {
        if (rooms >= 2 || o->doorRooms->roomCount >= 2 || c.animatedCount >= kRoomAnimatedCapacity)
          continue;
        o->membership += 0x10;
        c.animated[c.animatedCount++] = o;
        o->doorRooms->rooms[o->doorRooms->roomCount++] = r;
        continue;
      }
      if (rooms >= 2 || ((o->membership & 1) && !(o->flags & kObjectSharedMember))) continue;
      if (c.staticCount >= kRoomStaticCapacity) continue;
      o->membership |= 1;
      c.statics[c.staticCount++] = o;
      if (o->model == 2) {
        // The first lamp takes slot [21]; later ones take (and replace) [20].
        if (!c.lamps[1])
          c.lamps[1] = o;
        else
          c.lamps[0] = o;
      }
    }
  }
  return 0;
}
