// Materials by handle, the lights, the light states, and what the lighting
// shader needs of them for one draw.
#include <cmath>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// Points are row vectors multiplied from the left, so the translation sits in row 3. The fourth
// column is not used, which suits matrices without perspective.
D3DVECTOR TransformPoint(const D3DVECTOR& p, const Matrix4& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Row 3 is left out because a direction does not move with a translation. A zero vector stays zero
// instead of being divided by its length.
D3DVECTOR TransformDirection(const D3DVECTOR& d, const Matrix4& m) {
  D3DVECTOR r{d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
              d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
              d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  if (len > 0) r = {r.x / len, r.y / len, r.z / len};
  return r;
}

// Light types must lie between the two named constants; the shader later branches on their numeric
// values.
bool ValidLight(const D3DLIGHT2& l) {
  if (l.size != sizeof(D3DLIGHT2)) return false;
  if (l.type < D3DLIGHT_POINT || l.type > D3DLIGHT_PARALLELPOINT) return false;
  // Negative reach or attenuation has no meaning and would light from behind.
  return !(l.range < 0 || l.attenuation0 < 0 || l.attenuation1 < 0 || l.attenuation2 < 0);
}

}  // namespace

HResult Device3D::CreateMaterial(uint32_t* handle) {
  if (!handle) return DDERR_INVALIDPARAMS;
  // Handles count upwards and are not reused after a deletion, so a stale handle cannot reach a
  // newer material. Zero stands for no material, and the counter arriving there means the range is
  // used up.
  if (nextMaterial_ == 0) return E_OUTOFMEMORY;  // every handle was handed out
  materials_[nextMaterial_] = D3DMATERIAL{};
  *handle = nextMaterial_++;
  return kOk;
}

// The material is looked up by handle for each lighting setup, so changing the selected one shows
// without selecting it again.
HResult Device3D::SetMaterial(uint32_t handle, const D3DMATERIAL& material) {
  auto found = materials_.find(handle);
  if (found == materials_.end() || material.size != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
  found->second = material;
  return kOk;
}

HResult Device3D::GetMaterial(uint32_t handle, D3DMATERIAL* out) const {
  auto found = materials_.find(handle);
  if (found == materials_.end() || !out) return DDERR_INVALIDPARAMS;
  *out = found->second;
  return kOk;
}

HResult Device3D::DeleteMaterial(uint32_t handle) {
  if (materials_.erase(handle) == 0) return DDERR_INVALIDPARAMS;
  // Clearing the selection keeps the state from naming a material that SetLightState itself would
  // refuse.
  if (lightStates_[D3DLIGHTSTATE_MATERIAL] == handle) lightStates_[D3DLIGHTSTATE_MATERIAL] = 0;
  return kOk;
}

HResult Device3D::SetLightState(uint32_t state, uint32_t value) {
  // State numbers start at 1, so slot 0 of the array cannot be reached through these calls.
  if (state == 0 || state >= kLightStateCount) return DDERR_INVALIDPARAMS;
  // Zero is accepted without a lookup and deselects the material.
  if (state == D3DLIGHTSTATE_MATERIAL && value != 0 && !materials_.count(value))
    return DDERR_INVALIDPARAMS;
  lightStates_[state] = value;
  return kOk;
}

HResult Device3D::GetLightState(uint32_t state, uint32_t* value) const {
  if (state == 0 || state >= kLightStateCount || !value) return DDERR_INVALIDPARAMS;
  *value = lightStates_[state];
  return kOk;
}

// The active flag is part of the light, so one is switched off by setting it again without
// D3DLIGHT_ACTIVE. A refused light leaves the old one in place.
HResult Device3D::SetLight(uint32_t index, const D3DLIGHT2& light) {
  if (index >= kMaxLights || !ValidLight(light)) return DDERR_INVALIDPARAMS;
  lights_[index] = light;
  return kOk;
}

HResult Device3D::GetLight(uint32_t index, D3DLIGHT2* out) const {
  if (index >= kMaxLights || !out) return DDERR_INVALIDPARAMS;
  *out = lights_[index];
  return kOk;
}

// No material: everything lit is black, as with a zeroed material.
D3DMATERIAL Device3D::CurrentMaterial() const {
  D3DMATERIAL m{};
  if (auto found = materials_.find(lightStates_[D3DLIGHTSTATE_MATERIAL]); found != materials_.end())
    m = found->second;
  return m;
}

// The given program must be in use, because glUniform calls act on the current program.
void Device3D::SetLightingUniforms(const Program& program) const {
  const D3DMATERIAL m = CurrentMaterial();
  const float material[16] = {m.diffuse.r,  m.diffuse.g,  m.diffuse.b,  m.diffuse.a,
                              m.ambient.r,  m.ambient.g,  m.ambient.b,  m.ambient.a,
                              m.specular.r, m.specular.g, m.specular.b, m.specular.a,
                              m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
  // The order is what the shader indexes: 0 diffuse, 1 ambient, 2 specular, 3 emissive.
  glUniform4fv(program.material, 4, material);
  glUniform1f(program.power, m.power);
  // The colour is packed with alpha in the top byte, then red, green and blue: 0x00804020 gives
  // about 0.502, 0.251 and 0.125 with alpha 0.
  const uint32_t a = lightStates_[D3DLIGHTSTATE_AMBIENT];
  glUniform4f(program.ambient, ((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f,
              (a & 0xFF) / 255.0f, ((a >> 24) & 0xFF) / 255.0f);

  // Lighting runs in view space: lights move there once per draw, normals
  // go by the model-view matrix (normalised again in the shader).
  const Matrix4 modelView = Multiply(world_, view_);
  // Rows are written one after another and passed untransposed. GL reads them as columns, which
  // turns the row-vector matrix into the one the shader needs for matrix times column vector.
  float normal[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) normal[r * 3 + c] = modelView.m[r][c];
  glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, normal);

  // Each light takes five vec4, or 20 floats. Active lights are packed from the front: if only
  // lights 0 and 5 are active, they fill records 0 and 1 and count is 2.
  float data[5 * 4 * kMaxLights] = {};
  int count = 0;
  for (const D3DLIGHT2& l : lights_) {
    if (!(l.flags & D3DLIGHT_ACTIVE)) continue;
    float* d = data + count * 20;
    const D3DVECTOR p = TransformPoint(l.position, view_);
    const D3DVECTOR dir = TransformDirection(l.direction, view_);
    // The cone angles are full angles, and the shader compares cosines, so halves are taken here:
    // a theta of 60 degrees, in radians, gives cos(30) or about 0.866.
    const float v[20] = {p.x, p.y, p.z, static_cast<float>(l.type),
                         dir.x, dir.y, dir.z, l.range,
                         l.color.r, l.color.g, l.color.b, (l.flags & D3DLIGHT_NO_SPECULAR) ? 0.0f : 1.0f,
                         l.attenuation0, l.attenuation1, l.attenuation2, l.falloff,
                         std::cos(l.theta / 2), std::cos(l.phi / 2), 0, 0};
    std::memcpy(d, v, sizeof v);
    ++count;
  }
  glUniform1i(program.lightCount, count);
  // The count is in vec4 units, so 3 lights send 15. With none active the shader's loop does not
  // run, and old array contents do no harm.
  if (count) glUniform4fv(program.lights, 5 * count, data);
}

}  // namespace plat
