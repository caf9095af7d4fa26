// The aircraft type file writer and the data set's three aircraft: F15.cu,
// F16.cu and Su27.cu, each one record with its meshes (levels of detail)
// and its own texture package. F16.cu, which the default aircraft list
// loads, also carries the missile and the ground vehicles, and the types of
// the vehicles that drive.
#include <cstring>

#include "dataset/aircraft.h"
#include "dataset/aircraft_shapes.h"
#include "dataset/file_writers.h"
#include "dataset/picture.h"

namespace dataset {
namespace {

constexpr uint32_t kRecordMagic = 0x00700464;
constexpr uint32_t kFill = 0xBAADF00D;  // what the authoring tool left in unused words
constexpr size_t kFirstRecord = 8136;
constexpr size_t kRecordFixed = 1132;

// Grows a byte image by appending values as they lie in memory, so the files take the byte order
// of the machine that writes them. Sizes and offsets not yet known are written as 0 and patched
// later through PutU32.
class Bytes {
 public:
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void U16(uint16_t v) { Raw(&v, 2); }
  // Copies at most field - 1 bytes, so the text always ends in a zero and a longer one is cut: a
  // field of 16 holds 15 characters.
  void Text(const std::string& s, size_t field) {
    std::vector<char> b(field, 0);
    std::memcpy(b.data(), s.data(), std::min(s.size(), field - 1));
    Raw(b.data(), field);
  }
  void Zeros(size_t n) { out.insert(out.end(), n, 0); }
  // Pads with whole fill words, then zeros for the last one to three bytes. The offset must not
  // lie behind the current end, or the unsigned subtraction wraps to a huge count.
  void FillTo(size_t offset) {
    while (out.size() + 4 <= offset) U32(kFill);
    Zeros(offset - out.size());
  }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void PutU32(size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
  std::vector<uint8_t> out;
};

void Colour(Bytes& b, const float (&c)[4]) {
  for (float v : c) b.F32(v);
}

// Two noise fields place the mid and dark patches over the base colour. size must be at least 8,
// since the panel lines divide by size / 8: at 128 they fall every 16 pixels.
Picture Camouflage(uint32_t seed, Rgb base, Rgb mid, Rgb dark, int size) {
  Picture p(size, size);
  Noise n1(seed), n2(seed + 7), grain(seed + 13);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float fx = static_cast<float>(x) / size * 4, fy = static_cast<float>(y) / size * 4;
      const float a = n1.Fractal(fx, fy, 4, 3), b = n2.Fractal(fx + 1.7f, fy + 3.1f, 4, 3);
      Rgb c = base;
      // Below 0.05 the base stays and above 0.12 the mid tone covers it fully. The dark tone is
      // mixed in second, so it wins where both patches overlap.
      c = Mix(c, mid, SmoothStep(0.05f, 0.12f, a));
      c = Mix(c, dark, SmoothStep(0.18f, 0.25f, b));
      // Panel lines every eighth of the texture, and a fine grain.
      const bool line = x % (size / 8) == 0 || y % (size / 8) == 0;
      c = Scale(c, (line ? 0.82f : 1.0f) * (0.96f + 0.05f * grain.At(x * 0.5f, y * 0.5f, size / 2)));
      p.Set(x, y, c);
    }
  return p;
}

Picture Glass(int size) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float t = static_cast<float>(x + y) / (2 * size);
      // The glint is a diagonal stripe, zero outside t = 0.42 to 0.58 and full at 0.5. In a 32
      // pixel picture, pixel (16, 16) has t = 32 / 64 = 0.5 and gets the whole 0.7 share of the
      // highlight.
      const float glint = SmoothStep(0.42f, 0.5f, t) * (1 - SmoothStep(0.5f, 0.58f, t));
      p.Set(x, y, Mix(Mix(Rgb{0.10f, 0.16f, 0.26f}, Rgb{0.28f, 0.38f, 0.5f}, t),
                      Rgb{0.85f, 0.9f, 0.95f}, 0.7f * glint));
    }
  return p;
}

