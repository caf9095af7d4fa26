#pragma once
// Aircraft types: what every unit is made from. Each record of an aircraft
// type file (aircraft\*.cu) holds a type's figures, its mesh names, its
// attachment points, its meshes (a mesh block) and its textures (a resource
// package). The table keeps one type per loaded record after the built-in
// "null.cu", makes units by type name and answers texture lookups from the
// packages. Window thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/resource_pack.h"
#include "platform/gfx/device.h"

class SceneUnit;

constexpr uint32_t kAircraftRecordMagic = 0x00700464;
constexpr size_t kAircraftFileHeaderSize = 136;
constexpr size_t kAircraftFirstRecord = 8136;  // after the header and a skipped block
constexpr size_t kAircraftRecordFixedSize = 1132;
constexpr int kAircraftNameSize = 32;
constexpr char kAircraftFolder[] = "aircraft";

// Attachment point kinds.
constexpr int32_t kPointTrail = 1;
constexpr int32_t kPointFlame = 2;
constexpr int32_t kPointPropeller = 4;
constexpr int32_t kPointTiltedRotor = 8;
constexpr int32_t kPointTurnedRotor = 16;

struct ExhaustPoint {
  float x, y, z;
  uint8_t unused[8];
  float tilt;
  float scaleX, scaleY, scaleZ;
  int32_t kind;
};
static_assert(sizeof(ExhaustPoint) == 40);

// A set part flag keeps one of these for its mesh; it carries nothing.
struct AircraftPart {
  virtual ~AircraftPart() = default;
  int Load() { return 0; }
};

// The figures a unit takes from its type.
struct AircraftFigures {
  float cruiseSpeed, turnRate, reserved;
  int32_t unitWord;
  float ceiling, range, armour;
};

class AircraftType {
 public:
  virtual ~AircraftType() = default;

  // Reads one record of size bytes (what is left of the file). 0 with the
  // record's measured size; -1 with a message when the record is damaged:
  // then no mesh of it is kept. size out: the bytes the record occupies.
  int Parse(const uint8_t* record, size_t size, size_t* recordSize, std::string* error);
  // A new unit of this type: a SceneUnit for type code 1, a FlyingUnit for
  // 2 to 5; null for any other code.
  int CreateUnit(SceneUnit** out) const;
  int Draw(plat::Device3D* device, uint32_t material, int level) const;
  // The mesh entry a level of detail draws.
  int LevelEntry(int level) const;
  int FindPackageEntry(const char* name, uint32_t* offset, uint32_t* length) const;
  AircraftFigures GetFigures() const {
    return {cruiseSpeed, turnRate, reserved, unitWord, ceiling, range, armour};
  }

  char name[kAircraftNameSize + 1] = {};
  int32_t lodCount = 1;
  float radius = 0.0f;
  int32_t typeCode = 2;
  int32_t meshCount = 0;
  std::vector<int32_t> meshIndices;
  std::vector<std::string> meshNames;
  std::vector<std::array<uint8_t, 64>> meshReserved;
  std::vector<std::unique_ptr<AircraftPart>> parts;
  int32_t exhaustCount = 0;
  std::vector<ExhaustPoint> exhausts;
  int32_t exhaustRecordSize = 40;
  float cruiseSpeed = 0.0f;
  float turnRate = 0.0f;
  float reserved = 0.0f;
  int32_t unitWord = -1;
  float ceiling = 0.0f;
  float range = 0.0f;
  float armour = 0.0f;
  uint32_t recordLength = 0;
  uint32_t meshBlockFlag = 0;
  uint32_t meshBlockOffset = 0;
  int32_t packageEntryCount = 0;
  uint32_t packageOffset = 0;
  std::vector<ResourcePackEntry> packageDirectory;
};

// The placeholder type of slot 0: the sphere, a trail and flame point.
std::unique_ptr<AircraftType> MakeNullAircraftType();

class AircraftTypeTable {
 public:
  AircraftTypeTable();
  virtual ~AircraftTypeTable() = default;
  AircraftTypeTable(const AircraftTypeTable&) = delete;
  AircraftTypeTable& operator=(const AircraftTypeTable&) = delete;

  // Loads each file of the double-NUL list from the aircraft folder. A file
  // that is missing or damaged is reported on one line and skipped (the
  // records of a file read before a damaged one stay). Returns 0.
  int LoadList(const char* list, int reset);
  // Loads one file's image (name as given in the list); false when refused.
  bool LoadImage(const char* fileName, const uint8_t* image, size_t size);
  // 0 when a type of that name (case ignored) made the unit, -1 when the
  // null type stood in. *out is null only for a type code that makes none.
  int CreateUnit(SceneUnit** out, const char* typeName) const;
  int FindTexture(std::vector<uint8_t>& out, const char* name, int unused) const;
  // The name of the first loaded ground type (type code 1) drawn with that
  // mesh, else of the first ground type of all; null when none is loaded.
  const char* GroundTypeFor(int32_t meshIndex) const;
  AircraftType* Type(int slot) const {
    return slot >= 0 && slot < count ? types[static_cast<size_t>(slot)].get() : nullptr;
  }

  uint32_t recordSize = 100;
  int32_t count = 0;
  std::vector<std::unique_ptr<AircraftType>> types;
  std::vector<std::string> typeNames;
  int32_t fileCount = 0;
  std::vector<int32_t> fileRecordCounts;
  std::vector<uint32_t> fileFirstRecords;
  std::vector<std::string> fileNames;
};

extern AircraftTypeTable* gAircraftTypes;
