// Reading the room map files and their backups.
#include "roomview/room_map_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "roomview/icon_panel.h"
#include "roomview/static_mesh.h"
#include "world/camera.h"

// Turns the area, object, link and backup table files into the viewer's grid, objects, program
// links and icon tables. ReadMapFile fetches the bytes, a Parse function builds a separate result
// from them, and live state is replaced only from a result that parsed. LoadMaps holds back its
// changes until all four files are checked, while RestoreBackupHere applies the object and the
// link backup independently. File names are relative, so RestoreBackup first enters the house
// folder when one is set. The object and program counts leave out slot 0, hence size minus 1.
std::array<uint8_t, kBackupTableBytes> gBackupTable{};

namespace {

std::string Count(const char* what, size_t n) { return std::to_string(n) + " " + what; }

// Fills the array in index order, as floats or as 32-bit integers by its element type, and stops
// at the first failed read with the rest unchanged.
template <typename T, size_t N>
bool ReadPlane(plat::ByteReader& r, std::array<T, N>& out) {
  for (T& v : out) {
    if constexpr (std::is_same_v<T, float>) {
      if (!r.ReadF32(v)) return false;
    } else {
      if (!r.ReadI32(v)) return false;
    }
  }
  return true;
}

// Reads a room map file whole. 0 read, 1 missing (cannot be opened), 2 too large.
int ReadMapFile(const char* name, std::vector<uint8_t>* bytes) {
  if (!plat::FileExists(name)) return 1;
  if (!plat::ReadWholeFile(name, *bytes, kMaxRoomMapFileBytes)) {
    // The failed read does not tell why, so a second open decides: a file that cannot be opened
    // counts as missing, one that can as too large.
    FILE* f = plat::OpenFile(name, "rb");
    if (!f) return 1;
    std::fclose(f);
    return 2;
  }
  return 0;
}

void Refuse(const char* name, const std::string& why) {
  std::fprintf(stderr, "%s: refused: %s\n", name, why.c_str());
}

}  // namespace

// Stops at maxWords or at the first incomplete word, so the result can be shorter than the grid
// but not longer. Ten bytes give two words.
std::vector<uint32_t> ParseAreaImage(const uint8_t* data, size_t size, size_t maxWords) {
  plat::ByteReader r(data, size);
  std::vector<uint32_t> words;
  uint32_t w = 0;
  while (words.size() < maxWords && r.ReadU32(w)) words.push_back(w);
  return words;
}

// On false only error is written; objects keeps its old content until every record has passed.
bool ParseObjectImage(const uint8_t* data, size_t size,
                      std::vector<std::unique_ptr<RoomObject>>* objects, std::string* error) {
  plat::ByteReader r(data, size);
  uint32_t count = 0;
  if (!r.ReadU32(count) || !r.Skip(kObjectFileHeadBytes - 4)) {
    *error = "shorter than its " + Count("byte head", kObjectFileHeadBytes);
    return false;
  }
  // The cap comes before the multiplication below, so a wild count can neither inflate the product
  // nor the loop.
  if (count > static_cast<uint32_t>(kMaxRoomObjects)) {
    *error = Count("objects", count) + ", a house holds at most " + std::to_string(kMaxRoomObjects);
    return false;
  }
  if (r.Remaining() < count * kRoomObjectRecordBytes) {
    *error = "its count of " + Count("objects", count) + " needs " +
             Count("bytes", count * kRoomObjectRecordBytes) + ", it holds " +
             std::to_string(r.Remaining());
    return false;
  }
  std::vector<std::unique_ptr<RoomObject>> read;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[kRoomObjectRecordBytes];
    r.ReadBytes(record, sizeof record);
    auto o = std::make_unique<RoomObject>();
    // The record's first four bytes are stepped over; the fields begin after them.
    ReadRoomObjectFields(record + 4, o.get());
    if (o->model < 0 || o->model >= kModelTableSize) {
      *error = "object " + std::to_string(i + 1) + " names model slot " +
               std::to_string(o->model) + ", outside 0 to " + std::to_string(kModelTableSize - 1);
      return false;
    }
    read.push_back(std::move(o));
  }
  *objects = std::move(read);
  return true;
}

