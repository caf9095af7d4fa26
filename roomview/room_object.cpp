// Room objects: per-frame animation, sound and drawing, field edits by the
// mouse, and the portal walk through open doors.
#include "roomview/room_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/sound_manager.h"
#include "platform/sound/sound.h"
#include "roomview/animation_library.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"
#include "world/frame_clock.h"

namespace {

// first applies before second.
Matrix4 Then(const Matrix4& first, const Matrix4& second) { return ConcatMatrices(second, first); }

// The number can come from a house file or a mouse edit, so an out-of-range model gives null just
// like an empty slot, and callers test only for null.
StaticMesh* ModelSlot(int32_t model) {
  return model >= 0 && model < kModelTableSize ? gRoomViewer.modelTable[model] : nullptr;
}

// A door's larger horizontal half size becomes 0.49 (along x) or 0.4 (along
// z) before its own scale applies.
float DoorScale(const StaticMesh& m) {
  // A half size of 2 along x gives 0.49 / 2 = 0.245. A zero extent divides to infinity and a
  // negative one gives a negative scale; both fall back to 1 below.
  const float s = m.boundsMax.x >= m.boundsMax.z ? 0.49f / m.boundsMax.x : 0.4f / m.boundsMax.z;
  return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

float ReadF32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
int32_t ReadI32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
  // overflow a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// A door whose clip the library does not hold swings a quarter turn about
// the end of its longer side over a second: track 0 opens it, track 1 closes
// it. Works in the door's normalised frame (half length 0.49 or 0.4).
Matrix4 DoorSwing(const StaticMesh& m, int track, float seconds, int* finished) {
  // Times past the end hold the last pose, so a door left open keeps its full turn while its clock
  // runs on.
  const float t = std::clamp(seconds, 0.0f, 1.0f);
  *finished = seconds >= 1.0f ? 1 : 0;
  // Track 1 is track 0 run backwards: at 0.25 s a closing door is still 0.75 open, about 1.18
  // radians.
  const float open = track == 0 ? t : 1.0f - t;
  const bool alongX = m.boundsMax.x >= m.boundsMax.z;
  // The hinge is moved to the origin, the turn is made there, and the hinge is moved back, so the
  // hinge edge itself stays put.
  const float hx = alongX ? -0.49f : 0.0f, hz = alongX ? 0.0f : -0.4f;
  Matrix4 p = Then(MakeTranslation(-hx, 0, -hz), MakeRotationY(-open * 1.5707964f));
  return Then(p, MakeTranslation(hx, 0, hz));
}

uint32_t NextObjectId() {
  static uint32_t next = 0;
  if (++next == 0) ++next;  // 0 names no object
  return next;
}

}  // namespace

RoomObject::RoomObject() : id(NextObjectId()) {}

RoomObject::~RoomObject() = default;

// Reads up to byte 67 of r without a length check, so the caller must supply the whole record. The
// id, walkStamp, contents and doorRooms stay as they were.
void ReadRoomObjectFields(const uint8_t* r, RoomObject* o) {
  // Offsets within the 80-byte record, minus its 4-byte table word.
  o->model = ReadI32(r + 0);
  o->position = {ReadF32(r + 4), ReadF32(r + 8), ReadF32(r + 12)};
  for (int i = 0; i < 3; ++i) o->rotation[i] = ReadF32(r + 16 + 4 * i);
  o->scale = {ReadF32(r + 28), ReadF32(r + 32), ReadF32(r + 36)};
  o->clip = ReadI32(r + 40);
  o->animTime = ReadF32(r + 44);
  o->animState = ReadI32(r + 48);
  o->expiry = ReadI32(r + 52);
  o->sound = ReadI32(r + 56);
  o->flags = static_cast<uint32_t>(ReadI32(r + 60));
  o->programIndex = ReadI32(r + 64);
  // The content-list pointer and the membership word are not taken.
  o->membership = -1;
}

Matrix4 RoomObject::WorldMatrix(const Vector3& houseOrigin) const {
  Matrix4 m = MakeIdentity();
  if (model >= 6) {
    // Scaling comes first so that it acts along the model's own axes; after a turn, uneven factors
    // would shear the shape.
    m = Then(MakeScale(scale.x, scale.y, scale.z), MakeRotationZ(rotation[2]));
    m = Then(m, MakeRotationX(rotation[1]));
  }
  m = Then(m, MakeRotationY(rotation[0]));
  return Then(m, MakeTranslation(houseOrigin.x + position.x, position.y + houseOrigin.y,
                                 houseOrigin.z + position.z));
}

// The first matching case wins: the edited selection, then the drag panel's two models, then
// doors, then everything else. It reads an animTime the caller has already advanced and may change
// animState, so it belongs once in a frame's step.
Matrix4 RoomObject::AnimationPose(bool dragging) {
  const AnimationClip* c = gAnimationLibrary.Clip(clip);
  int finished = 0;
  // A clip the library does not hold: a door swings on its hinge, any other
  // object has no pose and is over at once.
  const StaticMesh* mesh = ModelSlot(model);
  auto pose = [&](int track) {
    if (!c) {
      if ((flags & kObjectAnimated) && mesh && model >= kFirstHouseModel)
        return DoorSwing(*mesh, track, animTime, &finished);
      // Reporting the end at once keeps the states moving: an opening door with no mesh becomes
      // open in the same frame instead of waiting for ever.
      finished = 1;
      return MakeIdentity();
    }
    return c->Transform(track, animTime, &finished);
  };
  const Vector3& o = gRoomViewer.origin;
  auto playSound = [&] {
    gSoundManager.PlayNamedSound(sound, o.x + position.x, position.y + 15.0f, o.z + position.z);
  };
  RoomViewer& v = gRoomViewer;
  // Both tests are needed: a selection click that hits nothing zeroes candidateCount but leaves
  // the old ids in candidates.
  const bool selected = v.candidateCount > 0 && !v.candidates.empty() && v.candidates[0] == id;
  if (selected && gRoomMode == 2) {
    if (gInput.editTool == 4) {
      const Matrix4 p = pose(0);
      // Restarting the clock makes the clip loop while this tool is active.
      if (finished) animTime = 0;
      playSound();
      return p;
    }
    gAnimationLibrary.EditByTool(v.candidateCount);
    return gAnimationLibrary.CurrentKeyMatrix();
  }
  if (dragging && (model == 16 || model == 19)) {
    // For these two models expiry gives the direction: 1 plays track 0 and ends in animState 1,
    // anything else plays track 1 and ends in 0.
    const bool opening = expiry == 1;
    const Matrix4 p = pose(opening ? 0 : 1);
    if (finished) animState = opening ? 1 : 0;
    return p;
  }
  if (!dragging && (flags & kObjectAnimated)) {
    // The door cases never reset animTime, so a swing starts from its first key only if animTime
    // is zeroed when the state changes.
    if (animState == kDoorOpening || animState == kDoorOpen) {
      const Matrix4 p = pose(0);
      if (finished) animState = kDoorOpen;  // stays open on the last key
      return p;
    }
    if (animState == kDoorClosing) {
      const Matrix4 p = pose(1);
      if (finished) animState = kDoorClosed;
      return p;
    }
    return MakeIdentity();
  }
  // A one-shot clip: it plays track 0 with its sound requested each frame, then drops to state 0
  // and rests. As animState starts at 1, a new object plays once unless its record says otherwise.
  if (animState != 0) {
    const Matrix4 p = pose(0);
    if (finished) animState = 0, animTime = 0;
    playSound();
    return p;
  }
  return MakeIdentity();
}

int RoomObject::Update(plat::Device3D* device) {
  // Time advances before the slot test, so an object without a model still ages.
  animTime += static_cast<float>(gFrameTimer.deltaMs) * 0.001f;
  StaticMesh* m = ModelSlot(model);
  if (!m) return 1;
  const Matrix4 world = WorldMatrix(gRoomViewer.origin);
  Matrix4 local = AnimationPose(false);
  if (sound == 1 || sound == 2) {
    // The video's sound follows the screen.
    const auto& buffers = gSoundManager.namedBuffers;
    if (static_cast<size_t>(sound) < buffers.size() && buffers[static_cast<size_t>(sound)]) {
      const Vector3& o = gRoomViewer.origin;
      buffers[static_cast<size_t>(sound)]->SetPosition(o.x + position.x, o.y + position.y,
                                                       o.z + position.z, plat::DS3D_IMMEDIATE);
    }
  }
  // The door is normalised before its pose because DoorSwing puts the hinge at 0.49 or 0.4; at the
  // mesh's raw size the hinge would miss the edge.
  if (flags & kObjectAnimated) local = Then(MakeUniformScale(DoorScale(*m)), local);
  const Matrix4 transform = Then(local, world);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, transform);
  if (model < kFirstHouseModel) {
    m->DrawFor(device, this);
  } else if (!(flags & kObjectHighlighted)) {
    m->Draw(device, gSharedMaterialHandle);
  } else {
    // A highlighted object spins and wears a pulsing untextured shell.
    const float clock = static_cast<float>(gFrameTimer.now) * 0.001f;
    // The spin is applied before the transform, so the object turns about its own y axis and not
    // about the world's.
    const Matrix4 spun = Then(MakeRotationY(clock), transform);
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, spun);
    m->Draw(device, gSharedMaterialHandle);
    // The factor runs from 1.08 to 1.12, so the shell stays larger than the object.
    const float pulse = std::sin(5.0f * clock) * 0.02f + 1.1f;
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, Then(MakeUniformScale(pulse), spun));
    m->DrawUntextured(device, gSharedMaterialHandle);
  }
  return 0;
}

