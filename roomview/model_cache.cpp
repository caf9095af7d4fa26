// Writing and reading the compiled model cache. The image is little-endian,
// unaligned: a head (length, model count, one record offset per slot), the
// model records back to back, then the texture name log.
#include "roomview/model_cache.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "frame/texture_registry.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

namespace {

// Saves the viewer's house models as one byte image and restores them from it. BuildModelCache
// reserves a zeroed head, appends a record per occupied slot while filling in its offset, adds a
// fixed-size log of texture names and writes the total length last. ReadModelCacheImage parses all
// records into new meshes before it replaces the viewer's models, then registers the logged names
// and binds the meshes' texture slots. WriteRecord and ReadRecord must agree field by field, since
// nothing in a record labels its parts.
constexpr size_t kImageBytes = 80;       // the mesh object's own image
// A group's name and material. The material is a size word, four colours of 16 bytes, and three
// more words: 4 + 64 + 12 = 80.
constexpr size_t kGroupFixedBytes = 64 + 80;
constexpr int kMaxCachedModels = kModelTableSize - kFirstHouseModel;

// Bytes are produced by shifting, so the image is little-endian whatever the host's order, and no
// structure padding gets into it.
class ImageWriter {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Vec(const Vector3& v) { F32(v.x), F32(v.y), F32(v.z); }
  void Colour(const plat::D3DCOLORVALUE& c) { F32(c.r), F32(c.g), F32(c.b), F32(c.a); }
  // Overwrites four bytes that must already exist; it does not grow the image. It fills in head
  // words whose values are known only later.
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> out;
};

void WriteMaterial(ImageWriter& w, const plat::D3DMATERIAL& m) {
  w.U32(m.size);
  w.Colour(m.diffuse), w.Colour(m.ambient), w.Colour(m.specular), w.Colour(m.emissive);
  w.F32(m.power);
  w.U32(0);  // texture handle: meaningless outside a run
  w.U32(m.rampSize);
}

// A record is 80 fixed bytes, 24 per group for the arrays, then 144 bytes, 32 per vertex and 2 per
// index for each group. One group with 4 vertices and 6 indices takes 80 + 24 + 144 + 128 + 12 =
// 388.
void WriteRecord(ImageWriter& w, const StaticMesh& mesh) {
  const uint32_t g = static_cast<uint32_t>(mesh.groups.size());
  w.U32(0);  // table word
  w.U32(g);
  w.Vec(mesh.boundsMin), w.Vec(mesh.centre), w.Vec(mesh.boundsMax);
  w.U32(static_cast<uint32_t>(mesh.vertexTotal));
  w.U32(static_cast<uint32_t>(mesh.indexTotal));
  w.F32(mesh.radius);
  for (int i = 0; i < 6; ++i) w.U32(0);  // array addresses
  // Stored array by array, not group by group: all groups' words of array 0, then of array 1, and
  // so on. Just arrays 2 and 4 carry counts; the others hold zeros that ReadRecord skips.
  for (int array = 0; array < 6; ++array)
    for (const StaticMeshGroup& group : mesh.groups) {
      if (array == 2)
        w.U32(static_cast<uint32_t>(group.vertices.size()));
      else if (array == 4)
        w.U32(static_cast<uint32_t>(group.indices.size()));
      else
        w.U32(0);
    }
  for (const StaticMeshGroup& group : mesh.groups) {
    char name[kStaticMeshNameSize] = {};
    // Copying one byte less than the size leaves the last byte zero, which gives ReadRecord the
    // terminator it insists on.
    std::strncpy(name, group.textureName, kStaticMeshNameSize - 1);
    for (char c : name) w.U8(static_cast<uint8_t>(c));
    WriteMaterial(w, group.material);
    for (const plat::D3DVERTEX& v : group.vertices) {
      w.F32(v.x), w.F32(v.y), w.F32(v.z), w.F32(v.nx), w.F32(v.ny), w.F32(v.nz);
      w.F32(v.tu), w.F32(v.tv);
    }
    for (uint16_t i : group.indices) w.U16(i);
  }
}

bool ReadColour(plat::ByteReader& r, plat::D3DCOLORVALUE& c) {
  return r.ReadF32(c.r) && r.ReadF32(c.g) && r.ReadF32(c.b) && r.ReadF32(c.a);
}

bool ReadVec(plat::ByteReader& r, Vector3& v) {
  return r.ReadF32(v.x) && r.ReadF32(v.y) && r.ReadF32(v.z);
}

// One model record; false with *why set when it does not hold together.
bool ReadRecord(plat::ByteReader& r, StaticMesh* mesh, std::string* why) {
  uint32_t word, g;
  if (!r.ReadU32(word) || !r.ReadU32(g)) return *why = "cut-off model record", false;
  // Every group takes its six array words and its name and material.
  if (g > r.Remaining() / (24 + kGroupFixedBytes)) return *why = "group count past the file", false;
  uint32_t vertexTotal, indexTotal;
  if (!ReadVec(r, mesh->boundsMin) || !ReadVec(r, mesh->centre) || !ReadVec(r, mesh->boundsMax) ||
      !r.ReadU32(vertexTotal) || !r.ReadU32(indexTotal) || !r.ReadF32(mesh->radius) ||
      !r.Skip(24))
    return *why = "cut-off model record", false;
  mesh->vertexTotal = static_cast<int32_t>(vertexTotal);
  mesh->indexTotal = static_cast<int32_t>(indexTotal);
  std::vector<uint32_t> vertexCounts(g), indexCounts(g);
  // These reads go unchecked because the group count was tested above: 168 bytes per group cover
  // the 72 fixed bytes and the 24 array bytes per group, even for a single group.
  r.Skip(8 * static_cast<size_t>(g));
  for (uint32_t& n : vertexCounts) r.ReadU32(n);
  r.Skip(4 * static_cast<size_t>(g));
  for (uint32_t& n : indexCounts) r.ReadU32(n);
  if (!r.Skip(4 * static_cast<size_t>(g))) return *why = "cut-off group arrays", false;
  mesh->groups.resize(g);
  for (uint32_t k = 0; k < g; ++k) {
    StaticMeshGroup& group = mesh->groups[k];
    if (!r.ReadBytes(group.textureName, kStaticMeshNameSize))
      return *why = "cut-off group", false;
    // The name is used as a C string from here on, so a field filled to its last byte would be
    // read past its end.
    if (!std::memchr(group.textureName, 0, kStaticMeshNameSize))
      return *why = "texture name without its end", false;
    plat::D3DMATERIAL& m = group.material;
    if (!r.ReadU32(m.size) || !ReadColour(r, m.diffuse) || !ReadColour(r, m.ambient) ||
        !ReadColour(r, m.specular) || !ReadColour(r, m.emissive) || !r.ReadF32(m.power) ||
        !r.ReadU32(m.hTexture) || !r.ReadU32(m.rampSize))
      return *why = "cut-off material", false;
    m.hTexture = 0;
    // Tested before the resize, so a bad count cannot ask for a huge allocation, and dividing
    // avoids an overflow in the product. Once it passes, the vertex reads below have their bytes.
    if (vertexCounts[k] > 65535 || vertexCounts[k] > r.Remaining() / 32)
      return *why = "vertex count past the file", false;
    group.vertices.resize(vertexCounts[k]);
    for (plat::D3DVERTEX& v : group.vertices) {
      r.ReadF32(v.x), r.ReadF32(v.y), r.ReadF32(v.z), r.ReadF32(v.nx), r.ReadF32(v.ny);
      r.ReadF32(v.nz), r.ReadF32(v.tu), r.ReadF32(v.tv);
    }
    if (indexCounts[k] > r.Remaining() / 2) return *why = "index count past the file", false;
    group.indices.resize(indexCounts[k]);
    for (uint16_t& i : group.indices) {
      r.ReadU16(i);
      // With 4 vertices, 3 is the highest index accepted; a group without vertices can have no
      // indices at all.
      if (i >= vertexCounts[k]) return *why = "an index past the group's vertices", false;
    }
  }
  return true;
}

// The first list must match in exact case, the second in any case: SHADOW.BMP gives 3072 but
// TREE1A.BMP gives 0. Names on neither list get 0.
int32_t CacheNameFlags(const char* name) {
  for (const char* n : {"black-1.bmp", "tree1a.bmp", "tree2a.bmp", "tree3a.bmp"})
    if (std::strcmp(name, n) == 0) return 512;
  for (const char* n : {"Kchlamk.bmp", "Lampwall.bmp", "Lightmap.bmp", "Shadow.bmp", "lampTOP.bmp",
                        "Glashmap.bmp"})
    if (strcasecmp(name, n) == 0) return 3072;
  return 0;
}

// The registry's name log as far as its whole records fit the cache's.
std::vector<uint8_t> RegistryNameLog() {
  const size_t length = std::min(static_cast<size_t>(std::max(gTextureNameLogLength, 0)),
                                 kModelCacheNameLogBytes);
  size_t at = 0;
  while (at + 2 <= length && gTextureNameLog[at] == 0xFF) {
    // A record is the 0xFF mark, a length byte and that many bytes, so a length of 11 takes 13.
    // One that would cross the limit is left out whole.
    const size_t record = 2 + static_cast<size_t>(gTextureNameLog[at + 1]);
    if (at + record > length) break;
    at += record;
  }
  return std::vector<uint8_t>(gTextureNameLog, gTextureNameLog + at);
}

// `start` followed by a record for every texture name of the models that
// it lacks, into *log; false when that exceeds the cache's name log.
bool AppendModelNames(const RoomViewer& viewer, int count, std::vector<uint8_t> start,
                      std::vector<uint8_t>* log) {
  // The transparent comparison lets the set be searched with a string_view without building a
  // string for each group.
  std::set<std::string, std::less<>> logged;
  for (size_t at = 0; at + 2 <= start.size(); at += 2 + start[at + 1]) {
    const size_t length = std::min<size_t>(start[at + 1], start.size() - at - 2);
    logged.emplace(reinterpret_cast<const char*>(start.data() + at + 2),
                   strnlen(reinterpret_cast<const char*>(start.data() + at + 2), length));
  }
  for (int k = 0; k < count; ++k) {
    const StaticMesh* mesh = viewer.modelTable[kFirstHouseModel + k];
    if (!mesh) continue;
    for (const StaticMeshGroup& group : mesh->groups) {
      const std::string_view name(group.textureName, strnlen(group.textureName, kStaticMeshNameSize - 1));
      if (name.empty() || logged.count(name)) continue;
      // Counts the two head bytes and the terminator: a 10-letter name needs 13 bytes and stores
      // 11 as its length. Returning here leaves *log as it was, because start is a copy.
      if (start.size() + 2 + name.size() + 1 > kModelCacheNameLogBytes) return false;
      start.push_back(0xFF);
      start.push_back(static_cast<uint8_t>(name.size() + 1));
      start.insert(start.end(), name.begin(), name.end());
      start.push_back(0);
      logged.emplace(name);
    }
  }
  *log = std::move(start);
  return true;
}

}  // namespace