// Checks the lengths first and reads afterwards; out is assigned only at the end, so a refused
// file leaves it as it was.
bool ParseLinkImage(const uint8_t* data, size_t size, bool wantCamera, LinkImage* out,
                    std::string* error) {
  plat::ByteReader r(data, size);
  uint32_t body = 0, count = 0;
  if (!r.ReadU32(body) || !r.ReadU32(count) || !r.Skip(kLinkFileHeadBytes - 8)) {
    *error = "shorter than its " + Count("byte head", kLinkFileHeadBytes);
    return false;
  }
  if (count > static_cast<uint32_t>(kMaxProgramEntries)) {
    *error = Count("program entries", count) + ", a house holds at most " +
             std::to_string(kMaxProgramEntries);
    return false;
  }
  if (body > r.Remaining()) {
    *error = "its body of " + Count("bytes", body) + " runs past its end (" +
             Count("bytes", r.Remaining()) + " follow the head)";
    return false;
  }
  // The least the body must hold. A longer body passes and its surplus is not read. Without
  // wantCamera a missing pose is no error, which is how backups are read.
  const size_t need = count * kProgramRecordBytes + kIconTablesBytes + (wantCamera ? kCameraPoseBytes : 0);
  if (body < need) {
    *error = "its body of " + Count("bytes", body) + " is too short for " +
             Count("program entries", count) + " and the icon tables (" + Count("bytes", need) + ")";
    return false;
  }
  // A second reader limited to the body, so no record can take bytes that follow it.
  plat::ByteReader b(r.Data() + r.Position(), body);
  LinkImage read;
  for (uint32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<ProgramEntry>();
    b.Skip(4);  // table word
    b.ReadBytes(e->extraBytes.data(), e->extraBytes.size());
    b.ReadFixedString(256, e->displayName);
    b.ReadFixedString(256, e->commandLine);
    b.ReadFixedString(256, e->workingFolder);
    // Each field holds a NUL-terminated text: one without its NUL keeps 255 bytes.
    for (std::string* t : {&e->displayName, &e->commandLine, &e->workingFolder})
      if (t->size() > kProgramTextMax) t->resize(kProgramTextMax);
    read.programs.push_back(std::move(e));
  }
  IconPanelTables& t = read.icons;
  b.ReadI32(t.pageBase);
  b.ReadI32(t.page);
  // The order of these calls is the order of the tables in the file. Their results are not looked
  // at here; a short read shows in b.Failed() below.
  ReadPlane(b, t.cellX), ReadPlane(b, t.cellY), ReadPlane(b, t.pageLink), ReadPlane(b, t.cellIcon);
  ReadPlane(b, t.offsetX), ReadPlane(b, t.offsetY), ReadPlane(b, t.programIndex);
  if (!CheckIconPanelTables(t, error)) return false;
  if (wantCamera) {
    for (float& f : read.camera) b.ReadF32(f);
    // Infinities and NaNs are refused here, before LoadMaps hands the pose to the camera.
    for (float f : read.camera)
      if (!std::isfinite(f)) {
        *error = "its camera pose is not a number";
        return false;
      }
    read.hasCamera = true;
  }
  if (b.Failed()) {  // cannot happen after the length checks; kept as the last word
    *error = "body shorter than its records";
    return false;
  }
  *out = std::move(read);
  return true;
}

bool ParseBackupTable(const uint8_t* data, size_t size, std::array<uint8_t, kBackupTableBytes>* out,
                      std::string* error) {
  if (size < kBackupTableBytes) {
    *error = Count("bytes", size) + ", the backup table has " + std::to_string(kBackupTableBytes);
    return false;
  }
  std::memcpy(out->data(), data, kBackupTableBytes);
  return true;
}

