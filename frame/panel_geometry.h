#pragma once
// Geometry the on-screen panels share: a world matrix on a plane in front of
// the camera, a textured box, and loading a panel's material as the shared
// material.
#include <cstdint>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

// The world matrix that puts a plane distance units in front of the eye,
// facing the camera and turned with its roll: RotationZ(-roll) x
// RotationX(-pitch) x RotationY(yaw) x Translation(centre). Also sets it on
// the device (when given). Returns 1.
int SetWorldFacingCamera(float distance, plat::Device3D* device, Matrix4* out = nullptr);

// A box from x 0..width, y 0..-height, z 0..depth: six faces of four
// vertices, two triangles each (24 vertices, 36 indices).
void BuildBoxVertices(float width, float height, float depth, float uMax, float vMax,
                      plat::D3DVERTEX* vertices, uint16_t* indices);

// Puts the material into gSharedMaterial and makes it the device's material.
void LoadSharedMaterial(plat::Device3D& device, const plat::D3DMATERIAL& material);