// Unlike Update, this needs no model in the slot. The matrix stays on the device for whatever is
// drawn next.
int RoomObject::SetDragTransform(plat::Device3D* device) {
  animTime += static_cast<float>(gFrameTimer.deltaMs) * 0.001f;
  const Matrix4 world = WorldMatrix(gRoomViewer.origin);
  const Matrix4 local = AnimationPose(true);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, Then(local, world));
  return 0;
}

int RoomObject::ApplyCommand(int kind, float delta) {
  // Integer fields take whole steps, cut toward zero: 2.7 adds 2 and -0.5 adds nothing. The clamp
  // keeps the conversion within int range.
  const int whole = static_cast<int>(std::clamp(delta, -1.0e9f, 1.0e9f));
  switch (kind) {
    case -1:
      // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With
      // 5 clips, clip 3 plus 4 stops at 4; an empty library gives -1.
      clip = std::clamp(clip + whole, 0, std::max(0, gAnimationLibrary.clipCount - 1));
      if (gAnimationLibrary.clipCount <= 0) clip = -1;
      break;
    case 0:
      model = std::clamp(model + whole, 0, gRoomViewer.modelCount + 4);
      break;
    case 1: position.x += delta * 0.01f; break;
    case 2: position.y += delta * 0.01f; break;
    case 3: position.z += delta * 0.01f; break;
    case 4: case 5: case 6: rotation[kind - 4] += delta * 0.001f; break;
    case 7: scale.x += delta * 0.001f; break;
    case 8: scale.y += delta * 0.001f; break;
    case 9: scale.z += delta * 0.001f; break;
    case 10: sound += whole; break;
    // This adds to the flag word as a number and does not set a bit: 0x01 plus 1 becomes 0x02.
    case 11: flags += static_cast<uint32_t>(whole); break;
    case 12: programIndex += whole; break;
    default: break;
  }
  return 0;
}