// Entries are 20 bytes apart after a 4-byte start, each beginning with its slot number, low byte
// first. For k = 2 that is offset 44, and bytes 7, 0, 0, 0 there give 7. A k outside the table
// gives 10, the initial backup.
uint32_t BackupSlot(const std::array<uint8_t, kBackupTableBytes>& table, int k) {
  const size_t at = 4 + 20 * static_cast<size_t>(k);
  if (k < 0 || at + 4 > table.size()) return 10;
  return static_cast<uint32_t>(table[at]) | static_cast<uint32_t>(table[at + 1]) << 8 |
         static_cast<uint32_t>(table[at + 2]) << 16 | static_cast<uint32_t>(table[at + 3]) << 24;
}

// Returns 1 when a file was refused, else 0. A missing file is no damage: its part of the house
// stays as it is.
int RoomViewer::LoadMaps() {
  // Every file is read and checked before anything changes: a damaged file
  // leaves the whole house out.
  std::vector<uint8_t> bytes;
  bool damaged = false;
  bool haveArea = false, haveObjects = false, haveLinks = false, haveTable = false;
  std::vector<uint32_t> area;
  std::vector<std::unique_ptr<RoomObject>> objs;
  LinkImage links;
  std::array<uint8_t, kBackupTableBytes> table{};
  std::string why;
  // All reads share the one byte buffer, so each file must be parsed before the next is read.
  auto read = [&](const char* name) {
    const int got = ReadMapFile(name, &bytes);
    if (got == 2) {
      Refuse(name, "larger than " + Count("bytes", kMaxRoomMapFileBytes));
      damaged = true;
    }
    return got == 0;
  };
  if (read(kAreaFile)) {
    area = ParseAreaImage(bytes.data(), bytes.size(), static_cast<size_t>(kGridCells));
    haveArea = true;
  }
  if (read(kObjectFile)) {
    if (ParseObjectImage(bytes.data(), bytes.size(), &objs, &why))
      haveObjects = true;
    else
      Refuse(kObjectFile, why), damaged = true;
  }
  if (read(kLinkFile)) {
    if (ParseLinkImage(bytes.data(), bytes.size(), true, &links, &why))
      haveLinks = true;
    else
      Refuse(kLinkFile, why), damaged = true;
  }
  if (read(kBackupTableFile)) {
    if (ParseBackupTable(bytes.data(), bytes.size(), &table, &why))
      haveTable = true;
    else
      Refuse(kBackupTableFile, why), damaged = true;
  }
  if (damaged) return 1;

  if (haveArea) {
    // A shorter file fills only the cells it holds; the first grid starts as walls.
    if (areaGrid.size() != static_cast<size_t>(kGridCells)) areaGrid.assign(kGridCells, 0xFFFFFFFFu);
    // Fits because the parse stopped at kGridCells words; cells past a short file keep their
    // values.
    std::copy(area.begin(), area.end(), areaGrid.begin());
  }
  if (haveObjects) {
    DeleteObjects();
    for (auto& o : objs) {
      // An object whose model is not found keeps the position and scale from the file.
      if (StaticMesh* m = HouseModel(o->model)) {
        // House models are modelled in place: the object sits at its model's centre.
        o->position = m->centre;
        o->scale = {1, 1, 1};
        if (o->flags & kObjectAnimated) {
          // The larger of the two half extents sets a uniform scale: x 0.98 and z 0.5 give 0.98 /
          // 0.49 = 2, x 0.2 and z 0.8 give 0.8 / 0.4 = 2.
          const float s = m->boundsMax.x >= m->boundsMax.z ? m->boundsMax.x / 0.49f
                                                           : m->boundsMax.z / 0.4f;
          o->scale = {s, s, s};
        }
      }
      objects.push_back(std::move(o));
    }
    objectCount = static_cast<int32_t>(objects.size()) - 1;
    // Must follow the refill, since the old objects are gone.
    RebuildObjectIndex();
  }
  if (haveLinks) {
    DeletePrograms();
    for (auto& e : links.programs) programs.push_back(std::move(e));
    programCount = static_cast<int32_t>(programs.size()) - 1;
    gIconPanel.LoadTables(links.icons);
    if (gCamera && links.hasCamera) {
      const float* c = links.camera;
      gCamera->SetPose(c[0], c[1], c[2], c[3], c[4], c[5]);
    }
  }
  if (haveTable) gBackupTable = table;
  return 0;
}