bool BuildModelCache(const RoomViewer& viewer, std::vector<uint8_t>* out) {
  const int count = std::clamp(viewer.modelCount, 0, kMaxCachedModels);
  ImageWriter w;
  // The zeros double as the mark of an empty slot. Three slots make a head of 20 bytes, so a real
  // record never has offset 0.
  w.out.resize(8 + 4 * static_cast<size_t>(count), 0);
  for (int k = 0; k < count; ++k) {
    const StaticMesh* mesh = viewer.modelTable[kFirstHouseModel + k];
    if (!mesh) continue;
    w.PutU32(8 + 4 * static_cast<size_t>(k), static_cast<uint32_t>(w.out.size()));
    WriteRecord(w, *mesh);
    if (w.out.size() > kMaxModelCacheBytes) return false;
  }
  // The name log: the whole records the registry logged since its log was
  // last reset that fit, then every texture name of the models the log
  // lacks (the registry does not log a name it already knew, so a rebuild
  // after a cache was read finds none logged). When the models' names do
  // not fit beside the registry's, the log holds the models' names alone.
  std::vector<uint8_t> log;
  if (!AppendModelNames(viewer, count, RegistryNameLog(), &log) &&
      !AppendModelNames(viewer, count, {}, &log))
    return false;
  const size_t logAt = w.out.size();
  // The log has a fixed size, padded with zeros; the reader stops at the first byte that is not
  // 0xFF.
  w.out.resize(logAt + kModelCacheNameLogBytes, 0);
  std::memcpy(w.out.data() + logAt, log.data(), log.size());
  if (w.out.size() > kMaxModelCacheBytes) return false;
  // Written once nothing more is added, because the reader rejects an image whose length word
  // differs from its size.
  w.PutU32(0, static_cast<uint32_t>(w.out.size()));
  w.PutU32(4, static_cast<uint32_t>(count));
  *out = std::move(w.out);
  return true;
}

