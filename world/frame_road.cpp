// The frame road: the one place that says what a frame of the flying scene
// does and in which order. Every pass finds the states the passes before it
// left; the base states at the top of each frame put them right again.
#include "world/frame_road.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "frame/device_objects.h"
#include "frame/help_panel.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/sound_manager.h"
#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "player/scene_player.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/clouds.h"
#include "world/flag_banner.h"
#include "world/scene_world.h"
#include "world/sky_dome.h"
#include "world/terrain_engine.h"

namespace {

// State numbers of the device's render, light and texture-stage states.
enum : uint32_t {
  kRsTextureHandle = 1, kRsTexturePerspective = 4, kRsZEnable = 7, kRsFillMode = 8,
  kRsShadeMode = 9, kRsZWriteEnable = 14, kRsAlphaTestEnable = 15, kRsTextureMag = 17,
  kRsTextureMin = 18, kRsSrcBlend = 19, kRsDestBlend = 20, kRsTextureMapBlend = 21,
  kRsZFunc = 23, kRsAlphaRef = 24, kRsAlphaFunc = 25, kRsDitherEnable = 26,
  kRsAlphaBlendEnable = 27, kRsFogEnable = 28, kRsSpecularEnable = 29,
  kRsColorKeyEnable = 41, kRsRangeFogEnable = 48,
};
enum : uint32_t { kLsAmbient = 2, kLsFogMode = 4, kLsFogStart = 5, kLsFogEnd = 6 };
enum : uint32_t {
  kTssColorOp = 1, kTssColorArg1 = 2, kTssColorArg2 = 3, kTssAlphaOp = 4, kTssAlphaArg1 = 5,
  kTssAlphaArg2 = 6, kTssTexCoordIndex = 11, kTssMagFilter = 16, kTssMinFilter = 17,
  kTssMipFilter = 18, kTssMipMapLodBias = 19,
};
constexpr uint32_t kTrue = 1, kFalse = 0;
constexpr uint32_t kCmpLessEqual = 4, kCmpGreaterEqual = 7, kBlendSrcAlpha = 5,
                   kBlendInvSrcAlpha = 6, kFillSolid = 3, kShadeGouraud = 2, kFilterNearest = 1,
                   kTBlendModulate = 2, kFogLinear = 3;
constexpr uint32_t kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4;
constexpr uint32_t kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2;
constexpr uint32_t kTfnLinear = 2, kTfgLinear = 2, kTfpPoint = 2, kTfpLinear = 3;
constexpr uint32_t kColourModelRgb = 2;

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

plat::HResult LightState(plat::Device3D& d, uint32_t state, uint32_t value) {
  return d.SetLightState(state, value);
}
plat::HResult StageState(plat::Device3D& d, uint32_t stage, uint32_t state, uint32_t value) {
  return d.SetTextureStageState(stage, state, value);
}

void Run(FrameStep step, FrameContext& frame) {
  if (step) step(frame);
}

// Ambient light g of the sky's level x: trunc(x g) in all four bytes.
void Ambient(plat::Device3D& d, float level, float g) {
  const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(level * g)) & 0xFF;
  LightState(d, kLsAmbient, b << 24 | b << 16 | b << 8 | b);
}

