// Panel geometry shared by the help panel, the camera transitions and the
// room viewer's panels.
#include "frame/panel_geometry.h"

#include <cmath>

#include "frame/device_objects.h"
#include "world/camera.h"

// With no camera the eye and all angles are 0, which puts the plane at (0, 0, d). ConcatMatrices
// applies its second argument first, so each step below adds a transform after those already in m.
// Translating last keeps the rotations about the plane's own origin.
int SetWorldFacingCamera(float d, plat::Device3D* device, Matrix4* out) {
  const Camera* cam = gCamera.get();
  const Vector3 eye = cam ? cam->eye : Vector3{};
  const float p = cam ? cam->pitch : 0.0f, h = cam ? cam->yaw : 0.0f, r = cam ? cam->roll : 0.0f;
  // The distance splits into a horizontal part and a drop: for d = 10 and a pitch of 30 degrees
  // the centre lies 5 below the eye and about 8.66 away along the yaw.
  const float c = std::cos(p) * d;
  const Vector3 centre{eye.x - std::sin(h) * c, eye.y - d * std::sin(p), eye.z + std::cos(h) * c};
  Matrix4 m = ConcatMatrices(MakeRotationX(-p), MakeRotationZ(-r));
  m = ConcatMatrices(MakeRotationY(h), m);
  m = ConcatMatrices(MakeTranslation(centre.x, centre.y, centre.z), m);
  if (device) device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, m);
  if (out) *out = m;
  return 1;
}

void BuildBoxVertices(float a, float b, float c, float u, float v, plat::D3DVERTEX* out,
                      uint16_t* indices) {
  struct Face {
    float p[4][3];
    float n[3];
    float t[4][2];
  };
  // Faces share no vertices, as each has its own normal. The sides repeat the u or v of the edge
  // they touch, so the picture's border stretches along the depth.
  const Face faces[6] = {
      {{{a, 0, 0}, {a, -b, 0}, {0, -b, 0}, {0, 0, 0}}, {0, 0, -1}, {{u, 0}, {u, v}, {0, v}, {0, 0}}},
      {{{a, 0, c}, {a, -b, c}, {0, -b, c}, {0, 0, c}}, {0, 0, 1}, {{u, 0}, {u, v}, {0, v}, {0, 0}}},
      {{{a, 0, c}, {a, -b, c}, {a, -b, 0}, {a, 0, 0}}, {1, 0, 0}, {{u, 0}, {u, v}, {u, v}, {u, 0}}},
      {{{0, 0, 0}, {0, 0, c}, {0, -b, c}, {0, -b, 0}}, {-1, 0, 0}, {{0, 0}, {0, 0}, {0, v}, {0, v}}},
      {{{a, 0, c}, {a, 0, 0}, {0, 0, 0}, {0, 0, c}}, {0, 1, 0}, {{u, 0}, {u, 0}, {0, 0}, {0, 0}}},
      {{{a, -b, c}, {a, -b, 0}, {0, -b, 0}, {0, -b, c}}, {0, -1, 0}, {{u, v}, {u, v}, {0, v}, {0, v}}},
  };
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k)
      out[4 * f + k] = {faces[f].p[k][0], faces[f].p[k][1], faces[f].p[k][2], faces[f].n[0],
                        faces[f].n[1],    faces[f].n[2],    faces[f].t[k][0], faces[f].t[k][1]};
  // Faces 1, 3 and 5 take their corners in reverse (4, 7, 6), so that all six wind clockwise seen
  // from outside.
  static constexpr uint16_t kIndices[36] = {0,  1,  2,  2,  3,  0,  4,  7,  6,  6,  5,  4,
                                            8,  9,  10, 10, 11, 8,  12, 15, 14, 14, 13, 12,
                                            16, 17, 18, 18, 19, 16, 20, 23, 22, 22, 21, 20};
  for (int i = 0; i < 36; ++i) indices[i] = kIndices[i];
}

void LoadSharedMaterial(plat::Device3D& device, const plat::D3DMATERIAL& material) {
  gSharedMaterial = material;
  // Without a handle only the shared copy changes and the device keeps its material.
  if (gSharedMaterialHandle) {
    device.SetMaterial(gSharedMaterialHandle, gSharedMaterial);
    device.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
  }
}
