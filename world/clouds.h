#pragma once
// The clouds: billboards over a square field of 32 x 32 cells that repeats
// without end. Each frame only the clouds in a window of cells round the
// camera are moved and drawn; a round-robin drifts the rest, 100 a frame.
// Near clouds are flat quads, far ones stand up to face the camera.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "world/cell_quadtree.h"

// Position, colour, one coordinate pair; drawn unlit.
struct CloudVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(CloudVertex) == 24);
constexpr uint32_t kCloudVertexFormat = plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE | plat::D3DFVF_TEX1;

constexpr int kCloudCellsX = 32;
constexpr int kCloudCellsZ = 32;
constexpr float kCloudCellSize = 9000.0f;
constexpr int kCloudWindowCells = 24;  // the window of cells drawn round the camera
constexpr int kCloudSliceSize = 100;   // clouds the round-robin moves a frame
// The flat quad on both sides, then the standing quad on one side.
constexpr uint16_t kCloudIndices[18] = {0, 3, 1, 0, 2, 3, 0, 1, 3, 0, 3, 2, 4, 7, 5, 4, 6, 7};

class QuadTree;

class Cloud {
 public:
  Cloud(int32_t id, float x, float altitude, float z, int32_t cellX, int32_t cellZ, uint32_t colour);
  virtual ~Cloud() = default;

  // Drifts by amount (higher clouds faster), wrapping round the field, and
  // files itself again when it crossed into another cell.
  void Move(float amount, QuadTree& index);
  // Shapes the cloud for its distance from the eye and draws it at its
  // position plus the tile offset.
  void Draw(plat::Device3D* device, float eyeX, float eyeZ, float offsetX, float offsetZ);

  int32_t drawnFlag = 0;
  int32_t id;
  int32_t cellX, cellZ;
  float x, altitude, z;
  // flatQuad then standingQuad, back to back, as the index list reads them.
  std::array<CloudVertex, 8> vertices;
  // What the last Draw drew: vertices, indices and the height used.
  uint32_t drawnVertexCount = 0, drawnIndexCount = 0;
  float drawnHeight = 0.0f;

  CloudVertex* flatQuad() { return vertices.data(); }
  CloudVertex* standingQuad() { return vertices.data() + 4; }
};

class CloudField : public CellItemSource {
 public:
  CloudField(int32_t cellsX, int32_t cellsZ, float cellSize, int32_t capacity);
  ~CloudField() override;
  CloudField(const CloudField&) = delete;
  CloudField& operator=(const CloudField&) = delete;

  int GetItemCell(int* cellX, int* cellZ, int id) override;
  // One cloud per unit of capacity at random places; those that cannot be
  // filed are not made.
  void Populate();
  // 0, or 1 when the cloud could not be filed (no cloud is made).
  int AddCloud(float x, float y, float z);
  void SetSpeed(float newSpeed) { speed = newSpeed; }
  // Moves and draws the clouds in the window round the eye, then drifts
  // the next slice of the others.
  void Draw(plat::Device3D* device, float eyeX, float eyeZ, float seconds);

  float Side() const { return static_cast<float>(cellsX_) * cellSize_; }

  int32_t cloudCount = 0;
  std::vector<std::unique_ptr<Cloud>> clouds;  // by id; entry 0 unused
  std::unique_ptr<QuadTree> index;
  float speed = 0.0f;
  plat::Surface** textureFrames = nullptr;  // the eight frames of "clouds.bmp"
  // Round-robin state.
  int32_t cursor = 0;
  int32_t slice = 0;
  std::vector<float> sliceSeconds;

 private:
  void DrawRectangle(plat::Device3D* device, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
                     float eyeX, float eyeZ, float offsetX, float offsetZ, float amount);

  int32_t cellsX_, cellsZ_;
  float cellSize_;
  int32_t capacity_;
  std::vector<int32_t> found_;  // query results: room for every cloud
};

extern CloudField* gClouds;
// Scene start-up: the field of 32 x 32 cells of 9000 units, populated and
// drifting at the given speed; teardown deletes it.
void MakeCloudField(int cloudCount, float cloudSpeed);
void DeleteCloudField();
// The cloud cell of a position: (trunc(x / 9000), trunc(-z / 9000)).
int32_t CloudCellX(float x);
int32_t CloudCellZ(float z);
