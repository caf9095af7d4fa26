#pragma once
// Models of the default data set and the writer of the aircraft type files
// (aircraft\*.cu) that carry them: meshes in mesh blocks, textures in each
// record's resource package, flight figures and attachment points.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dataset {

struct ModelVertex {
  float x, y, z, nx, ny, nz, u, v;
};

struct ModelMaterial {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
};

struct ModelGroup {
  std::string texture;  // texture file name, at most 31 characters
  ModelMaterial material{};
  std::vector<ModelVertex> vertices;
  std::vector<uint16_t> indices;
};

struct ModelMeshData {
  std::string name;  // at most 15 characters
  std::vector<ModelGroup> groups;
  float boundsMin[3] = {}, centre[3] = {}, boundsMax[3] = {};
  float radius = 0;
  // Box, centre and radius from the vertices.
  void ComputeBounds();
};

struct AttachmentPoint {
  float x, y, z;
  float tilt;
  float scale[3];
  int32_t kind;
};

struct AircraftRecord {
  std::string name;  // the type name, e.g. "F16.cu"
  int32_t lodCount = 1;
  int32_t typeCode = 2;
  std::vector<std::string> meshNames;  // the levels of detail, most detailed first
  std::vector<AttachmentPoint> points;
  float cruiseSpeed = 200, turnRate = 0.2f, reserved = 3.5f;
  int32_t unitWord = -1;
  float ceiling = 15000, range = 3000, armour = 5;
  std::vector<ModelMeshData> meshes;  // the record's mesh block (may hold more than meshNames)
  std::vector<std::pair<std::string, std::vector<uint8_t>>> textures;  // package entries
};

// The byte image of a mesh block, of one record and of a whole type file.
std::vector<uint8_t> EncodeMeshBlock(const std::vector<ModelMeshData>& meshes);
std::vector<uint8_t> EncodeAircraftRecord(const AircraftRecord& record);
std::vector<uint8_t> EncodeAircraftFile(const std::vector<AircraftRecord>& records);

// Figures of the ground vehicles' types (type code 1) that F16.cu carries:
// "59.cu" (tank, guns) and "130RCKET.cu" (rocket launcher, homing missiles).
// Their unit word is their weapon flags; bit 3 lets them fire at aircraft.
constexpr float kGroundSpeed = 15.0f;
constexpr float kGroundRange = 3000.0f;
constexpr int32_t kGroundGunWeapons = 1 | 8;
constexpr int32_t kGroundMissileWeapons = 2 | 8;

// Every record of the shipped files: the three aircraft "F15.cu", "F16.cu",
// "Su27.cu" and the ground vehicles.
std::vector<AircraftRecord> DefaultAircraft();
// File name in the aircraft folder and the records of each file.
std::vector<std::pair<std::string, std::vector<AircraftRecord>>> DefaultAircraftFiles();
// The other terrain the scene reads the same group file over (the picture
// terrain): the cells its vehicles can drive on, w x h, and its cell size.
// World places wrap onto it.
struct OtherGround {
  const std::vector<bool>* drivable = nullptr;
  int w = 0, h = 0;
  float cellSize = 0.0f;
};
// The group file of the default terrain (codes w x h): the side the opening
// fleet meets, spread over the terrain; vehicles stand and patrol where the
// other terrain is drivable too wherever the default terrain allows it.
std::vector<uint8_t> OpposingGroups(const std::vector<uint16_t>& codes, int w, int h,
                                    float cellSize, float heightScale, const OtherGround& other);

// Jet meshes; detail 0 is the finest, 3 the coarsest.
struct JetShape;
ModelMeshData BuildJetMesh(const std::string& name, const JetShape& shape, int detail,
                           const std::string& texturePrefix);
// The missile and the ground vehicles the built-in formations place.
std::vector<ModelMeshData> WeaponAndVehicleMeshes(const std::string& texture);

}  // namespace dataset