enum class Call { kRender, kLight, kStage0, kStage1 };
struct BaseState {
  Call call;
  uint32_t state, value;
};
// Every frame starts from these, in this order.
constexpr BaseState kBaseStates[] = {
    {Call::kRender, kRsColorKeyEnable, kTrue},
    {Call::kRender, kRsZEnable, kTrue},  // its result is remembered
    {Call::kRender, kRsZWriteEnable, kTrue},
    {Call::kRender, kRsZFunc, kCmpLessEqual},
    {Call::kRender, kRsTexturePerspective, kTrue},
    {Call::kRender, kRsTextureMapBlend, kTBlendModulate},
    {Call::kRender, kRsFillMode, kFillSolid},
    {Call::kLight, kLsFogMode, kFogLinear},
    {Call::kStage0, kTssMinFilter, kTfnLinear},
    {Call::kStage0, kTssMagFilter, kTfgLinear},
    {Call::kStage1, kTssMinFilter, kTfnLinear},
    {Call::kStage1, kTssMagFilter, kTfgLinear},
    {Call::kStage0, kTssTexCoordIndex, 0},
    {Call::kStage0, kTssColorArg1, kTaTexture},
    {Call::kStage0, kTssColorOp, kTopModulate},
    {Call::kStage0, kTssAlphaArg1, kTaTexture},
    {Call::kStage0, kTssAlphaArg2, kTaCurrent},
    {Call::kStage0, kTssAlphaOp, kTopSelectArg2},
    {Call::kStage1, kTssTexCoordIndex, 1},
    {Call::kStage1, kTssColorArg1, kTaTexture},
    {Call::kStage1, kTssColorArg2, kTaCurrent},
    {Call::kStage1, kTssColorOp, kTopModulate},
    {Call::kStage1, kTssAlphaArg2, kTaDiffuse},
    {Call::kStage1, kTssAlphaOp, kTopSelectArg2},
    {Call::kStage1, kTssColorOp, kTopDisable},
    {Call::kStage1, kTssAlphaOp, kTopDisable},
    {Call::kStage1, kTssMipFilter, kTfpLinear},
    {Call::kStage0, kTssMipFilter, kTfpPoint},
    {Call::kStage1, kTssMipMapLodBias, 15},
    {Call::kStage0, kTssMipMapLodBias, 15},
};
// Only on a device of the RGB colour model.
constexpr BaseState kRgbStates[] = {
    {Call::kRender, kRsDitherEnable, kTrue},
    {Call::kRender, kRsTextureMag, kFilterNearest},
    {Call::kRender, kRsTextureMin, kFilterNearest},
    {Call::kRender, kRsShadeMode, kShadeGouraud},
    {Call::kRender, kRsAlphaRef, 1},
    {Call::kRender, kRsAlphaFunc, kCmpGreaterEqual},
    {Call::kRender, kRsAlphaTestEnable, kTrue},  // its result replaces the remembered one
    {Call::kRender, kRsSpecularEnable, kTrue},
    {Call::kRender, kRsAlphaBlendEnable, kTrue},
    {Call::kRender, kRsSrcBlend, kBlendSrcAlpha},
    {Call::kRender, kRsDestBlend, kBlendInvSrcAlpha},
    {Call::kRender, kRsRangeFogEnable, kTrue},
};

plat::HResult Apply(plat::Device3D& d, const BaseState& s) {
  switch (s.call) {
    case Call::kRender: return d.SetRenderState(s.state, s.value);
    case Call::kLight: return LightState(d, s.state, s.value);
    case Call::kStage0: return StageState(d, 0, s.state, s.value);
    case Call::kStage1: return StageState(d, 1, s.state, s.value);
  }
  return plat::kOk;
}

plat::HResult SetBaseStates(plat::Device3D& d, uint32_t colourModel) {
  plat::HResult remembered = plat::kOk;
  for (const BaseState& s : kBaseStates) {
    const plat::HResult hr = Apply(d, s);
    if (s.call == Call::kRender && s.state == kRsZEnable) remembered = hr;
  }
  if (colourModel == kColourModelRgb) {
    for (const BaseState& s : kRgbStates) {
      const plat::HResult hr = Apply(d, s);
      if (s.state == kRsAlphaTestEnable) remembered = hr;
    }
  }
  return remembered;
}

// Places the eye and the view for the camera; a failure returns its code.
plat::HResult SetEyeAndView(plat::Device3D& d, FrameContext& frame) {
  Camera* cam = gCamera.get();
  if (!cam) return plat::kOk;
  const Vector3 p = cam->position;
  const float a = cam->pitch, b = cam->yaw;
  cam->eye = {p.x, ClampEyeHeight(p), p.z};
  cam->lookAt = {cam->eye.x - 10.0f * std::cos(a) * std::sin(b), cam->eye.y - 10.0f * std::sin(a),
                 cam->eye.z + 10.0f * std::cos(a) * std::cos(b)};
  gWorldUp = {-std::sin(a) * std::sin(b), std::cos(a), std::sin(a) * std::cos(b)};
  const Vector3 axis{cam->eye.x - cam->lookAt.x, cam->eye.y - cam->lookAt.y,
                     cam->eye.z - cam->lookAt.z};
  Matrix4 turn;
  MakeAxisRotation(turn, axis, cam->roll);
  TransformVector(gWorldUp, gWorldUp, turn);  // a degenerate turn leaves the up vector as it is
  Run(gFrameHooks.eyeLight, frame);
  return d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                        MakeViewMatrix(cam->eye, cam->lookAt, gWorldUp, 0.0f));
}

}  // namespace

