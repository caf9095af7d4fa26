#pragma once
// Rings over a small synthetic height grid with the engine's derived values
// set by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/fold_index.h"
#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_node.h"
#include "world/view_frustum.h"

class RingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseGrid(64, 64);
    gHeightScale = 1.0f;
    gClassChangeBonus = 1000;
    gMinCellError = 5;
    gLodDistanceScale = 1.0f;
  }
  void TearDown() override {
    gHeightGrid = nullptr;
    gGridColumns = gGridRows = 0;
    gFrustum.reset();
  }

  void UseGrid(int columns, int rows) {
    grid_.assign(static_cast<size_t>(columns) * rows, 0);
    gHeightGrid = grid_.data();
    gGridColumns = columns;
    gGridRows = rows;
  }
  // The grid word of grid point (x, z), folded as the rings read it.
  uint32_t& Word(int x, int z) {
    return grid_[static_cast<size_t>(FoldIndex(-z, gGridRows)) * gGridColumns +
                 FoldIndex(x, gGridColumns)];
  }
  void Set(int x, int z, int height, int terrainClass = 0) {
    Word(x, z) = static_cast<uint32_t>(height) | static_cast<uint32_t>(terrainClass) << 20;
  }

  // Rings of levels top .. bottom with the given sides, linked and filled
  // coarsest first as the engine does.
  std::vector<std::unique_ptr<TerrainNode>> MakeRings(int top, const std::vector<int>& sides,
                                                      float cellSize, int cx, int cz) {
    std::vector<std::unique_ptr<TerrainNode>> rings;
    for (size_t j = 0; j < sides.size(); ++j)
      rings.push_back(
          std::make_unique<TerrainNode>(top - static_cast<int>(j), sides[j], cellSize, cx, cz));
    for (size_t j = 0; j + 1 < rings.size(); ++j) {
      rings[j]->finer = rings[j + 1].get();
      rings[j + 1]->coarser = rings[j].get();
    }
    for (auto& r : rings) r->Refill(0, r->side, 0, r->side);
    return rings;
  }

  // A camera at eye looking at target, 640 x 480, 90 degrees across.
  void Look(Vector3 eye, Vector3 target) {
    gFrustum = std::make_unique<ViewFrustum>();
    gFrustum->Build(640, 480, 1.5707963f, 0.5f, 750000.0f);
    gFrustum->Update(MakeViewMatrix(eye, target, Vector3{0, 1, 0}, 0.0f));
  }

  std::vector<uint32_t> grid_;
};