Picture Metal(int size) {
  Picture p(size, size);
  Noise n(91);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The sine depends on x alone, so the bands run down the picture and repeat about every 7.9
      // pixels.
      const float band = 0.5f + 0.5f * std::sin(static_cast<float>(x) * 0.8f);
      const float v = 0.32f + 0.12f * band + 0.06f * n.At(x * 0.3f, y * 2.0f, size);
      p.Set(x, y, {v, v * 0.96f, v * 0.9f});
    }
  return p;
}

AttachmentPoint Exhaust(float x, float z, float scale) {
  return {x, 0.0f, z, 0.0f, {scale, scale, 0.5f}, 3};
}

AircraftRecord Jet(const char* type, const std::string& prefix, const JetShape& shape,
                   int lodCount, int typeCode, float cruise, float ceiling, float exhaustScale,
                   uint32_t seed, Rgb base, Rgb mid, Rgb dark) {
  AircraftRecord r;
  r.name = type;
  r.lodCount = lodCount;
  r.typeCode = typeCode;
  r.cruiseSpeed = cruise;
  r.ceiling = ceiling;
  for (int level = 0; level < lodCount; ++level) {
    // Level 0 carries no number, so the four levels of F16 are F16.x, F161.x, F162.x and F163.x.
    // The same string goes into the name list and the mesh, which keeps the two matched.
    const std::string mesh = prefix + (level ? std::to_string(level) : "") + ".x";
    r.meshNames.push_back(mesh);
    r.meshes.push_back(BuildJetMesh(mesh, shape, level, prefix));
  }
  // This is -0.49 of the length, one hundredth of the length forward of the -0.5 mark. Any engine
  // count other than 1 gets a pair of exhausts, mirrored across the body.
  const float tail = -0.5f * shape.length + 0.01f * shape.length;
  if (shape.engineCount == 1) {
    r.points.push_back(Exhaust(tail, 0.0f, exhaustScale));
  } else {
    r.points.push_back(Exhaust(tail, 0.45f * shape.bodyWidth, exhaustScale));
    r.points.push_back(Exhaust(tail, -0.45f * shape.bodyWidth, exhaustScale));
  }
  r.textures.push_back({prefix + "camo.jpg", EncodeJpeg(Camouflage(seed, base, mid, dark, 128), 90)});
  r.textures.push_back({prefix + "glass.jpg", EncodeJpeg(Glass(32), 90)});
  r.textures.push_back({prefix + "metal.jpg", EncodeJpeg(Metal(32), 90)});
  return r;
}

}  // namespace

// The block is a 56 byte header followed by the meshes back to back. Each mesh has a fixed part of
// 104 bytes, its index counts, its vertex counts, and then the groups' materials and data.
std::vector<uint8_t> EncodeMeshBlock(const std::vector<ModelMeshData>& meshes) {
  Bytes b;
  b.Zeros(32);
  b.U32(0);  // block size, written last
  b.U32(kFill);
  b.U32(20);
  b.U32(static_cast<uint32_t>(meshes.size()));
  b.U32(kFill);
  b.U32(kFill);
  for (const ModelMeshData& m : meshes) {
    int32_t vertexTotal = 0, indexTotal = 0;
    for (const ModelGroup& g : m.groups) {
      vertexTotal += static_cast<int32_t>(g.vertices.size());
      indexTotal += static_cast<int32_t>(g.indices.size());
    }
    b.U32(kFill);
    b.U32(104);
    b.Text(m.name, 16);
    b.I32(static_cast<int32_t>(m.groups.size()));
    for (float v : m.boundsMin) b.F32(v);
    for (float v : m.centre) b.F32(v);
    for (float v : m.boundsMax) b.F32(v);
    b.I32(vertexTotal);
    b.I32(indexTotal);
    b.F32(m.radius);
    for (int i = 0; i < 7; ++i) b.U32(kFill);
    // All index counts come before all vertex counts, while in the group data below the vertices
    // come before the indices.
    for (const ModelGroup& g : m.groups) b.I32(static_cast<int32_t>(g.indices.size()));
    for (const ModelGroup& g : m.groups) b.I32(static_cast<int32_t>(g.vertices.size()));
    for (const ModelGroup& g : m.groups) {
      b.Text(g.texture, 32);
      b.U32(80);
      Colour(b, g.material.diffuse);
      Colour(b, g.material.ambient);
      Colour(b, g.material.specular);
      Colour(b, g.material.emissive);
      b.F32(g.material.power);
      b.U32(0);
      b.U32(16);
      // Copied straight from memory, so ModelVertex must stay eight packed floats, 32 bytes: a
      // member added to it changes the file layout. No padding follows the 16-bit indices, so a
      // group with an odd count leaves the next one off a four byte boundary.
      for (const ModelVertex& v : g.vertices) b.Raw(&v, sizeof v);
      for (uint16_t i : g.indices) b.U16(i);
    }
  }
  b.PutU32(32, static_cast<uint32_t>(b.out.size()));
  return b.out;
}

