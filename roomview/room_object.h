#pragma once
// One thing placed in a house: a house model or a special kind, with its
// pose, flags, animation clip, sound and program link. Doors are animated
// objects that join two rooms; rooms list what they contain.
#include <cstdint>
#include <memory>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

struct PortalWalk;
class RoomObject;

// Special kinds (model numbers below 5).
constexpr int32_t kObjectVideoScreen = 0;
constexpr int32_t kObjectPlain = 1;
constexpr int32_t kObjectLamp = 2;
constexpr int32_t kObjectProgramLink = 3;
constexpr int32_t kObjectTurnable = 4;

// Flags.
constexpr uint32_t kObjectHighlighted = 0x01;
constexpr uint32_t kObjectSharedMember = 0x02;  // may belong to several rooms
constexpr uint32_t kObjectDraggable = 0x04;
constexpr uint32_t kObjectNewLink = 0x08;
constexpr uint32_t kObjectAnimated = 0x20;  // a door
constexpr uint32_t kObjectRoom = 0x40;

// Door states (animState of an animated object).
constexpr int32_t kDoorClosed = 1;
constexpr int32_t kDoorOpening = 2;
constexpr int32_t kDoorClosing = 4;
constexpr int32_t kDoorOpen = 8;

// A room's content list: animated members (doors), its two lamp slots and
// its static members.
constexpr int kRoomAnimatedCapacity = 18;
constexpr int kRoomStaticCapacity = 78;
struct RoomContents {
  int32_t animatedCount = 0, staticCount = 0;
  RoomObject* animated[kRoomAnimatedCapacity] = {};
  RoomObject* lamps[2] = {};  // slots [20] and [21]
  RoomObject* statics[kRoomStaticCapacity] = {};
};
// A door's rooms (at most two).
struct DoorRooms {
  int32_t roomCount = 0;
  RoomObject* rooms[2] = {};
};

// The size of an object record in the room map files.
constexpr size_t kRoomObjectRecordBytes = 80;

class RoomObject {
 public:
  RoomObject();
  RoomObject(const RoomObject&) = delete;
  RoomObject& operator=(const RoomObject&) = delete;
  virtual ~RoomObject();

  // Animates, sounds and draws the object for this frame. 0, or 1 (nothing
  // drawn) when its model slot is empty.
  virtual int Update(plat::Device3D* device);
  // Puts the object's world transform, animation advanced, on the device
  // without drawing. 0.
  int SetDragTransform(plat::Device3D* device);
  // Changes one field by a mouse amount (kind: -1 clip, 0 model, 1..3
  // position, 4..6 rotation, 7..9 scale, 10 sound, 11 flags, 12 program). 0.
  int ApplyCommand(int kind, float delta);
  // The portal walk from this room: collects its members once per frame
  // stamp, records the room, and walks on through every door that is not
  // closed. At most kMaxWalkRooms rooms are walked. 0.
  int CollectVisible(PortalWalk* walk, RoomObject* cameFrom, int stamp);

  // The object's world transform without animation (scale and the x, z
  // turns for models 6 and up, the y turn, the move to origin + position).
  Matrix4 WorldMatrix(const Vector3& houseOrigin) const;

  // Unique for the run and never reused, so a list that keeps ids (the
  // selection) cannot reach an object once it is deleted.
  const uint32_t id;
  int32_t model = 0;
  Vector3 position{};
  float rotation[3] = {};  // about y, x and z
  Vector3 scale{1, 1, 1};
  int32_t clip = 0;
  float animTime = 0;
  int32_t animState = 1;
  int32_t expiry = 0;
  int32_t sound = -1;
  uint32_t flags = 0;
  int32_t programIndex = 0;
  // Built by the object index: a room's contents, a door's rooms.
  std::unique_ptr<RoomContents> contents;
  std::unique_ptr<DoorRooms> doorRooms;
  int32_t membership = -1;
  // The frame stamp of the last portal walk that collected the object.
  int32_t walkStamp = 0;

 private:
  // The clip pose of this frame (and its sound), by the object's state.
  // dragging selects the drag panel's variant.
  Matrix4 AnimationPose(bool dragging);
};

// The 76 bytes of an object record after its table word, into an object.
void ReadRoomObjectFields(const uint8_t* record76, RoomObject* object);
