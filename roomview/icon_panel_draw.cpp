// Drawing the icon panel: the board's frame, the icon cards and their
// textures, and the panel's small form as a room object.
#include <bit>
#include <cmath>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/panel_geometry.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/sys/process.h"
#include "platform/text/code_page.h"
#include "platform/ui/program_icon.h"
#include "roomview/icon_panel.h"
#include "roomview/panel_states.h"
#include "roomview/panel_text.h"
#include "roomview/program_launcher.h"
#include "world/frame_clock.h"

namespace {

// Draws the board in front of the camera and a small spinning version of it in the room. DrawPanel
// opens the board and makes its textures on the first frame, then lets Track move the icons, draws
// all boxes followed by all cards, and handles button releases last. Icon textures are composed in
// system memory from a program's icon and name, then copied over. The pixel helpers work from the
// surface's channel masks, so they suit different pixel formats.
constexpr uint32_t kIconTextureSize = 64;
constexpr int kProgramIconSize = 32;
// The board stands this far in front of the camera, plus its vertical scroll.
constexpr float kBoardDistance = 5.5f;
constexpr uint16_t kCmdEditProgram = 10001;

// An 8-bit channel into a mask of a pixel format.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // A format without this channel contributes no bits; the shift count below would also be 32 for
  // an empty mask, which is undefined for a 32-bit value.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t top = mask >> shift;
  // Scales to the field's own range with rounding. For mask 0xF800 the top is 31, so value 50
  // becomes (1550 + 127) / 255 = 6, stored as 0x3000.
  return ((value * top + 127) / 255) << shift & mask;
}

uint32_t Pack(const plat::PixelFormat& f, uint32_t argb) {
  return Channel(argb >> 24 & 0xFF, f.aMask) | Channel(argb >> 16 & 0xFF, f.rMask) |
         Channel(argb >> 8 & 0xFF, f.gMask) | Channel(argb & 0xFF, f.bMask);
}

uint32_t ReadPixel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t b = 0; b < bytes; ++b) v |= uint32_t{p[b]} << (8 * b);
  return v;
}