FrameHooks gFrameHooks = DefaultFrameHooks();
float gSkyLightLevel = 1.0f;

FrameHooks DefaultFrameHooks() {
  FrameHooks h;
  h.updateUnits = [](FrameContext&) { gWorld.UpdateUnits(); };
  h.updateCamera = [](FrameContext&) {
    if (gCamera && gWorld.IsLive()) gCamera->Update();
  };
  h.sky = [](FrameContext& f) {
    if (gSky) gSky->Render(f.device);
  };
  // The level the next frame's ambient lights start from.
  h.skyTimeOfDay = [](FrameContext&) {
    if (!gSky) return;
    gSky->UpdateTimeOfDay();
    gSkyLightLevel = gSky->lightLevel;
  };
  // The terrain's material and texture, or it would be lit with whatever
  // material the pass before it (the sky's) left.
  h.groundMaterial = [](FrameContext&) {
    if (gGroundMaterial && gGroundMaterial->IsCreated()) gGroundMaterial->Bind();
  };
  h.terrain = [](FrameContext& f) {
    if (gTerrain) gTerrain->Render(f.device);
  };
  h.sunHalo = [](FrameContext& f) {
    if (gSky) gSky->RenderSunHalo(f.device);
  };
  h.visibleCells = [](FrameContext&) { gWorld.ComputeVisibleCells(); };
  h.drawUnits = [](FrameContext& f) { gWorld.DrawUnits(f.device); };
  h.drawOverlay = [](FrameContext& f, const FrameTimer::OverlayLine* lines, int count) {
    // The window's plain text font, found once.
    static const std::unique_ptr<plat::Font> font = plat::Font::Create("Arial", 16, false);
    plat::Surface* target = f.device ? f.device->RenderTarget() : nullptr;
    if (!font || !target) return;  // no font: the frame goes on without its overlay
    for (int i = 0; i < count; ++i)
      plat::DrawTextAt(*target, *font, lines[i].x, lines[i].y, lines[i].text, lines[i].textColour,
                       lines[i].opaque, lines[i].background);
  };
  h.clouds = [](FrameContext& f) {
    if (gClouds && gCamera) gClouds->Draw(f.device, gCamera->eye.x, gCamera->eye.z, f.seconds);
  };
  h.cameraTransition = [](FrameContext& f) {
    if (gTransition) gTransition->Render(f.device, static_cast<int>(f.ms));
  };
  h.helpPanel = [](FrameContext& f) {
    if (gHelpPanel) gHelpPanel->Draw(f.device);
  };
  h.flagBanner = [](FrameContext& f) {
    if (gFlag) gFlag->Update(f.device, static_cast<int>(f.ms));
  };
  h.soundVisual = [](FrameContext& f) {
    if (gSoundVisual) gSoundVisual->Render(f.device, 0, f.seconds);
  };
  // The listener at the eye, facing where the camera looks.
  h.soundListener = [](FrameContext& f) {
    if (gCamera)
      gSoundManager.UpdateListener(gCamera->eye.x, gCamera->eye.y, gCamera->eye.z, -gCamera->pitch,
                                   gCamera->yaw, f.seconds);
  };
  return h;
}

float ClampEyeHeight(const Vector3& p) {
  const float h = gWorld.HeightAt(p.x, -p.z) + 1.6f;
  return std::min(std::max(p.y, std::max(h, 1.6f)), h + 24999.0f);
}

