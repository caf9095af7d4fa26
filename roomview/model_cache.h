#pragma once
// The compiled model cache "xobject.x": every house model of the viewer's
// table with its groups, and the names of the textures they use.
#include <cstddef>
#include <cstdint>
#include <vector>

class RoomViewer;

constexpr char kModelCacheName[] = "xobject.x";
constexpr size_t kMaxModelCacheBytes = 5000000;
constexpr size_t kModelCacheNameLogBytes = 10000;

// Results of ReadModelCache.
constexpr int kModelCacheRead = 0;
constexpr int kModelCacheMissing = 1;  // cannot be opened: nothing changed
constexpr int kModelCacheDamaged = 2;  // refused with a line on stderr: nothing changed

// The cache image of the viewer's house models, its name log holding every
// texture name they use; false when it would exceed kMaxModelCacheBytes or
// the names kModelCacheNameLogBytes.
bool BuildModelCache(const RoomViewer& viewer, std::vector<uint8_t>* out);
// 0, or 1 when the file cannot be written (or would be too large).
int WriteModelCache(const char* fileName, const RoomViewer& viewer);
int WriteModelCache(const char* fileName);
// Rebuilds the house models from a cache image and registers its texture
// names. A damaged image changes nothing.
int ReadModelCacheImage(const uint8_t* data, size_t size, RoomViewer& viewer, const char* label);
int ReadModelCache(const char* fileName, RoomViewer& viewer);
int ReadModelCache(const char* fileName);

// Builds the model cache of a house folder from its "x" models folder, as
// the model list does. 0, or 1 when the folder or the written cache is missing.
int CompileHouseModels(const char* houseFolder);
