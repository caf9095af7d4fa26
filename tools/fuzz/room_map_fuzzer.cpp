// libFuzzer target for the room map files: the input read as an object file
// (then indexed against a few box models and walked from every room with
// every door open), as a link file with and without its camera, and as a
// backup table. A refused image must leave its output untouched; an indexed
// house must keep every list within its capacity. The parsers print nothing.
#include <cstdint>
#include <vector>

#include "roomview/icon_panel.h"
#include "roomview/room_map_files.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

namespace {

// Box models in slots 5 to 8 of growing size, so rooms of them nest.
void AddModels(RoomViewer& v) {
  for (int i = 0; i < 4; ++i) {
    auto* m = new StaticMesh;
    const float h = 1.0f + 2.0f * static_cast<float>(i);
    m->boundsMin = {-h, -h, -h};
    m->boundsMax = {h, 0.5f * h, h};
    v.modelTable[kFirstHouseModel + i] = m;
  }
  v.modelCount = 4;
}

void CheckIndex(const RoomViewer& v) {
  if (v.roomCount > kIndexListSize || v.animatedCount > kIndexListSize) __builtin_trap();
  for (int i = 0; i < v.roomCount; ++i) {
    const RoomContents& c = *v.roomList[i]->contents;
    if (c.animatedCount > kRoomAnimatedCapacity || c.staticCount > kRoomStaticCapacity)
      __builtin_trap();
  }
  for (int i = 0; i < v.animatedCount; ++i)
    if (v.animatedList[i]->doorRooms->roomCount > 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: any read past the end is a finding.
  const std::vector<uint8_t> bytes(data, data + size);
  std::string why;
  {
    std::vector<std::unique_ptr<RoomObject>> objects;
    if (ParseObjectImage(bytes.data(), bytes.size(), &objects, &why)) {
      RoomViewer v;
      AddModels(v);
      for (auto& o : objects) v.objects.push_back(std::move(o));
      v.objectCount = static_cast<int32_t>(v.objects.size()) - 1;
      v.RebuildObjectIndex();
      CheckIndex(v);
      for (int i = 0; i < v.animatedCount; ++i) v.animatedList[i]->animState = kDoorOpen;
      int stamp = 0;
      for (int i = 0; i < v.roomCount; ++i) {
        PortalWalk walk;
        v.roomList[i]->CollectVisible(&walk, nullptr, ++stamp);
        if (walk.roomCount > kMaxWalkRooms) __builtin_trap();
        if (walk.collected.size() > static_cast<size_t>(v.objectCount)) __builtin_trap();
      }
      // Deleting objects one by one keeps the index sound.
      while (v.objectCount > 0 && v.objectCount % 3 != 0) {
        v.DeleteObject(v.Object(1));
        CheckIndex(v);
      }
    } else if (!objects.empty()) {
      __builtin_trap();
    }
  }
  for (bool camera : {true, false}) {
    LinkImage links;
    const bool read = ParseLinkImage(bytes.data(), bytes.size(), camera, &links, &why);
    if (!read && (!links.programs.empty() || links.hasCamera)) __builtin_trap();
    for (const auto& e : links.programs)
      if (e->displayName.size() > 255 || e->commandLine.size() > 255 || e->workingFolder.size() > 255)
        __builtin_trap();
    if (!read) continue;
    // The icon panel takes the tables as they were accepted: every hover,
    // drag, swap and page turn over them stays on its 125 entries.
    IconPanel panel;
    panel.LoadTables(links.icons);
    for (int cx = -1; cx <= 5; ++cx)
      for (int cy = -1; cy <= 5; ++cy) {
        const float bx = panel.scrollX + 0.55f * static_cast<float>(cx) + 0.25f;
        const float by = panel.scrollY - panel.lift + 0.55f * static_cast<float>(cy) + 0.25f;
        panel.Track(bx, by, false, 16);
        panel.Track(bx, by, true, 16);
        panel.Track(bx + 0.6f, by - 0.6f, true, 16);
        (void)panel.ProgramOf(panel.hoveredIcon);
        panel.Release(bx, by);
        panel.Track(bx, by, false, 16);
        panel.Track(bx, by, true, 16);
        panel.Release(bx, by);  // a click: a page icon turns the page
      }
  }
  std::array<uint8_t, kBackupTableBytes> table{};
  if (ParseBackupTable(bytes.data(), bytes.size(), &table, &why))
    for (int k = 0; k < 10; ++k) (void)BackupSlot(table, k);
  return 0;
}
