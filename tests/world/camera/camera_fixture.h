#pragma once
// A 300 x 250 point world (cells of 40) with a camera, a clock the test sets
// and a Shift key the test holds down.
#include <gtest/gtest.h>

#include "frame/input_state.h"
#include "platform/sys/clock.h"
#include "world/camera.h"
#include "world/scene_world.h"

class CameraWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFree_ = gFreeFlight, savedNoCollision_ = gNoCollision;
    gFreeFlight = 1, gNoCollision = 0;
    gInput = InputState();
    now = 100000;
    shiftDown = false;
    plat::SetTickSourceForTesting([] { return now; });
    realShiftProbe = gShiftDownProbe;
    gShiftDownProbe = [] { return shiftDown; };
    gWorld.bucketCols = 30;
    gWorld.bucketRows = 25;
    gWorld.cellSize = 40.0f;
    gHeightScale = 0.15f;
    gHeightGrid = gWorld.AllocateGrids();
    gCamera = std::make_unique<Camera>();
    gCamera->lastTime = now;
  }
  void TearDown() override {
    gWorld.FreeNearWindow();
    gWorld.FreeGrids();
    gWorld.nearOriginCol = gWorld.nearOriginRow = 0;
    gWorld.nearScrollCol = gWorld.nearScrollRow = 0;
    gWorld.nearCols = gWorld.nearRows = 400;
    gCamera.reset();
    plat::SetTickSourceForTesting(nullptr);
    gShiftDownProbe = realShiftProbe;
    gInput = InputState();
    gFreeFlight = savedFree_, gNoCollision = savedNoCollision_;
  }

  // One camera update after ms milliseconds.
  static void Step(uint32_t ms) {
    now += ms;
    gCamera->Update();
  }

  static inline uint32_t now = 0;
  static inline bool shiftDown = false;
  KeyDownProbe realShiftProbe = nullptr;  // the question to the platform

 private:
  int savedFree_ = 1, savedNoCollision_ = 0;
};
