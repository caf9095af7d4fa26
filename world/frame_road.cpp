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
#include "frame/shared_lights.h"
#include "frame/shell.h"
#include "frame/sound_manager.h"
#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "player/scene_player.h"
#include "roomview/room_viewer.h"
#include "units/group_manager.h"
#include "units/projectiles.h"
#include "units/sprite_effects.h"
#include "units/tactical_map.h"
#include "units/trail_effects.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/clouds.h"
#include "world/flag_banner.h"
#include "world/scene_world.h"
#include "world/sky_dome.h"
#include "world/terrain_engine.h"

namespace {

constexpr uint32_t kTrue = 1, kFalse = 0;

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
  LightState(d, plat::D3DLIGHTSTATE_AMBIENT, b << 24 | b << 16 | b << 8 | b);
}

enum class Call { kRender, kLight, kStage0, kStage1 };
struct BaseState {
  Call call;
  uint32_t state, value;
};
// Every frame starts from these, in this order.
constexpr BaseState kBaseStates[] = {
    {Call::kRender, plat::D3DRENDERSTATE_COLORKEYENABLE, kTrue},
    {Call::kRender, plat::D3DRENDERSTATE_ZENABLE, kTrue},  // its result is remembered
    {Call::kRender, plat::D3DRENDERSTATE_ZWRITEENABLE, kTrue},
    {Call::kRender, plat::D3DRENDERSTATE_ZFUNC, plat::D3DCMP_LESSEQUAL},
    {Call::kRender, plat::D3DRENDERSTATE_TEXTUREPERSPECTIVE, kTrue},
    {Call::kRender, plat::D3DRENDERSTATE_TEXTUREMAPBLEND, plat::D3DTBLEND_MODULATE},
    {Call::kRender, plat::D3DRENDERSTATE_FILLMODE, plat::D3DFILL_SOLID},
    {Call::kLight, plat::D3DLIGHTSTATE_FOGMODE, plat::D3DFOG_LINEAR},
    {Call::kStage0, plat::D3DTSS_MINFILTER, plat::D3DTFN_LINEAR},
    {Call::kStage0, plat::D3DTSS_MAGFILTER, plat::D3DTFG_LINEAR},
    {Call::kStage1, plat::D3DTSS_MINFILTER, plat::D3DTFN_LINEAR},
    {Call::kStage1, plat::D3DTSS_MAGFILTER, plat::D3DTFG_LINEAR},
    {Call::kStage0, plat::D3DTSS_TEXCOORDINDEX, 0},
    {Call::kStage0, plat::D3DTSS_COLORARG1, plat::D3DTA_TEXTURE},
    {Call::kStage0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE},
    {Call::kStage0, plat::D3DTSS_ALPHAARG1, plat::D3DTA_TEXTURE},
    {Call::kStage0, plat::D3DTSS_ALPHAARG2, plat::D3DTA_CURRENT},
    {Call::kStage0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_SELECTARG2},
    {Call::kStage1, plat::D3DTSS_TEXCOORDINDEX, 1},
    {Call::kStage1, plat::D3DTSS_COLORARG1, plat::D3DTA_TEXTURE},
    {Call::kStage1, plat::D3DTSS_COLORARG2, plat::D3DTA_CURRENT},
    {Call::kStage1, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE},
    {Call::kStage1, plat::D3DTSS_ALPHAARG2, plat::D3DTA_DIFFUSE},
    {Call::kStage1, plat::D3DTSS_ALPHAOP, plat::D3DTOP_SELECTARG2},
    {Call::kStage1, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE},
    {Call::kStage1, plat::D3DTSS_ALPHAOP, plat::D3DTOP_DISABLE},
    {Call::kStage1, plat::D3DTSS_MIPFILTER, plat::D3DTFP_LINEAR},
    {Call::kStage0, plat::D3DTSS_MIPFILTER, plat::D3DTFP_POINT},
    {Call::kStage1, plat::D3DTSS_MIPMAPLODBIAS, 15},
    {Call::kStage0, plat::D3DTSS_MIPMAPLODBIAS, 15},
};
// Only on a device of the RGB colour model.
constexpr BaseState kRgbStates[] = {
    {Call::kRender, plat::D3DRENDERSTATE_DITHERENABLE, kTrue},
    {Call::kRender, plat::D3DRENDERSTATE_TEXTUREMAG, plat::D3DFILTER_NEAREST},
    {Call::kRender, plat::D3DRENDERSTATE_TEXTUREMIN, plat::D3DFILTER_NEAREST},
    {Call::kRender, plat::D3DRENDERSTATE_SHADEMODE, plat::D3DSHADE_GOURAUD},
    {Call::kRender, plat::D3DRENDERSTATE_ALPHAREF, 1},
    {Call::kRender, plat::D3DRENDERSTATE_ALPHAFUNC, plat::D3DCMP_GREATEREQUAL},
    {Call::kRender, plat::D3DRENDERSTATE_ALPHATESTENABLE, kTrue},  // its result replaces the remembered one
    {Call::kRender, plat::D3DRENDERSTATE_SPECULARENABLE, kTrue},
    {Call::kRender, plat::D3DRENDERSTATE_ALPHABLENDENABLE, kTrue},
    {Call::kRender, plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA},
    {Call::kRender, plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA},
    {Call::kRender, plat::D3DRENDERSTATE_RANGEFOGENABLE, kTrue},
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
    if (s.call == Call::kRender && s.state == plat::D3DRENDERSTATE_ZENABLE) remembered = hr;
  }
  if (colourModel == plat::D3DCOLOR_RGB) {
    for (const BaseState& s : kRgbStates) {
      const plat::HResult hr = Apply(d, s);
      if (s.state == plat::D3DRENDERSTATE_ALPHATESTENABLE) remembered = hr;
    }
  }
  return remembered;
}

