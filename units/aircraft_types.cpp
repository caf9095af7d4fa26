// Aircraft type records and the type table. The files come from outside:
// every count, size and offset is checked against the bytes before use, and
// a damaged record is refused whole, its meshes included.
#include "units/aircraft_types.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "units/flying_unit.h"
#include "units/mesh_table.h"
#include "units/scene_unit.h"

AircraftTypeTable* gAircraftTypes = nullptr;

namespace {

// More attachment points than this is damage (a unit uses a handful).
constexpr int32_t kMaxExhausts = 256;
// Names the type in slot 0, and is also the one list entry LoadList lets go missing without a
// message.
constexpr char kNullTypeName[] = "null.cu";

// What a unit can fly with. The shipped types have cruise speeds of 200 to
// 250 (the null type 1000), turn rate 0.2 (2.0), ceilings of 15000 to 20000
// (50), range 3000 and armour 5; the bounds leave room for any type a person
// would build, and keep every step of the flight arithmetic finite.
struct FigureBounds {
  // A pointer to member, so that Parse can check the figures in one loop over the table.
  float AircraftType::*field;
  const char* what;
  float low, high;
};
constexpr FigureBounds kFigureBounds[] = {
    {&AircraftType::cruiseSpeed, "cruise speed", 0.0f, 5000.0f},
    {&AircraftType::turnRate, "turn rate", 0.0f, 20.0f},
    {&AircraftType::ceiling, "ceiling", 0.0f, 100000.0f},
    {&AircraftType::range, "weapon range", 0.0f, 100000.0f},
    {&AircraftType::armour, "armour", 0.0f, 10000.0f},
};

// Parse follows this with a comma and -1, so the false is dropped there and -1 is returned. A null
// error pointer just loses the message.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The name may fill its field without a closing NUL, so the length is capped at the field size.
std::string EntryName(const ResourcePackEntry& e) {
  return std::string(e.name, strnlen(e.name, sizeof e.name));
}

// Restores the program's current folder when it goes out of scope.
class FolderVisit {
 public:
  // The old folder is noted before the change, and the destructor goes back to it only if the
  // change worked.
  explicit FolderVisit(const char* folder) : previous_(plat::GetCurrentFolder()) {
    entered_ = plat::SetCurrentFolder(folder);
  }
  ~FolderVisit() {
    if (entered_) plat::SetCurrentFolder(previous_);
  }