int RoomViewer::RestoreBackup(int k) {
  // 0 to 9 are the numbered backups, 10 the initial state.
  if (k < 0 || k > 10) return 0;
  // The backups live in the loaded house's folder, wherever the program
  // stands now (the house loader goes back to where it started).
  if (houseFolder.empty()) return RestoreBackupHere(k);
  const std::string start = plat::GetCurrentFolder();
  if (!plat::SetCurrentFolder(houseFolder)) {
    std::fprintf(stderr, "%s: the house folder cannot be entered; nothing restored\n",
                 houseFolder.c_str());
    return 0;
  }
  RestoreBackupHere(k);
  plat::SetCurrentFolder(start);
  return 0;
}

// Works in the current folder. A missing or refused backup file leaves its own part of the house
// alone and does not hold back the other.
int RoomViewer::RestoreBackupHere(int k) {
  std::vector<uint8_t> bytes;
  std::string why;
  // Used as it stands when there is no table file: backup 3 is then slot 3.
  uint32_t slot = static_cast<uint32_t>(k);
  if (ReadMapFile(kBackupTableFile, &bytes) != 1) {
    std::array<uint8_t, kBackupTableBytes> table{};
    if (!ParseBackupTable(bytes.data(), bytes.size(), &table, &why)) {
      Refuse(kBackupTableFile, why + "; nothing restored");
      return 0;
    }
    // The table is read afresh from disk, not taken from gBackupTable. The initial state bypasses
    // it.
    slot = k == 10 ? 10 : BackupSlot(table, k);
  }
  char objectName[64], linkName[64];
  // Slot 7 names mapstru7.nck and maplink7.nck; 10 or more, also when it comes from the table,
  // means the initial pair.
  if (slot < 10) {
    std::snprintf(objectName, sizeof objectName, "SaveBackup\\mapstru%u.nck", slot);
    std::snprintf(linkName, sizeof linkName, "SaveBackup\\maplink%u.nck", slot);
  } else {
    std::snprintf(objectName, sizeof objectName, "SaveBackup\\mapstruinit.nck");
    std::snprintf(linkName, sizeof linkName, "SaveBackup\\maplinkinit.nck");
  }
  const int objectFile = ReadMapFile(objectName, &bytes);
  std::vector<std::unique_ptr<RoomObject>> objs;
  if (objectFile == 2) {
    Refuse(objectName, "larger than " + Count("bytes", kMaxRoomMapFileBytes));
  } else if (objectFile == 0) {
    if (!ParseObjectImage(bytes.data(), bytes.size(), &objs, &why)) {
      Refuse(objectName, why);
    } else {
      // A backup keeps each object's own position and scale.
      DeleteObjects();
      for (auto& o : objs) objects.push_back(std::move(o));
      objectCount = static_cast<int32_t>(objects.size()) - 1;
    }
  }
  const int linkFile = ReadMapFile(linkName, &bytes);
  LinkImage links;
  if (linkFile == 2) {
    Refuse(linkName, "larger than " + Count("bytes", kMaxRoomMapFileBytes));
  } else if (linkFile == 0) {
    // No camera pose is asked for, so a link backup without one is accepted.
    if (!ParseLinkImage(bytes.data(), bytes.size(), false, &links, &why)) {
      Refuse(linkName, why);
    } else {
      DeletePrograms();
      for (auto& e : links.programs) programs.push_back(std::move(e));
      programCount = static_cast<int32_t>(programs.size()) - 1;
      gIconPanel.LoadTables(links.icons);  // the camera stays where it is
    }
  }
  RebuildObjectIndex();
  return 0;
}