// Places the eye and the view for the camera; a failure returns its code.
plat::HResult SetEyeAndView(plat::Device3D& d) {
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
  // Light 0 shines from the eye.
  gLightDesc.position = {cam->eye.x, cam->eye.y, cam->eye.z};
  if (const plat::HResult hr = gLights[0].SetLight(gLightDesc); plat::Failed(hr)) return hr;
  return d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                        MakeViewMatrix(cam->eye, cam->lookAt, gWorldUp, 0.0f));
}

}  // namespace

FrameHooks gFrameHooks = DefaultFrameHooks();
float gSkyLightLevel = 1.0f;

FrameHooks DefaultFrameHooks() {
  FrameHooks h;
  h.updateUnits = [](FrameContext&) { gWorld.UpdateUnits(); };
  h.updateGroups = [](FrameContext& f) { UpdateGroups(f.seconds); };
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
  // The strips' cover first: the terrain leaves out only the road cells
  // this frame's strips will cover.
  h.terrain = [](FrameContext& f) {
    gWorld.PlanStripCover();
    if (gTerrain) gTerrain->Render(f.device);
  };
  h.sunHalo = [](FrameContext& f) {
    if (gSky) gSky->RenderSunHalo(f.device);
  };
  h.visibleCells = [](FrameContext&) { gWorld.ComputeVisibleCells(); };
  h.drawUnits = [](FrameContext& f) { gWorld.DrawUnits(f.device); };
  h.mapObjects = [](FrameContext& f) { gWorld.DrawMapObjects(f.device); };
  h.roomMouse = [](FrameContext&) { gRoomViewer.UpdateMouse(); };
  h.decorations = [](FrameContext& f) { gWorld.DrawDecorations(f.device); };
  h.spriteEffects = [](FrameContext& f) {
    if (gSpriteEffects) gSpriteEffects->UpdateAndDraw(f.device, f.seconds);
  };
  h.projectiles = [](FrameContext& f) {
    if (gProjectiles) gProjectiles->UpdateAndDraw(f.device, static_cast<float>(f.ms) * 0.001f);
  };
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
  h.trails = [](FrameContext& f) {
    if (gTrails) gTrails->Draw(f.device, gFrameTimer.now);
  };
  h.tacticalMap = [](FrameContext& f) {
    if (gTacticalMap) gTacticalMap->Update(f.seconds);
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
  LightState(d, plat::D3DLIGHTSTATE_AMBIENT, skyAlpha << 24 | skyRed << 16 | skyAlpha << 8 | skyAlpha);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, kFalse);
  Run(h.sky, frame);
  Run(h.skyTimeOfDay, frame);
  // Terrain, the sun's halo over it, then the cells in view.
  Ambient(d, x, 10.0f);
  Run(h.groundMaterial, frame);
  d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, kTrue);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, kTrue);
  Run(h.terrain, frame);
  Run(h.sunHalo, frame);
  Run(h.visibleCells, frame);
  // Units, blended.
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, kTrue);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, kTrue);
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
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
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, kFalse);
  StageState(d, 0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, kTrue);
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  LightState(d, plat::D3DLIGHTSTATE_FOGSTART, FloatBits(0.0f));
  LightState(d, plat::D3DLIGHTSTATE_FOGEND, FloatBits(160000.0f));
  Run(h.clouds, frame);
  if (gSettings && gSettings->trailsEnabled) Run(h.trails, frame);
  // Overlays on top of the scene.
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, kTrue);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, kTrue);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, kTrue);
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
  // The frame's background material (its result is not checked) and the
  // scene's shared material in the light state.
  gBackgroundMaterial = plat::D3DMATERIAL{};
  gBackgroundMaterial.diffuse = {0.4f, 0.4f, 0.69f, 0.0f};
  gBackgroundMaterial.ambient = {1.0f, 1.0f, 1.0f, 0.0f};
  gBackgroundMaterial.rampSize = 1;
  d.SetMaterial(gBackgroundMaterialHandle, gBackgroundMaterial);
  if (const plat::HResult hr = LightState(d, plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
      plat::Failed(hr))
    return fail(hr);
  if (const plat::HResult hr = d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, kTrue); plat::Failed(hr)) return fail(hr);
  if (const plat::HResult hr = d.SetRenderState(plat::D3DRENDERSTATE_TEXTUREHANDLE, 0); plat::Failed(hr))
    return fail(hr);
  if (const plat::HResult hr = d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION,
                                              MakePerspective(0.5f, 750000.0f, gFieldOfView));
      plat::Failed(hr))
    return fail(hr);

  Run(h.updateUnits, frame);
  Run(h.updateGroups, frame);
  Run(h.updateCamera, frame);
  if (const plat::HResult hr = SetEyeAndView(d); plat::Failed(hr)) return fail(hr);

  // The device's description as the device objects took it: the hardware
  // one, or the emulation one of a software device.
  if (const plat::HResult hr = SetBaseStates(d, gDeviceDesc.colorModel); plat::Failed(hr))
    return fail(hr);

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