// Goes depth first, so when the room limit is reached, rooms behind the earlier doors have been
// preferred. The stamp must differ from the last walk's and from 0, the value new objects hold, or
// members are skipped as already seen.
int RoomObject::CollectVisible(PortalWalk* walk, RoomObject* cameFrom, int stamp) {
  if (!contents || walk->roomCount >= kMaxWalkRooms) return 0;
  const RoomContents& c = *contents;
  // The stamp keeps a member shared by two rooms, such as the door between them, from being
  // collected twice.
  auto collect = [&](RoomObject* o) {
    if (o && o->walkStamp != stamp) {
      walk->collected.push_back(o);
      o->walkStamp = stamp;
    }
  };
  // A room is a static member of itself, so this marks it visited too.
  for (int i = 0; i < c.staticCount; ++i) collect(c.statics[i]);
  for (int i = 0; i < c.animatedCount; ++i) collect(c.animated[i]);
  walkStamp = stamp;
  const int r = walk->roomCount++;
  walk->rooms[r] = this;
  walk->lamps[r][0] = c.lamps[0];
  walk->lamps[r][1] = c.lamps[1];
  // Taken before the walk goes on, so each room's new members form one run: 5 from the first room
  // and 3 from the next give ends 5 and 8.
  walk->segmentEnds[r] = static_cast<int>(walk->collected.size());
  for (int i = 0; i < c.animatedCount; ++i) {
    RoomObject* door = c.animated[i];
    // Opening and closing doors still show the room behind, so only the fully closed state blocks
    // the walk. The door just passed through is skipped.
    if (!door || door->animState == kDoorClosed || door == cameFrom || !door->doorRooms) continue;
    const DoorRooms& d = *door->doorRooms;
    // Picks the side that is not this room, whichever entry holds it. A door listing only this
    // room leads nowhere and gives null.
    RoomObject* other = d.roomCount > 0 ? d.rooms[0] : nullptr;
    if (other == this) other = d.roomCount > 1 ? d.rooms[1] : nullptr;
    // A room already stamped is not entered again, which ends the recursion when doors form a
    // loop.
    if (other && other->walkStamp != stamp) other->CollectVisible(walk, door, stamp);
  }
  return 0;
}