// Returns 0 on success and 1 on failure. The image is complete in memory before the file is
// touched, so models that do not fit leave an existing cache alone.
int WriteModelCache(const char* fileName, const RoomViewer& viewer) {
  std::vector<uint8_t> image;
  if (!BuildModelCache(viewer, &image)) {
    std::fprintf(stderr,
                 "%s: the models take more than %zu bytes, or their texture names more than %zu; "
                 "no cache written\n",
                 fileName, kMaxModelCacheBytes, kModelCacheNameLogBytes);
    return 1;
  }
  if (!plat::WriteFileAtomically(fileName, image.data(), image.size())) {
    std::fprintf(stderr, "%s: the model cache cannot be written\n", fileName);
    return 1;
  }
  return 0;
}

int WriteModelCache(const char* fileName) { return WriteModelCache(fileName, gRoomViewer); }

int ReadModelCacheImage(const uint8_t* data, size_t size, RoomViewer& viewer, const char* label) {
  auto damaged = [&](const std::string& why) {
    std::fprintf(stderr, "%s: damaged model cache (%s)\n", label, why.c_str());
    return kModelCacheDamaged;
  };
  plat::ByteReader r(data, size);
  uint32_t length, count;
  if (!r.ReadU32(length) || !r.ReadU32(count)) return damaged("shorter than its head");
  if (length != size) return damaged("its length word does not match the file");
  // Keeps the offset table small and the slots within modelTable, as it comes before both are
  // used.
  if (count > kMaxCachedModels) return damaged("too many models");
  std::vector<uint32_t> offsets(count);
  for (uint32_t& o : offsets)
    if (!r.ReadU32(o)) return damaged("cut-off offset table");
  const size_t recordsStart = r.Position();

  // Everything is read into new objects first, so a bad record changes nothing.
  std::vector<std::unique_ptr<StaticMesh>> meshes(count);
  size_t logStart = recordsStart;
  for (uint32_t k = 0; k < count; ++k) {
    if (offsets[k] == 0) continue;
    if (offsets[k] < recordsStart || offsets[k] >= size) return damaged("record offset past the file");
    r.Seek(offsets[k]);
    auto mesh = std::make_unique<StaticMesh>();
    std::string why;
    if (!ReadRecord(r, mesh.get(), &why)) return damaged(why + " in model " + std::to_string(k));
    // The log has no offset of its own; it begins where the last occupied slot's record ends, or
    // right after the offset table when all slots are empty. This relies on records being written
    // in slot order.
    logStart = r.Position();
    meshes[k] = std::move(mesh);
  }

  // From here on nothing can fail, so the old models go only when their replacements are ready.
  // release() hands each mesh to the table, and an empty slot receives null.
  viewer.DeleteModels();
  for (uint32_t k = 0; k < count; ++k)
    viewer.modelTable[kFirstHouseModel + k] = meshes[k].release();
  viewer.modelCount = static_cast<int32_t>(count);

  // The name log: records of 0xFF, length with the NUL, the name. A record
  // cut by the log's fixed size ends it.
  size_t at = logStart;
  while (at + 2 <= size && data[at] == 0xFF) {
    const size_t length = data[at + 1];
    // The length includes the terminator, so 0 is no valid record, and the name must lie wholly
    // inside the image. A bad record ends the log without rejecting the models already read.
    if (length == 0 || length > size - at - 2) break;
    const char* name = reinterpret_cast<const char*>(data + at + 2);
    if (name[length - 1] != '\0') break;
    if (name[0]) RegisterTextureName(name, 0, CacheNameFlags(name));
    at += 2 + length;
  }
  RegisterTextureName("videotex.bmp", 0, 0);
  RegisterTextureName("blacktrans.bmp", 0, 512);
  // Comes after the last registration so that no entry made while reading stays in the log.
  gTextureNameLogLength = 0;
  for (int k = 0; k < viewer.modelCount; ++k)
    if (StaticMesh* mesh = viewer.modelTable[kFirstHouseModel + k]) mesh->BindTextureSlots();
  return kModelCacheRead;
}

// A missing file is told apart from a damaged one and prints nothing. The size limit is the one
// BuildModelCache keeps to when writing.
int ReadModelCache(const char* fileName, RoomViewer& viewer) {
  if (!plat::FileExists(fileName)) return kModelCacheMissing;
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(fileName, bytes, kMaxModelCacheBytes)) {
    std::fprintf(stderr, "%s: damaged model cache (unreadable or larger than %zu bytes)\n",
                 fileName, kMaxModelCacheBytes);
    return kModelCacheDamaged;
  }
  return ReadModelCacheImage(bytes.data(), bytes.size(), viewer, fileName);
}

int ReadModelCache(const char* fileName) { return ReadModelCache(fileName, gRoomViewer); }