void WritePixel(uint8_t* p, uint32_t bytes, uint32_t v) {
  for (uint32_t b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

// The program a command line starts (its first argument).
std::string ProgramOfCommand(const std::string& cp936Line) {
  // Converted before splitting because the second byte of a CP936 character can be 0x5C, which
  // would otherwise look like a backslash.
  const std::vector<std::string> args = plat::SplitCommandLine(plat::Cp936ToUtf8(cp936Line));
  return args.empty() ? std::string() : args[0];
}

// Draws the icon at (x, y), blended over black.
void DrawIconPixels(plat::Surface& s, const std::vector<uint32_t>& argb, int size, int x0, int y0) {
  plat::LockedRect lock;
  if (plat::Failed(s.Lock(nullptr, &lock))) return;
  const plat::PixelFormat f = s.Format();
  const uint32_t bytes = f.rgbBitCount / 8;
  for (int y = 0; y < size; ++y) {
    if (y0 + y < 0 || y0 + y >= static_cast<int>(s.Height())) continue;
    for (int x = 0; x < size; ++x) {
      if (x0 + x < 0 || x0 + x >= static_cast<int>(s.Width())) continue;
      const uint32_t c = argb[static_cast<size_t>(y * size + x)];
      const uint32_t a = c >> 24;
      if (a == 0) continue;
      auto scale = [a](uint32_t v) { return v * a / 255; };
      // The surface keeps no partial coverage, so alpha darkens the colour instead: a channel of
      // 200 at alpha 128 becomes 100, and the pixel is written opaque.
      const uint32_t blended = 0xFF000000u | scale(c >> 16 & 0xFF) << 16 | scale(c >> 8 & 0xFF) << 8 |
                               scale(c & 0xFF);
      WritePixel(lock.bits + (y0 + y) * lock.pitch + (x0 + x) * static_cast<int>(bytes), bytes,
                 Pack(f, blended));
    }
  }
  s.Unlock();
}

// With an alpha channel, black turns clear and every other colour opaque.
void KeyOutBlack(plat::Surface& s) {
  const plat::PixelFormat f = s.Format();
  if (!f.aMask) return;
  plat::LockedRect lock;
  if (plat::Failed(s.Lock(nullptr, &lock))) return;
  const uint32_t bytes = f.rgbBitCount / 8;
  const uint32_t colour = f.rMask | f.gMask | f.bMask;
  for (uint32_t y = 0; y < s.Height(); ++y)
    for (uint32_t x = 0; x < s.Width(); ++x) {
      uint8_t* p = lock.bits + static_cast<int>(y) * lock.pitch + static_cast<int>(x * bytes);
      const uint32_t v = ReadPixel(p, bytes);
      // The old alpha bit plays no part in the test. With 1-bit alpha and 5-bit colours, 0x8000
      // counts as black and becomes 0, while 0x0001 becomes 0x8001.
      WritePixel(p, bytes, v & colour ? (v & colour) | f.aMask : 0);
    }
  s.Unlock();
}

}  // namespace

plat::HResult IconPanel::MakeIconTextures(plat::Device3D*) {
  plat::Surface* frame = GetTextureByName("blacktrans.bmp");
  if (!frame) return plat::E_FAIL;
  plat::SurfaceDesc desc;
  if (plat::Failed(frame->GetDesc(&desc))) return plat::E_FAIL;
  desc.width = desc.height = kIconTextureSize;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.caps = plat::DDSCAPS_TEXTURE;
  for (int icon = 0; icon < kIconCellsPerPage; ++icon) {
    iconTextures[static_cast<size_t>(icon)].reset();
    // One failed texture does not stop the rest. Its slot stays null, MakeIconTexture refuses it
    // later, and the card is drawn untextured.
    if (plat::Failed(plat::Surface::Create(desc, &iconTextures[static_cast<size_t>(icon)]))) continue;
    MakeIconTexture(icon, icon < kFirstPageIcon ? programIndex[pageBase + icon] : programIndex[icon]);
  }
  return 0;
}

int IconPanel::MakeIconTexture(int icon, int program) {
  if (icon < 0 || icon >= kIconCellsPerPage || !iconTextures[static_cast<size_t>(icon)]) return 1;
  plat::Surface& texture = *iconTextures[static_cast<size_t>(icon)];
  plat::SurfaceDesc desc;
  texture.GetDesc(&desc);
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  // The work surface takes the texture's size and pixel format but lives in system memory, where
  // the card is put together before one copy to the texture.
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> work;
  if (plat::Failed(plat::Surface::Create(desc, &work)) || !work) return 1;
  work->ColorFill(nullptr, 0);
  // A card for an index outside the launch table stays blank.
  if (const ProgramEntry* entry = gRoomViewer.Program(program)) {
    // The 32-pixel icon sits at x = 16, centred in the 64-pixel card, with the name in the lower
    // half. Either can be missing without losing the other.
    std::vector<uint32_t> pixels;
    if (plat::LoadProgramIcon(ProgramOfCommand(entry->commandLine), kProgramIconSize, &pixels))
      DrawIconPixels(*work, pixels, kProgramIconSize, 16, 0);
    if (const plat::Font* font = PanelFont())
      DrawWrappedText(*work, *font, {0, 32, 64, 64}, entry->displayName, plat::RgbColour(0x32, 0, 0));
  }
  // Has to follow the icon and the text, since both are drawn on the zero fill that is now to
  // become clear.
  KeyOutBlack(*work);
  texture.Blt(nullptr, work.get(), nullptr);
  return 0;
}

void IconPanel::DrawPanel(plat::Device3D* device) {
  if (!boardOpen) {
    Open(gFrameTimer.now);
    MakeIconTextures(device);
  }
  // Scrolling up also moves the board away: the starting scroll of 0.5 gives 6. The mouse point
  // and the board's plane use this same value, so hovering matches what is drawn even if Track
  // changes scrollY in between.
  const float distance = scrollY + kBoardDistance;
  float bx = 0, by = 0;
  MouseOnBoard(distance, &bx, &by);
  Track(bx, by, gInput.leftButtonDown != 0, gFrameTimer.deltaMs);

  plat::Device3D& d = *device;
  Matrix4 plane;
  SetWorldFacingCamera(distance, nullptr, &plane);
  {
    OverlayStates overlay(d);
    // Lit as a card held before the eye, so that every cell shows its
    // material's own colour (blue programs, red pages, their hover colours)
    // whatever lights the room has.
    PanelLighting lighting(d);
    lighting.SetAmbient(0);
    lighting.LightFromBehindTheEye({plane.m[2][0], plane.m[2][1], plane.m[2][2]});
    d.SetTexture(0, nullptr);
    for (int cell = 0; cell < kIconCellsPerPage; ++cell) {
      const int icon = cellIcon[pageBase + cell], i = pageBase + icon;
      const bool hot = icon == hoveredIcon;
      LoadSharedMaterial(d, boardMaterials[pageLink[i] ? (hot ? 4 : 3) : (hot ? 2 : 1)]);
      d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                     ConcatMatrices(plane, MakeTranslation(scrollX + offsetX[i], scrollY + offsetY[i], offsetZ[i])));
      d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, frameVertices, 24, frameIndices, 36);
    }
    LoadSharedMaterial(d, boardMaterials[0]);
    for (int cell = 0; cell < kIconCellsPerPage; ++cell) {
      const int icon = cellIcon[pageBase + cell], i = pageBase + icon;
      // An icon's offset marks a corner of its cell, not the middle. The card reaches 0.2 each way
      // from its centre, so it covers 0.05 to 0.45 to the right of that corner and the same span
      // below it, 0.05 in front of the box's centre plane.
      d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                     ConcatMatrices(plane, MakeTranslation(0.25f + offsetX[i] + scrollX, offsetY[i] - 0.25f + scrollY,
                                                           offsetZ[i] - 0.05f)));
      d.SetTexture(0, iconTextures[static_cast<size_t>(icon)].get());
      d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, cardVertices, 8, cardIndices, 12);
    }
    d.SetTexture(0, nullptr);
  }

  // Handled after drawing because a release may turn the page or free textures that the loops
  // above use. Clearing the flag keeps one release from acting again next frame.
  if (gInput.leftButtonReleased) {
    const int program = Release(bx, by);
    gInput.leftButtonReleased = 0;
    if (program) LaunchProgram(gRoomViewer.Program(program));
  }
  if (gInput.rightButtonReleased && hoveredIcon >= 0) {
    gInput.rightButtonReleased = 0;
    if (gMainWindow) plat::PostWindowMessage(gMainWindow, plat::WM_COMMAND, kCmdEditProgram, 0);
  }
}

