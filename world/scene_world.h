#pragma once
// The scene root. The window's loop starts it once; the close path releases it
// while it is live. The scene objects it creates come with the terrain and unit code.
#include <cstdint>

constexpr int32_t kPickRequest = 123456789;

class SceneWorld {
 public:
  SceneWorld() = default;
  virtual ~SceneWorld();
  SceneWorld(const SceneWorld&) = delete;
  SceneWorld& operator=(const SceneWorld&) = delete;

  // Builds the scene; returns 1.
  int Init();
  // Tears the scene down; returns 0. The scene is no longer live afterwards.
  int Release();
  // Live from the end of Init until Release: exactly while the near-window block exists.
  bool IsLive() const { return nearVertices != nullptr; }

  int32_t nearCols = 0, nearRows = 0;
  uint8_t* nearVertices = nullptr;  // nearCols x nearRows vertices of 32 bytes

  // Written by the input handlers for the editor and the selection.
  int32_t editMouseX = 0, editMouseY = 0;
  int32_t editClickPending = 0;
  int32_t selectedCount = 0;
  int32_t editHeight = 10;
  int32_t editRadius = 1;
};

extern SceneWorld gWorld;