 private:
  std::string previous_;
  bool entered_ = false;
};

// A list name must stay a file of the aircraft folder: the settings file
// that holds the list is outside input.
bool SafeFileName(const std::string& name) {
  // At most 31 characters, with no separators or drive colon. Two dots in a row are refused
  // anywhere, so "a..b.cu" fails too.
  return !name.empty() && name.size() <= kAircraftNameSize - 1 &&
         name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

// Reads the fixed fields, then the lists, the optional mesh block and the optional texture
// package, which follow one another in the record. The shared mesh table is touched only after the
// last check, so a refused record adds nothing to it. The object itself may be half filled by
// then, and the caller has to discard it after -1.
int AircraftType::Parse(const uint8_t* record, size_t size, size_t* recordSize,
                        std::string* error) {
  *recordSize = 0;
  plat::ByteReader r(record, record ? size : 0);
  uint32_t magic = 0, declared = 0;
  r.ReadU32(magic);
  r.ReadU32(declared);
  if (r.Failed()) return Fail(error, "record ends inside its header"), -1;
  *recordSize = declared;
  if (magic != kAircraftRecordMagic) return Fail(error, "record without its magic word"), -1;
  // The lower limit keeps the fixed offsets below, up to 1132, inside the record. The upper one
  // keeps the record inside the file.
  if (declared < kAircraftRecordFixedSize || declared > size)
    return Fail(error, "record says it is " + std::to_string(declared) + " bytes, " +
                           std::to_string(size) + " are left in the file"),
           -1;
  // From here on only the record's own bytes are read.
  plat::ByteReader rec(record, declared);
  // The 32 name bytes need not end in NUL, so the array has one more byte for it.
  std::memcpy(name, record + 12, kAircraftNameSize);
  name[kAircraftNameSize] = '\0';
  rec.Seek(44);
  rec.ReadI32(lodCount);
  rec.ReadF32(radius);
  rec.ReadI32(typeCode);
  rec.ReadI32(meshCount);
  rec.Seek(76);
  rec.ReadI32(exhaustCount);
  rec.Seek(104);
  rec.ReadF32(cruiseSpeed);
  rec.Skip(4);
  rec.ReadF32(turnRate);
  rec.ReadF32(reserved);
  rec.ReadI32(unitWord);
  rec.Skip(4);
  rec.ReadF32(ceiling);
  rec.ReadF32(range);
  rec.ReadF32(armour);
  rec.Seek(1112);
  rec.ReadU32(meshBlockFlag);
  rec.Skip(4);
  uint32_t packageFlag = 0;
  rec.ReadU32(packageFlag);
  const std::string who = "type \"" + std::string(name) + "\"";
  if (meshCount < 1 || meshCount > MeshTable::kCapacity)
    return Fail(error, who + " has " + std::to_string(meshCount) + " meshes"), -1;
  // The figures steer and place every unit of the type: a value that is no
  // number, or one no unit can fly, would carry into positions and grid cells.
  for (const float figure : {cruiseSpeed, turnRate, ceiling, range, armour})
    if (!std::isfinite(figure))
      return Fail(error, who + " has flight or combat figures that are not numbers"), -1;
  // Must come after the finite check: a NaN compares false against both limits and would pass
  // here.
  for (const FigureBounds& b : kFigureBounds) {
    const float v = this->*b.field;
    if (v < b.low || v > b.high) {
      char text[160];
      std::snprintf(text, sizeof text, " has a %s of %g, outside %g to %g", b.what,
                    static_cast<double>(v), static_cast<double>(b.low), static_cast<double>(b.high));
      return Fail(error, who + text), -1;
    }
  }
  if (exhaustCount < 0 || exhaustCount > kMaxExhausts)
    return Fail(error, who + " has " + std::to_string(exhaustCount) + " attachment points"), -1;
  // Both counts are known to be small and not negative by now, so the casts and the sum below
  // cannot wrap.
  const size_t n = static_cast<size_t>(meshCount), m = static_cast<size_t>(exhaustCount);
  // Each mesh takes 88 bytes across four lists: 4 for the index, 16 for the name, 64 reserved and
  // 4 for the part flag. Two meshes and three attachment points end at 1132 + 176 + 120 = 1428.
  const size_t listsEnd = kAircraftRecordFixedSize + 88 * n + 40 * m;
  if (listsEnd > declared) return Fail(error, who + ": its lists end outside the record"), -1;
  // One level of detail per mesh at most.
  lodCount = std::clamp(lodCount, 1, meshCount);

  rec.Seek(kAircraftRecordFixedSize);
  meshIndices.assign(n, 0);
  // These values only move the reader on; they are replaced at the end by the positions of the
  // named meshes in the table.
  for (auto& i : meshIndices) rec.ReadI32(i);
  meshNames.assign(n, {});
  for (auto& s : meshNames) rec.ReadFixedString(16, s);
  meshReserved.assign(n, {});
  for (auto& b : meshReserved) rec.ReadBytes(b.data(), b.size());
  exhausts.assign(m, {});
  for (auto& e : exhausts) {
    // Copies the file's bytes straight over the struct, so its layout has to match the file's
    // 40-byte entry.
    rec.ReadBytes(&e, sizeof e);
    for (const float v : {e.x, e.y, e.z, e.tilt, e.scaleX, e.scaleY, e.scaleZ})
      if (!std::isfinite(v))
        return Fail(error, who + " has an attachment point that is not a number"), -1;
  }
  parts.clear();
  for (size_t i = 0; i < n; ++i) {
    int32_t flag = 0;
    rec.ReadI32(flag);
    // A clear flag still stores a null, which keeps parts in step with the mesh lists.
    parts.push_back(flag ? std::make_unique<AircraftPart>() : nullptr);
    if (parts.back()) parts.back()->Load();
  }

  // From here on this offset marks the end of what has been used; the mesh block and the package
  // each push it forward.
  size_t at = rec.Position();
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  if (meshBlockFlag) {
    meshBlockOffset = static_cast<uint32_t>(at);
    if (!gMeshTable) return Fail(error, who + ": no mesh table to read its meshes into"), -1;
    std::string why;
    // The meshes go into a local list first, so a fault in the package further on drops them with
    // it.
    const int length = gMeshTable->ReadBlock(record + at, declared - at, meshes, &why);
    if (length < 0) return Fail(error, who + ": " + why), -1;
    at += static_cast<size_t>(length);
  }
  packageEntryCount = 0;
  packageDirectory.clear();
  if (packageFlag) {
    packageOffset = static_cast<uint32_t>(at);
    uint32_t total = 0, entries = 0;
    if (ResourcePack::ReadDirectory(packageDirectory, record + at, declared - at, total,
                                    entries) != 0)
      return Fail(error, who + ": its texture package has no package magic"), -1;
    // The package must be large enough for its own directory, fit in what is left of the record,
    // and have yielded as many entries as it announces.
    const size_t directoryEnd = kResourcePackHeaderSize + kResourcePackEntrySize * size_t{entries};
    if (total < directoryEnd || total > declared - at || packageDirectory.size() != entries)
      return Fail(error, who + ": its texture package of " + std::to_string(total) +
                             " bytes does not fit the record"),
             -1;
    // The length is compared with the space after the offset, because adding the two could wrap.
    // With a total of 1000, offset 900 and length 200 fail, as only 100 bytes remain.
    for (const ResourcePackEntry& e : packageDirectory)
      if (e.offset > total || e.length > total - e.offset)
        return Fail(error, who + ": package entry \"" + EntryName(e) + "\" points outside it"),
               -1;
    packageEntryCount = static_cast<int32_t>(entries);
    at += total;
  }
  // The measured end, which may lie before the declared one. LoadImage steps to the next record by
  // it, and FindTexture adds these lengths up to find a record in its file again.
  recordLength = static_cast<uint32_t>(at);
  *recordSize = at;
  if (gMeshTable) {
    // Appending has to precede the lookup, or the record's own new meshes could not be found by
    // name.
    gMeshTable->Append(meshes);
    for (size_t i = 0; i < n; ++i) meshIndices[i] = gMeshTable->FindIndex(meshNames[i].c_str());
  } else {
    std::fill(meshIndices.begin(), meshIndices.end(), 0);
  }
  return 0;
}

// Returns 0 even when the type code makes no unit, so callers must test the pointer. The unit
// keeps a bare pointer to this type, which therefore has to outlive it.
int AircraftType::CreateUnit(SceneUnit** out) const {
  *out = nullptr;
  if (typeCode == 1)
    *out = new SceneUnit;
  else if (typeCode >= 2 && typeCode <= 5)
    *out = new FlyingUnit;
  else
    return 0;
  (*out)->type = this;
  const ModelMesh* mesh =
      gMeshTable && !meshIndices.empty() ? gMeshTable->Mesh(meshIndices[0]) : nullptr;
  // The unit's size comes from the first mesh, not from the record's radius. The half extent is
  // the negated lower corner: a minimum of -3 gives 3. Without a mesh the unit keeps its own
  // defaults.
  if (mesh) {
    (*out)->radius = mesh->radius;
    (*out)->halfExtent = {-mesh->boundsMin.x, -mesh->boundsMin.y, -mesh->boundsMin.z};
  }
  return 0;
}

int AircraftType::LevelEntry(int level) const {
  // The inner maximum keeps the upper limit at 1 or more, as clamp needs its limits in order.
  const int lods = std::clamp(lodCount, 1, std::max(meshCount, 1));
  // With two meshes the coarser one waits until level 3, so levels 0 to 2 draw entry 0. With three
  // meshes the level is the entry, and level 5 is held at 2.
  if (lods == 2) return level >= 3 ? 1 : 0;
  return std::clamp(level, 0, lods - 1);
}

int AircraftType::Draw(plat::Device3D* device, uint32_t material, int level) const {
  const int entry = LevelEntry(level);
  // Without a mesh table, or with an entry past the list, nothing is drawn and the result is still
  // 0.
  if (!gMeshTable || entry >= static_cast<int>(meshIndices.size())) return 0;
  if (const ModelMesh* mesh = gMeshTable->Mesh(meshIndices[static_cast<size_t>(entry)]))
    mesh->Draw(device, material);
  return 0;
}

// Gives the place of the whole package within the record, not of the one entry; FindTexture then
// picks the entry out by name. The package is the last part of a record, so its length is the
// rest: 9000 - 5000 = 4000. On -1 both outputs are left as they were.
int AircraftType::FindPackageEntry(const char* entryName, uint32_t* offset,
                                   uint32_t* length) const {
  if (!entryName) return -1;
  for (const ResourcePackEntry& e : packageDirectory) {
    if (strcasecmp(EntryName(e).c_str(), entryName) != 0) continue;
    *offset = packageOffset;
    *length = recordLength - packageOffset;
    return 0;
  }
  return -1;
}

// Filled in by hand, without Parse and its checks. It has no package directory, so a texture
// search in it finds nothing.
std::unique_ptr<AircraftType> MakeNullAircraftType() {
  auto t = std::make_unique<AircraftType>();
  std::snprintf(t->name, sizeof t->name, "%s", kNullTypeName);
  t->lodCount = 1;
  t->typeCode = 2;
  t->meshCount = 1;
  t->meshIndices = {0};
  t->meshNames = {"null.x"};
  t->meshReserved.assign(1, {});
  t->parts.resize(1);
  t->exhaustCount = 9;
  // All nine points start zeroed and only the first gets a scale and a kind.
  t->exhausts.assign(9, ExhaustPoint{});
  t->exhausts[0].scaleX = t->exhausts[0].scaleY = 0.5f;
  t->exhausts[0].kind = kPointTrail | kPointFlame;
  t->cruiseSpeed = 1000.0f;
  t->turnRate = 2.0f;
  t->reserved = 3.0f;
  t->unitWord = -1;
  t->ceiling = 50.0f;
  t->range = 3000.0f;
  t->armour = 5.0f;
  return t;
}

// Slot 0 is filled before any file is loaded, and CreateUnit relies on it as its fallback. The
// types, their names and the count must grow together.
AircraftTypeTable::AircraftTypeTable() {
  types.push_back(MakeNullAircraftType());
  typeNames.push_back(types[0]->name);
  count = 1;
}

bool AircraftTypeTable::LoadImage(const char* fileName, const uint8_t* image, size_t size) {
  uint32_t records = 0;
  plat::ByteReader r(image, size);
  r.Seek(44);
  r.ReadU32(records);
  // The size test also protects the subtraction below, which would wrap for an image shorter than
  // 8136 bytes.
  if (r.Failed() || size < kAircraftFirstRecord) {
    std::fprintf(stderr, "aircraft type file %s refused: %zu bytes, shorter than its header\n",
                 fileName, size);
    return false;
  }
  // Dividing avoids a product that could overflow. An image of 10400 bytes has 2264 after the
  // header, room for 2 records of the smallest size.
  if (records == 0 || records > (size - kAircraftFirstRecord) / kAircraftRecordFixedSize) {
    std::fprintf(stderr, "aircraft type file %s refused: %u records cannot fit in %zu bytes\n",
                 fileName, records, size);
    return false;
  }
  size_t offset = kAircraftFirstRecord;
  int32_t loaded = 0;
  for (uint32_t i = 0; i < records; ++i) {
    auto type = std::make_unique<AircraftType>();
    size_t used = 0;
    std::string why;
    if (type->Parse(image + offset, size - offset, &used, &why) != 0) {
      // Where the next record starts is unknown once one is damaged.
      std::fprintf(stderr, "aircraft type file %s: record %u refused (%s)%s\n", fileName, i,
                   why.c_str(), i + 1 < records ? "; the records after it are skipped" : "");
      break;
    }
    typeNames.push_back(type->name);
    types.push_back(std::move(type));
    ++count;
    ++loaded;
    offset += used;
  }
  // A file that gave no type is not listed. Otherwise the number loaded is stored, not the number
  // announced, because FindTexture pairs files with table slots by these counts.
  if (loaded == 0) return false;
  ++fileCount;
  fileRecordCounts.push_back(loaded);
  fileFirstRecords.push_back(static_cast<uint32_t>(kAircraftFirstRecord));
  fileNames.push_back(fileName);
  return true;
}

// A reset destroys the types above slot 0, so no unit made from them may still be in use. It does
// not remove their meshes from the mesh table.
int AircraftTypeTable::LoadList(const char* list, int reset) {
  if (reset) {
    types.resize(1);
    typeNames.resize(1);
    count = 1;
    fileCount = 0;
    fileRecordCounts.clear();
    fileFirstRecords.clear();
    fileNames.clear();
  }
  if (!list) return 0;
  const FolderVisit visit(kAircraftFolder);
  // Each step passes one name and its NUL, and an empty name ends the list: "a.cu", "b.cu" and a
  // further NUL give two rounds.
  for (const char* p = list; *p; p += std::strlen(p) + 1) {
    const std::string fileName(p);
    if (!SafeFileName(fileName)) {
      std::fprintf(stderr, "aircraft type file name \"%s\" refused\n", fileName.c_str());
      continue;
    }
    std::vector<uint8_t> image;
    bool found = false;
    // With a resource pack set, its answer is final and the folder is not tried directly. A file
    // read from the folder may have at most 1u << 28 bytes, 256 MiB.
    if (gResourcePack)
      found = gResourcePack->LoadNamed(image, fileName.c_str()) != kSourceNone;
    else
      found = plat::FileExists(fileName) && plat::ReadWholeFile(fileName, image, 1u << 28);
    if (!found) {
      // The built-in placeholder type answers to its name without a file.
      if (strcasecmp(fileName.c_str(), kNullTypeName) != 0)
        std::fprintf(stderr, "aircraft type file %s not found\n", fileName.c_str());
      continue;
    }
    // The result is ignored on purpose of the loop: a refused file has already been reported and
    // the next one still gets its turn.
    LoadImage(fileName.c_str(), image.data(), image.size());
  }
  return 0;
}

// The first match wins, so a later type with the same name is not reached, and none can replace
// the built-in one. A null name goes straight to the fallback.
int AircraftTypeTable::CreateUnit(SceneUnit** out, const char* typeName) const {
  *out = nullptr;
  for (int i = 0; typeName && i < count; ++i) {
    if (strcasecmp(typeNames[static_cast<size_t>(i)].c_str(), typeName) != 0) continue;
    types[static_cast<size_t>(i)]->CreateUnit(out);
    return 0;
  }
  types[0]->CreateUnit(out);
  return -1;
}

// The returned text belongs to the type, so it is gone after a reset of the list.
const char* AircraftTypeTable::GroundTypeFor(int32_t meshIndex) const {
  const char* any = nullptr;
  for (int i = 0; i < count; ++i) {
    const AircraftType* t = types[static_cast<size_t>(i)].get();
    if (!t || t->typeCode != 1) continue;
    if (!t->meshIndices.empty() && t->meshIndices[0] == meshIndex) return t->name;
    if (!any) any = t->name;
  }
  return any;
}

// Runs through files and table slots side by side to work out where each record lies on disk. It
// returns -1 when no loaded type lists the entry, and 0 with empty output when one does but its
// file cannot be opened or read.
int AircraftTypeTable::FindTexture(std::vector<uint8_t>& out, const char* entryName, int) const {
  out.clear();
  // Slot 0 is the built-in type and has no file behind it.
  size_t slot = 1;
  for (int32_t f = 0; f < fileCount; ++f) {
    uint64_t recordOffset = fileFirstRecords[static_cast<size_t>(f)];
    for (int32_t k = 0; k < fileRecordCounts[static_cast<size_t>(f)] && slot < types.size();
         ++k, ++slot) {
      const AircraftType& type = *types[slot];
      uint32_t packageOffset = 0, length = 0;
      if (type.FindPackageEntry(entryName, &packageOffset, &length) != 0) {
        // Adds up the records passed: after lengths 2000 and 3000 the third starts at 8136 + 5000
        // = 13136.
        recordOffset += type.recordLength;
        continue;
      }
      // The stored names are bare file names, so the folder must be current before the file is
      // opened.
      const FolderVisit visit(kAircraftFolder);
      FILE* file = plat::OpenFile(fileNames[static_cast<size_t>(f)], "rb");
      if (!file) return 0;  // listed, but the file is gone: nothing to hand out
      std::vector<uint8_t> package(length);
      const bool read =
          fseek(file, static_cast<long>(recordOffset + packageOffset), SEEK_SET) == 0 &&
          fread(package.data(), 1, package.size(), file) == package.size();
      fclose(file);
      if (!read) return 0;
      // The pack works on the local buffer, which is declared earlier and so is destroyed after
      // it.
      ResourcePack pack(nullptr, package.data(), package.size());
      pack.ReadEntry(out, entryName);
      return 0;
    }
  }
  return -1;
}