// A fixed part of 1132 bytes comes first, then the per-name arrays, the points, the mesh block and
// the texture package. Offsets count from the start of the record, so EncodeAircraftFile can place
// the image anywhere without adjusting them.
std::vector<uint8_t> EncodeAircraftRecord(const AircraftRecord& r) {
  // Counts names, not meshes: F16.cu names four levels but its block also holds the missile and
  // vehicle meshes, which get no entries in the arrays below.
  const uint32_t n = static_cast<uint32_t>(r.meshNames.size());
  const uint32_t m = static_cast<uint32_t>(r.points.size());
  const float radius = r.meshes.empty() ? 0.0f : r.meshes[0].radius;
  Bytes b;
  b.U32(kRecordMagic);
  b.U32(0);  // record size, written last
  b.U32(kFill);
  b.Text(r.name, 32);
  b.I32(r.lodCount);
  b.F32(radius);
  b.I32(r.typeCode);
  b.I32(static_cast<int32_t>(n));
  // The FillTo calls pin the fields that follow to fixed offsets, here the point count at 76.
  b.FillTo(76);
  b.I32(static_cast<int32_t>(m));
  b.U32(kFill);
  b.U32(40);
  b.F32(radius);
  b.FillTo(104);
  b.F32(r.cruiseSpeed);
  b.U32(kFill);
  b.F32(r.turnRate);
  b.F32(r.reserved);
  b.I32(r.unitWord);
  b.U32(kFill);
  b.F32(r.ceiling);
  b.F32(r.range);
  b.F32(r.armour);
  b.FillTo(1108);
  b.U32(0);  // record size again
  b.U32(r.meshes.empty() ? 0 : 4);
  b.U32(0);  // mesh block offset
  b.U32(r.textures.empty() ? 0 : 1);
  b.U32(0);  // package offset
  b.U32(kFill);
  for (uint32_t i = 0; i < n; ++i) b.I32(static_cast<int32_t>(3 + i));
  for (const std::string& name : r.meshNames) b.Text(name, 16);
  for (uint32_t i = 0; i < n; ++i) b.Zeros(64);
  // Each point takes 40 bytes: 12 for the place, 8 of zeros, 4 for the tilt, 12 for the scale and
  // 4 for the kind.
  for (const AttachmentPoint& p : r.points) {
    b.F32(p.x), b.F32(p.y), b.F32(p.z);
    b.Zeros(8);
    b.F32(p.tilt);
    for (float s : p.scale) b.F32(s);
    b.I32(p.kind);
  }
  for (uint32_t i = 0; i < n; ++i) b.I32(0);
  if (!r.meshes.empty()) {
    // Must run before the block is appended, while the end of the image is still the block's
    // start. Without meshes the offset stays 0.
    b.PutU32(1116, static_cast<uint32_t>(b.out.size()));
    const std::vector<uint8_t> block = EncodeMeshBlock(r.meshes);
    b.Raw(block.data(), block.size());
  }
  if (!r.textures.empty()) {
    b.PutU32(1124, static_cast<uint32_t>(b.out.size()));
    const std::vector<uint8_t> package = BuildResourcePack(r.textures);
    b.Raw(package.data(), package.size());
  }
  b.PutU32(4, static_cast<uint32_t>(b.out.size()));
  b.PutU32(1108, static_cast<uint32_t>(b.out.size()));
  return b.out;
}