int SceneWorld::Render(plat::Device3D* device) {
  plat::Device3D& d = *device;
  FrameContext frame{device, gFrameTimer.deltaSeconds, gFrameTimer.deltaMs};
  const FrameHooks& h = gFrameHooks;
  const float x = gSkyLightLevel;  // before this frame's sky update

  // Sky, then the hour's lights.
  const uint32_t skyAlpha = static_cast<uint32_t>(static_cast<int32_t>(x * 250.0f)) & 0xFF;
  const uint32_t skyRed = static_cast<uint32_t>(static_cast<int32_t>(x * 255.0f)) & 0xFF;
  LightState(d, kLsAmbient, skyAlpha << 24 | skyRed << 16 | skyAlpha << 8 | skyAlpha);
  d.SetRenderState(kRsZEnable, kFalse);
  Run(h.sky, frame);
  Run(h.skyTimeOfDay, frame);
  // Terrain, the sun's halo over it, then the cells in view.
  Ambient(d, x, 10.0f);
  Run(h.groundMaterial, frame);
  d.SetRenderState(kRsSpecularEnable, kTrue);
  d.SetRenderState(kRsZEnable, kTrue);
  Run(h.terrain, frame);
  Run(h.sunHalo, frame);
  Run(h.visibleCells, frame);
  // Units, blended.
  d.SetRenderState(kRsZEnable, kTrue);
  d.SetRenderState(kRsAlphaBlendEnable, kTrue);
  d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  Ambient(d, x, 155.0f);
  Run(h.drawUnits, frame);
  // Map objects, the room viewer's mouse, decorations, effects.
  Ambient(d, x, 10.0f);
  Run(h.mapObjects, frame);
  Run(h.roomMouse, frame);
  Ambient(d, x, 128.0f);
  Run(h.decorations, frame);
  Run(h.spriteEffects, frame);
  Run(h.projectiles, frame);
  // Clouds: blended, no depth writes, their own fog range.
  d.SetRenderState(kRsZWriteEnable, kFalse);
  StageState(d, 0, kTssAlphaOp, kTopModulate);
  d.SetRenderState(kRsAlphaBlendEnable, kTrue);
  d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  LightState(d, kLsFogStart, FloatBits(0.0f));
  LightState(d, kLsFogEnd, FloatBits(160000.0f));
  Run(h.clouds, frame);
  if (gSettings && gSettings->trailsEnabled) Run(h.trails, frame);
  // Overlays on top of the scene.
  d.SetRenderState(kRsZWriteEnable, kTrue);
  d.SetRenderState(kRsFogEnable, kTrue);
  d.SetRenderState(kRsZEnable, kTrue);
  Run(h.tacticalMap, frame);
  Run(h.cameraTransition, frame);
  if (gHelpVisible) Run(h.helpPanel, frame);
  Run(h.soundVisual, frame);
  Run(h.flagBanner, frame);
  Run(h.soundListener, frame);
  return 1;
}

plat::HResult RenderSceneFrame(DeviceObjects& objects) {
  gFrameTimer.Tick();
  RenderFramework* fw = objects.framework;
  if (!fw || !fw->IsFullyCreated() || !fw->device) return plat::E_FAIL;
  plat::Device3D& d = *fw->device;
  plat::Rect clearRect{};
  fw->GetViewportRect(&clearRect);
  if (const plat::HResult hr = d.BeginScene(); hr == plat::DDERR_SURFACELOST) return hr;
  FrameContext frame{&d, gFrameTimer.deltaSeconds, gFrameTimer.deltaMs};
  const FrameHooks& h = gFrameHooks;

  // A failure between here and EndScene still ends the scene, so the device
  // is ready for the next frame.
  const auto fail = [&d](plat::HResult hr) {
    d.EndScene();
    return hr;
  };
  Run(h.frameMaterials, frame);
  if (const plat::HResult hr = d.SetRenderState(kRsZEnable, kTrue); plat::Failed(hr)) return fail(hr);
  if (const plat::HResult hr = d.SetRenderState(kRsTextureHandle, 0); plat::Failed(hr))
    return fail(hr);
  if (const plat::HResult hr = d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION,
                                              MakePerspective(0.5f, 750000.0f, gFieldOfView));
      plat::Failed(hr))
    return fail(hr);

  Run(h.updateUnits, frame);
  Run(h.updateGroups, frame);
  Run(h.updateCamera, frame);
  if (const plat::HResult hr = SetEyeAndView(d, frame); plat::Failed(hr)) return fail(hr);

  plat::DeviceDesc hardware{}, emulation{};
  d.GetCaps(&hardware, &emulation);
  const uint32_t colourModel = hardware.colorModel ? hardware.colorModel : emulation.colorModel;
  if (const plat::HResult hr = SetBaseStates(d, colourModel); plat::Failed(hr)) return fail(hr);

  const bool keepColour = gSettings && gSettings->ignoreKeys;
  const uint32_t clearFlags =
      keepColour ? plat::D3DCLEAR_ZBUFFER : plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER;
  d.Clear(1, &clearRect, clearFlags, gSettings ? gSettings->clearColour : 0, 1.0f);

  gWorld.Render(&d);

  FrameTimer::OverlayLine lines[2];
  const int count = gFrameTimer.LayOutOverlay(lines);
  if (h.drawOverlay) h.drawOverlay(frame, lines, count);

  const plat::HResult end = d.EndScene();
  return plat::Failed(end) ? end : plat::kOk;
}
