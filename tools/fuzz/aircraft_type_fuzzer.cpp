// libFuzzer target: the aircraft type file reader with the mesh block reader
// it hands each record's meshes to. The input is read as a whole type file
// (every loaded type then makes a unit and has its package entries looked
// up from the file on disk) and, on its own, as a mesh block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/texture_registry.h"
#include "tools/fuzz/fuzz_support.h"
#include "units/aircraft_types.h"
#include "units/mesh_table.h"
#include "units/scene_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  fuzz::Scratch();
  ResetTextureSlots();
  MeshTable meshes;
  gMeshTable = &meshes;
  {
    std::vector<std::unique_ptr<ModelMesh>> read;
    std::string error;
    meshes.ReadBlock(bytes.data(), bytes.size(), read, &error);
  }
  std::filesystem::create_directories(fuzz::Scratch() / "aircraft");
  fuzz::WriteInput("aircraft/fuzz.cu", data, size);
  {
    AircraftTypeTable types;
    types.LoadImage("fuzz.cu", bytes.data(), bytes.size());
    for (int slot = 0; slot < types.count; ++slot) {
      const AircraftType& type = *types.Type(slot);
      SceneUnit* unit = nullptr;
      type.CreateUnit(&unit);
      delete unit;
      for (int level = 0; level < 5; ++level) type.LevelEntry(level);
      std::vector<uint8_t> out;
      for (const ResourcePackEntry& e : type.packageDirectory) {
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        types.FindTexture(out, name.c_str(), 0);
      }
    }
  }
  gMeshTable = nullptr;
  return 0;
}