std::vector<uint8_t> EncodeAircraftFile(const std::vector<AircraftRecord>& records) {
  Bytes b;
  b.Zeros(32);
  b.U32(0);  // file size, written last
  b.U32(kFill);
  b.U32(100);
  b.U32(static_cast<uint32_t>(records.size()));
  b.FillTo(136);
  // The 8000 zeros bring the first record to offset 8136. Records then follow without padding or a
  // table of offsets, so each one's own size word leads to the next.
  b.Zeros(kFirstRecord - 136);
  for (const AircraftRecord& r : records) {
    const std::vector<uint8_t> image = EncodeAircraftRecord(r);
    b.Raw(image.data(), image.size());
  }
  b.PutU32(32, static_cast<uint32_t>(b.out.size()));
  return b.out;
}

namespace {

// A vehicle type that drives (type code 1), drawn with a mesh of F16.cu's
// block; its unit word is its weapon flags.
AircraftRecord GroundVehicle(const char* type, const char* mesh, int32_t weapons) {
  // Meshes, points and textures stay empty, so the encoded record is just the 1132 byte fixed part
  // and 88 bytes for its one mesh name, 1220 in all, with a radius of 0.
  AircraftRecord r;
  r.name = type;
  r.typeCode = 1;
  r.meshNames = {mesh};  // a mesh of F16.cu's block, read before this record
  r.cruiseSpeed = kGroundSpeed;
  r.turnRate = 0.5f;
  r.unitWord = weapons;
  r.ceiling = 0.0f;
  r.range = kGroundRange;
  r.armour = 10.0f;
  return r;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<AircraftRecord>>> DefaultAircraftFiles() {
  std::vector<std::pair<std::string, std::vector<AircraftRecord>>> files;
  // Air-superiority greys for the two western types, a blue-grey scheme for the third.
  files.push_back({"F15.cu", {Jet("F15.cu", "F15", kF15Shape, 1, 3, 240.0f, 18000.0f, 0.44f, 15,
                                  {0.62f, 0.66f, 0.70f}, {0.50f, 0.54f, 0.58f},
                                  {0.42f, 0.45f, 0.50f})}});
  AircraftRecord f16 = Jet("F16.cu", "F16", kF16Shape, 4, 2, 200.0f, 15000.0f, 0.55f, 16,
                           {0.66f, 0.68f, 0.70f}, {0.52f, 0.55f, 0.58f}, {0.40f, 0.43f, 0.46f});
  // Added behind the jet's own levels, so meshes[0] remains the finest jet mesh, whose radius goes
  // into the record header.
  for (ModelMeshData& mesh : WeaponAndVehicleMeshes("vehcamo.bmp")) f16.meshes.push_back(std::move(mesh));
  f16.textures.push_back(
      {"vehcamo.jpg", EncodeJpeg(Camouflage(31, {0.52f, 0.50f, 0.36f}, {0.34f, 0.40f, 0.24f},
                                            {0.24f, 0.22f, 0.16f}, 64),
                                 90)});
  // The ground vehicles the group file places: tanks with guns and rocket
  // launchers with homing missiles, both firing at aircraft too.
  files.push_back({"F16.cu",
                   {std::move(f16), GroundVehicle("59.cu", "59.x", kGroundGunWeapons),
                    GroundVehicle("130RCKET.cu", "130RCKET.x", kGroundMissileWeapons)}});
  files.push_back({"Su27.cu", {Jet("Su27.cu", "Su27", kSu27Shape, 4, 3, 250.0f, 20000.0f, 0.5f, 27,
                                   {0.58f, 0.66f, 0.74f}, {0.42f, 0.52f, 0.62f},
                                   {0.70f, 0.74f, 0.78f})}});
  return files;
}

std::vector<AircraftRecord> DefaultAircraft() {
  std::vector<AircraftRecord> out;
  // The returned list lives until the loop ends, so its records can be moved out. They keep file
  // order: F15.cu, F16.cu, 59.cu, 130RCKET.cu, Su27.cu.
  for (auto& [file, records] : DefaultAircraftFiles())
    for (AircraftRecord& record : records) out.push_back(std::move(record));
  return out;
}

}  // namespace dataset
