// Adding, deleting and expiring the objects of a house, and finding them by
// id and by program link.
#include <algorithm>

#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "world/frame_clock.h"

namespace {

// Objects 1 to this many never expire.
constexpr int kPermanentObjects = 171;
// An expiry is never further ahead of the viewer clock than this.
constexpr int kMaxExpiryAhead = 50000;
// Models that are added highlighted (spinning and pulsing).
constexpr int kFirstHighlightedModel = 166, kLastHighlightedModel = 168;

}  // namespace

int RoomViewer::AddObject(float x, float y, float z, int model) {
  if (objectCount >= kMaxRoomObjects) return 1;
  auto o = std::make_unique<RoomObject>();
  o->position = {x, y, z};
  o->model = model;
  o->rotation[0] = 0.0f;
  if (model == kObjectProgramLink) o->flags = kObjectNewLink;
  if (model >= kFirstHighlightedModel && model <= kLastHighlightedModel) o->flags = kObjectHighlighted;
  objects.resize(static_cast<size_t>(objectCount) + 1);
  objects.push_back(std::move(o));
  ++objectCount;
  return 0;
}

int RoomViewer::IsPanelLink(int n) const {
  for (int i = 1; i <= objectCount; ++i) {
    const RoomObject* o = Object(i);
    if (o && o->programIndex == n && o->model == kObjectProgramLink) return 1;
  }
  return 0;
}

RoomObject* RoomViewer::ObjectById(uint32_t id) const {
  if (id == 0) return nullptr;
  for (int i = 1; i <= objectCount; ++i)
    if (RoomObject* o = Object(i); o && o->id == id) return o;
  return nullptr;
}

RoomObject* RoomViewer::SelectedObject() const {
  return candidateCount > 0 && !candidates.empty() ? ObjectById(candidates[0]) : nullptr;
}

int RoomViewer::DeleteObject(RoomObject* object) {
  int found = 0;
  for (int i = 1; i <= objectCount && !found; ++i)
    if (Object(i) == object) found = i;
  if (!object || !found) return 1;
  for (RoomObject** p : {&dragTarget, &hovered, &menuTarget, &linkHover})
    if (*p == object) *p = nullptr;
  // The drawn and hover lists are only read within the frame that filled
  // them; the selection holds ids, which simply stop resolving.
  drawnObjects.clear();
  drawnRects.clear();
  drawnCount = 0;
  hoverCandidates.clear();
  walk = PortalWalk{};
  objects.erase(objects.begin() + found);
  --objectCount;
  RebuildObjectIndex();
  return 0;
}

void RoomViewer::ExpireObjects() {
  // The shared random sequence is seeded once at program start; the viewer
  // leaves it alone.
  gViewerClock += static_cast<int>(gFrameTimer.deltaMs);
  for (int i = kPermanentObjects + 1; i <= objectCount; ++i) {
    RoomObject* o = Object(i);
    if (!o || o->expiry == 0) continue;
    if (o->expiry < gViewerClock) {
      DeleteObject(o);  // rebuilds the index
      --i;
    } else if (o->expiry - gViewerClock > kMaxExpiryAhead) {
      o->expiry = gViewerClock + kMaxExpiryAhead;
    }
  }
}
