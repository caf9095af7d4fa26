// Drawing the sky: the dome and sun disc before the terrain, the skirt for
// the terrain engine, the halo after it; and the sky's place in the scene.
#include <algorithm>
#include <bit>
#include <cmath>

#include "frame/device_objects.h"
#include "frame/panel_geometry.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/sky_dome.h"
#include "world/terrain_engine.h"

namespace {

// Draws the sky built by SkyDome::Build in separate passes, each of which sets the device states
// it needs and puts back the depth, blend and fog switches that later drawing relies on. World
// matrices follow the eye in x and z but not in height, so the horizon stays at world height 0.
// Fog distances travel as raw float bits because the light-state call takes integers. MakeSkyDome
// also registers a callback through which the terrain engine supplies the skirt's inner edge.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Without a camera the sky is centred on the world origin.
Vector3 Eye() { return gCamera ? gCamera->eye : Vector3{}; }

// The sky's material becomes the shared light-state material, untextured.
void UseSkyMaterial(plat::Device3D& d, const plat::D3DMATERIAL& material) {
  LoadSharedMaterial(d, material);
  d.SetTexture(0, nullptr);
}

void AdditiveBlend(plat::Device3D& d) {
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  // The source is multiplied by its own colour and added to the target, so black leaves the
  // picture unchanged. Fog is off because it would tint those black parts and make them visible.
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCCOLOR);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
}

// Blending itself stays enabled; only the factors return to ordinary alpha blending.
void RestoreBlend(plat::Device3D& d) {
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 1);
}

// Moves an object built around the origin out to the sun, in the sun's plane.
Matrix4 SunPlacement(float angle, const Vector3& eye) {
  // The turn comes before the move, so the object turns about its own centre instead of swinging
  // round the world origin.
  return plat::Multiply(
      MakeRotationZ(-angle),
      MakeTranslation(eye.x + std::cos(angle) * kSunDistance, std::sin(angle) * kSunDistance, eye.z));
}

void DrawSkyFan(plat::Device3D* device, const Vector3* points) {
  if (gSky) gSky->DrawFan(device, points);
}

}  // namespace

void SkyDome::Render(plat::Device3D* device) {
  if (!device) return;
  plat::Device3D& d = *device;
  const Vector3 eye = Eye();

  // The dome fogs only near its rim, later the higher the eye.
  const float fogStart = std::min(fogEnd - 50000.0f + eye.y, fogStartLimit);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGCOLOR, domeFogColour);
  d.SetLightState(plat::D3DLIGHTSTATE_FOGSTART, FloatBits(fogStart));
  d.SetLightState(plat::D3DLIGHTSTATE_FOGEND, FloatBits(fogEnd));

  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(eye.x, 0.0f, eye.z));
  UseSkyMaterial(d, material);
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSkyVertexFormat, domeVertices.data(),
                         static_cast<uint32_t>(domeVertexCount), domeIndices.data(),
                         static_cast<uint32_t>(domeIndexCount));
  // Later drawing fogs with the scene's colour, which differs from the dome's on the rare pink
  // sky. The fog start and end are left at the dome's values.
  d.SetRenderState(plat::D3DRENDERSTATE_FOGCOLOR, sceneFogColour);

  AdditiveBlend(d);
  // Scaling comes first, so it enlarges the disc without multiplying its distance from the eye.
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                 plat::Multiply(MakeUniformScale(kSunScale), SunPlacement(SunAngle(), eye)));
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSunVertexFormat, sunVertices.data(),
                         static_cast<uint32_t>(sunDiscVertexCount), sunIndices.data(),
                         static_cast<uint32_t>(sunDiscIndexCount));
  RestoreBlend(d);
}

void SkyDome::RenderSunHalo(plat::Device3D* device) {
  const float a = SunAngle();
  const float yaw = gCamera ? gCamera->yaw : 0.0f, pitch = gCamera ? gCamera->pitch : 0.0f;
  // How far the view points towards the sun: the rays grow from 0.08.
  float e = 3.0f * (std::cos(yaw + 1.57f) * std::cos(pitch) * std::cos(a) -
                    std::sin(pitch) * std::sin(a) - 0.6f) + 0.08f;
  // Written as a negated test so that NaN also falls back to the minimum. The view term is at most
  // 1, so e ranges from 0.08 to 1.28.
  if (!(e >= 0.08f)) e = 0.08f;

  SunVertex* halo = sunVertices.data() + kSunHaloFirst;
  const SunVertex* ring = sunVertices.data() + kSunRingCopyFirst;
  // Even indices are the ray tips, and ring[k - 1] is the untouched copy of halo[k]. Even at e =
  // 0.08 the shortest tip lies beyond 1,180, outside the inner radius of 665.
  for (int k = 2; k < kSunHaloVertexCount; k += 2) {  // the outer vertices
    halo[k].y = e * ring[k - 1].y;
    halo[k].z = e * ring[k - 1].z;
  }
  if (!device) return;
  plat::Device3D& d = *device;

  UseSkyMaterial(d, material);
  AdditiveBlend(d);
  // Terrain already in the depth buffer must not cut the rays off.
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  // The rays also spin about the sun's axis as they lengthen, from 0.4 to 6.4 radians.
  const Matrix4 turn = plat::Multiply(MakeUniformScale(kSunScale), MakeRotationX(5.0f * e));
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, plat::Multiply(turn, SunPlacement(a, Eye())));
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSunVertexFormat, halo,
                         static_cast<uint32_t>(sunHaloVertexCount),
                         sunIndices.data() + sunDiscIndexCount,
                         static_cast<uint32_t>(sunHaloIndexCount));
  RestoreBlend(d);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
}

void SkyDome::DrawFan(plat::Device3D* device, const Vector3* points) {
  if (!points) return;
  // The array must hold at least 28 points. They are stored even when there is no device to draw
  // with.
  for (int i = 0; i < kSkirtInnerPoints; ++i) {
    skirtVertices[i].x = points[i].x;
    skirtVertices[i].y = points[i].y;
    skirtVertices[i].z = points[i].z;
  }
  if (!device) return;
  plat::Device3D& d = *device;
  const Vector3 eye = Eye();
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(eye.x, 0.0f, eye.z));
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  // Lighting is off, so the vertex colours set by BuildSkirt show directly.
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSkyVertexFormat, skirtVertices.data(),
                         static_cast<uint32_t>(skirtVertexCount), skirtIndices.data(),
                         static_cast<uint32_t>(skirtIndexCount), plat::D3DDP_DONOTLIGHT);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_RANGEFOGENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 1);
}

void MakeSkyDome() {
  // A repeated call replaces the old sky instead of leaking it.
  delete gSky;
  gSky = new SkyDome;
  gSky->Build(8.0f);
  // Copied after Build, which computes it; at eight o'clock the level is the full 1.0.
  gSkyLightLevel = gSky->lightLevel;
  gTerrainFanDrawer = DrawSkyFan;
}

void DeleteSkyDome() {
  // Clears the callback only if it is still this one, leaving a drawer set by other code in place.
  if (gTerrainFanDrawer == DrawSkyFan) gTerrainFanDrawer = nullptr;
  delete gSky;
  gSky = nullptr;
  gSkyLightLevel = 1.0f;
}
