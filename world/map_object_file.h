#pragma once
// The map-object file maps\mapobjects.nck: the objects placed on the
// default terrain before the run. Little-endian: a 32-bit count, then one
// 40-byte image per object: class word (written 0, ignored), id, kind,
// fire clock, rotation, x, y, z, prev, next. Ids run 1..count in order;
// chain nodes (kinds 2..6) link by id, other kinds hold their grid cell in
// the two link words, and a puff ring's first link word is ignored (the ring
// is made anew).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/matrix.h"

constexpr const char* kMapObjectFileName = "maps\\mapobjects.nck";
constexpr size_t kMapObjectImageSize = 40;

struct MapObjectRecord {
  int32_t kind = 0;
  float fireClock = 0.0f;
  float rotation = 0.0f;
  Vector3 position{};
  int32_t prev = 0;
  int32_t next = 0;
};

// Reads and checks a whole file image: the count matches the size, ids are
// 1..count in order, numbers are finite, chain links name other records of
// the file. False with *error saying why; out is untouched then.
bool ParseMapObjectFile(const uint8_t* data, size_t size, std::vector<MapObjectRecord>* out,
                        std::string* error);
// The file image of the records (the writer of the default data set).
std::vector<uint8_t> BuildMapObjectFile(const std::vector<MapObjectRecord>& records);