plat::HResult IconPanel::Draw(plat::Device3D* device, RoomObject*) {
  plat::Device3D& d = *device;
  Matrix4 placed = MakeIdentity();
  d.GetTransform(plat::D3DTRANSFORMSTATE_WORLD, &placed);
  // This is the material DrawPanel also loads for its cards, so the change reaches the board as
  // well.
  boardMaterials[0].diffuse.a = 0.5f;
  LoadSharedMaterial(d, boardMaterials[0]);
  panelTime += static_cast<float>(gFrameTimer.deltaMs);
  const float t = panelTime;
  // The boxes' texture drifts.
  const float du = t * 0.00002f, dv = du - 0.2f * std::sin(t * 0.00001f);
  const float corners[4][2] = {{du, dv}, {du, du}, {dv, du}, {dv, dv}};
  plat::D3DVERTEX box[24];
  // The drifting texture coordinates go into a copy; the board draws from frameVertices and must
  // keep its own.
  std::copy(frameVertices, frameVertices + 24, box);
  for (int v = 0; v < 24; ++v) box[v].tu = corners[v % 4][0], box[v].tv = corners[v % 4][1];
  for (int r = 0; r < kIconCellsPerSide; ++r) {
    // Positions come from the first page's icons 0, 5, 10, 15 and 20 whatever page is current,
    // while the pictures are those of icons 20 to 24.
    const int i = 5 * r;
    const Matrix4 row = ConcatMatrices(placed, MakeTranslation(offsetX[i], offsetY[i] - 0.825f, 0));
    d.SetTexture(0, iconTextures[static_cast<size_t>(kFirstPageIcon + r)].get());
    // The rightmost matrix acts first: the card spins about its own axis, then moves to the middle
    // of its box. At 0.0006 radians per millisecond a turn takes about 10.5 seconds, and steps of
    // 1.25 radians spread five cards almost evenly round the circle.
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                   ConcatMatrices(row, ConcatMatrices(MakeTranslation(0.275f, -0.275f, 0.275f),
                                                      MakeRotationY(t * 0.0006f + 1.25f * static_cast<float>(r)))));
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, cardVertices, 8, cardIndices, 12);
    // The sky has no texture of its own here: the boxes draw plain.
    d.SetTexture(0, nullptr);
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, row);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, box, 24, frameIndices, 36);
  }
  return 0;
}
