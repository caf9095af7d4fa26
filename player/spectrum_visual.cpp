// The spectrum analyser: its bar meshes, the level update from the spectrum
// ring, drawing, and the state file it keeps between runs.
#include "player/spectrum_visual.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/matrix.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "mpegaudio/mpegaudio.h"
#include "platform/sys/paths.h"
#include "player/sound_output_stage.h"

int32_t gSpectrumBarsLeft = 0;
int32_t gSpectrumBarsRight = 0;
bool gSpectrumWobbleRising = false;

namespace {

// The three colours are packed as 0xAARRGGBB, so the bars' translucency sits in the top byte of
// the diffuse pair.
constexpr uint32_t kBarBlue = 0x5F5FAFFFu;
constexpr uint32_t kBarYellow = 0xFFFFFF5Fu;
constexpr uint32_t kBarSpecular = 0x001F1F1Fu;
// Levels at or below this are silent: their bars are not drawn.
constexpr float kAudibleLevel = 0.01f;

// Two triangles for each face of a bar, in the order foot, z = -w, left, z = +w, right, top.
// Within a bar, indices 0 to 3 are the foot's corners and 4 to 7 the top's.
constexpr uint16_t kBandTriangles[36] = {0, 2, 1, 0, 3, 2, 0, 4, 7, 0, 7, 3, 1, 5, 4, 1, 4, 0,
                                         2, 6, 5, 2, 5, 1, 3, 7, 6, 3, 6, 2, 4, 5, 6, 4, 6, 7};

// first applies, then second (row vectors).
Matrix4 Then(const Matrix4& first, const Matrix4& second) { return ConcatMatrices(second, first); }

// Scans down from the highest band, so silent bands below an audible one are counted too: levels
// 0.5, 0, 0.2, 0 give 3. DrawBars needs this because it draws the first bars of a mesh, not a
// selection.
int32_t HighestAudible(const float* levels, int32_t count) {
  for (int32_t j = count - 1; j >= 0; --j)
    if (levels[j] > kAudibleLevel) return j + 1;
  return 0;
}

}  // namespace

SpectrumVisual::SpectrumVisual(int bands, float fieldOfView, plat::Device3D* device, int enabled,
                               PlayerController* playerController)
    : spectrumEnabled(enabled), controller(playerController) {
  // At least one band keeps the division by bandCount defined; at most 32 keeps the right
  // channel's index 32 + j inside the 64 levels.
  bandCount = bands < 1 ? 1 : bands > kMaxBands ? kMaxBands : bands;
  vertexCount = kVerticesPerBand * bandCount;
  indexCount = kIndicesPerBand * bandCount;
  BuildMeshes();
  plat::Rect rect{0, 0, gBackBufferWidth, gBackBufferHeight};
  if (gFramework) gFramework->GetRenderRect(&rect);
  viewWidth = rect.right - rect.left;
  viewHeight = rect.bottom - rect.top;
  tanHalfFov = std::tan(fieldOfView / 2.0f);
  UpdateExtents();
  ClampOffsets();
  panel = std::make_unique<PlayerButtonPanel>(6, fieldOfView, viewWidth, viewHeight, controller,
                                              device);
}

SpectrumVisual::~SpectrumVisual() {
  // SaveState writes under a relative name, so the current folder is first set to the install
  // folder, if known. strnlen stays inside the array even without a terminating zero.
  if (gInstallDir[0])
    plat::SetCurrentFolder(std::string_view(gInstallDir, strnlen(gInstallDir, sizeof gInstallDir)));
  SaveState();  // a file that cannot be written is not reported
}

// Shapes one bar at x = 0 and repeats it, the left row toward -x and the right row mirrored. With
// barsWidth 40 and 32 bands the pitch is 1.25 and w is 0.375, so bars are 0.75 wide with gaps of
// 0.5.
void SpectrumVisual::BuildMeshes() {
  vertices.assign(2 * vertexCount, SpectrumVertex{});
  indices.assign(2 * indexCount, 0);
  const float pitch = barsWidth / static_cast<float>(bandCount);
  const float w = 0.3f * pitch;
  // The top's corners only start at barBase: UpdateSpectrum overwrites their y with the level.
  const SpectrumVertex band0[8] = {
      {-w, 0, -w, kBarBlue, kBarSpecular},           {-w, 0, w, kBarYellow, kBarSpecular},
      {w, 0, w, kBarYellow, kBarSpecular},           {w, 0, -w, kBarBlue, kBarSpecular},
      {-w, barBase, -w, kBarBlue, kBarSpecular},     {-w, 0.95f * barBase, w, kBarYellow, kBarSpecular},
      {w, 0.95f * barBase, w, kBarYellow, kBarSpecular}, {w, barBase, -w, kBarBlue, kBarSpecular}};
  SpectrumVertex* left = vertices.data();
  SpectrumVertex* right = left + vertexCount;
  uint16_t* leftIndices = indices.data();
  uint16_t* rightIndices = leftIndices + indexCount;
  for (int32_t i = 0; i < bandCount; ++i) {
    for (int k = 0; k < kVerticesPerBand; ++k) {
      SpectrumVertex v = band0[k];
      v.x -= static_cast<float>(i) * pitch;
      left[kVerticesPerBand * i + k] = v;
      v.x = -v.x;
      right[kVerticesPerBand * i + k] = v;
    }
    for (int k = 0; k < kIndicesPerBand; k += 3) {
      const int at = kIndicesPerBand * i + k;
      const auto base = static_cast<uint16_t>(kVerticesPerBand * i);
      leftIndices[at] = rightIndices[at] = static_cast<uint16_t>(base + kBandTriangles[k]);
      // Mirrored in x, the triangles turn the other way: swap to keep them facing.
      leftIndices[at + 1] = rightIndices[at + 2] = static_cast<uint16_t>(base + kBandTriangles[k + 1]);
      leftIndices[at + 2] = rightIndices[at + 1] = static_cast<uint16_t>(base + kBandTriangles[k + 2]);
    }
  }
}

void SpectrumVisual::UpdateExtents() {
  halfExtentX = distance * tanHalfFov;
  const float aspect =
      viewWidth > 0 ? static_cast<float>(viewHeight) / static_cast<float>(viewWidth) : 0.0f;
  // The 2 units taken off equal the largest wobble, so a clamped row's origin stays within the
  // view height while it sways. A very flat view can make the result negative.
  halfExtentY = halfExtentX * aspect - 2.0f;
}

void SpectrumVisual::ClampOffsets() {
  // Written out so that a negative extent still gives one definite answer.
  if (offsetX > halfExtentX) offsetX = halfExtentX;
  if (offsetX < -halfExtentX) offsetX = -halfExtentX;
  if (offsetY > halfExtentY) offsetY = halfExtentY;
  // With an extent of -2 the test above leaves at most -2 and this one raises it to 2, whatever
  // the offset was.
  if (offsetY < -halfExtentY) offsetY = -halfExtentY;
}

// Half the view's width in pixels spans distance * tanHalfFov units: 800 pixels and 40 units give
// 400 / 40 = 10.
float SpectrumVisual::PixelsPerUnit() const {
  const float depth = distance * tanHalfFov;
  return depth > 0.0f ? static_cast<float>(viewWidth / 2) / depth : 0.0f;
}

// A new ring entry sets the targets; then the levels move toward them and go into the meshes. The
// second step also runs without a new entry, so bars keep falling in between.
void SpectrumVisual::UpdateSpectrum(float seconds) {
  // The entry whose sound is heard now: the newest minus what the output holds.
  const int64_t written = gSpectrumWriteIndex.load(std::memory_order_acquire);
  const int64_t latency = gSpectrumLatency.load(std::memory_order_relaxed);
  int32_t entry = static_cast<int32_t>((written - latency) % kSpectrumRingSize);
  // The remainder keeps the dividend's sign: 3 written with a latency of 5 gives -2, which wraps
  // to the second entry from the end.
  if (entry < 0) entry += kSpectrumRingSize;
  if (entry != lastEntry) {
    SpectrumFrame frame;
    // A copy that raced the decoder is dropped; the next frame tries again.
    if (ReadSpectrumFrame(entry, &frame)) {
      lastEntry = entry;
      for (int32_t j = 0; j < bandCount; ++j) {
        // The logarithm flattens loud bands: with a gain of 0.001, 1000 gives ln 2, about 0.69,
        // and 3000 gives ln 4, about 1.39. Zero or less gives 0 without calling log.
        const float l = 1.0f + levelGain * frame.left[j];
        const float r = 1.0f + levelGain * frame.right[j];
        targets[j] = l > 1.0f ? std::log(l) : 0.0f;
        targets[32 + j] = r > 1.0f ? std::log(r) : 0.0f;
      }
    }
  }
  SpectrumVertex* left = vertices.data();
  SpectrumVertex* right = left + vertexCount;
  const float fall = seconds * fallRate;
  for (int32_t j = 0; j < bandCount; ++j) {
    for (int32_t at : {j, 32 + j}) {
      float& level = levels[at];
      // A bar jumps to a higher target at once but sinks at fallRate units a second. The fmin
      // stops it on the target: with a fall of 0.1, a level of 1.0 above a target of 0.95 drops
      // only 0.05.
      if (targets[at] > level)
        level = targets[at];
      else
        level -= std::fmin(fall, level - targets[at]);
    }
    for (int k = 4; k < 8; ++k) {
      left[kVerticesPerBand * j + k].y = levels[j];
      right[kVerticesPerBand * j + k].y = levels[32 + j];
    }
  }
  gSpectrumBarsLeft = HighestAudible(levels, bandCount);
  gSpectrumBarsRight = HighestAudible(levels + 32, bandCount);
}

// Negating rotationZ and offsetX for the right channel mirrors the left row's placement, to match
// its mirrored mesh.
void SpectrumVisual::DrawBars(plat::Device3D& device, const Matrix4& inverseView, bool right) {
  const int32_t bars = right ? gSpectrumBarsRight : gSpectrumBarsLeft;
  if (bars <= 0) return;
  Matrix4 world = MakeScale(scaleX, scaleY, scaleZ);
  world = Then(world, MakeRotationX(rotationX));
  world = Then(world, MakeRotationZ(right ? -rotationZ : rotationZ));
  world = Then(world, MakeTranslation(right ? -offsetX : offsetX, offsetY + wobble, distance));
  // Up to here the row is placed in view space. The inverse view cancels the device's view
  // transform, so the row stays put on screen when the camera moves.
  world = Then(world, inverseView);
  device.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
  // Bars lie in the buffers band by band, so a prefix is enough: 3 bars take 24 vertices and 108
  // indices.
  device.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSpectrumVertexFormat,
                              right ? RightVertices() : LeftVertices(),
                              static_cast<uint32_t>(kVerticesPerBand * bars),
                              right ? RightIndices() : LeftIndices(),
                              static_cast<uint32_t>(kIndicesPerBand * bars));
}

int SpectrumVisual::Render(plat::Device3D* device, int, float seconds) {
  if (!controller || !device) return 0;
  if (spectrumEnabled) {
    elapsedSeconds += seconds;
    UpdateSpectrum(seconds);
    if (gSpectrumBarsRight > 0) {
      // At half a unit a second, a sweep from -2 to 2 takes 8 seconds. Setting the limit on
      // turning keeps a long frame from overshooting.
      if (gSpectrumWobbleRising) {
        wobble += seconds / 2.0f;
        if (wobble > 2.0f) {
          wobble = 2.0f;
          gSpectrumWobbleRising = false;
        }
      } else {
        wobble -= seconds / 2.0f;
        if (wobble < -2.0f) {
          wobble = -2.0f;
          gSpectrumWobbleRising = true;
        }
      }
      device->SetTexture(0, nullptr);
      Matrix4 view;
      device->GetTransform(plat::D3DTRANSFORMSTATE_VIEW, &view);
      const Matrix4 inverseView = InvertMatrix(view);
      DrawBars(*device, inverseView, false);
      DrawBars(*device, inverseView, true);
    }
  }
  if (buttonsShown) panel->Render(device, seconds);
  return 0;
}

SoundVisualImage SpectrumVisual::Image() const {
  SoundVisualImage v;
  v.spectrumEnabled = spectrumEnabled;
  v.buttonsShown = buttonsShown;
  v.bandCount = bandCount;
  v.vertexCount = vertexCount;
  v.indexCount = indexCount;
  v.lastEntry = lastEntry;
  v.dragMode = dragMode;
  v.hoverState = hoverState;
  v.viewWidth = viewWidth;
  v.viewHeight = viewHeight;
  v.tanHalfFov = tanHalfFov;
  v.elapsedSeconds = elapsedSeconds;
  // Filled by position, so the values must follow the field order of the view words.
  v.view = {barsWidth, barBase, offsetX, offsetY, distance, scaleX, scaleY, scaleZ,
            reserved, rotationZ, rotationX};
  std::memcpy(v.levels, levels, sizeof levels);
  std::memcpy(v.targets, targets, sizeof targets);
  v.levelGain = levelGain;
  v.fallRate = fallRate;
  v.halfExtentX = halfExtentX;
  v.halfExtentY = halfExtentY;
  v.wobble = wobble;
  return v;
}

ButtonPanelImage SpectrumVisual::PanelImage() const { return panel->Image(); }

// The decoder writes into locals and members are assigned after the check, which is how a refused
// record leaves the visual unchanged.
int32_t SpectrumVisual::LoadRecord(const uint8_t* record, size_t available, int32_t* reported) {
  SpectrumViewWords view;
  ButtonPanelWords panelWords;
  bool panelTaken = false;
  const int32_t result =
      DecodeSoundVisualRecord(record, available, &view, &panelWords, &panelTaken, reported);
  if (result == -1) return -1;
  barsWidth = view.barsWidth;
  barBase = view.barBase;
  offsetX = view.offsetX;
  offsetY = view.offsetY;
  distance = view.distance;
  scaleX = view.scaleX;
  scaleY = view.scaleY;
  scaleZ = view.scaleZ;
  reserved = view.reserved;
  rotationZ = view.rotationZ;
  rotationX = view.rotationX;
  // The extents depend on the distance just loaded, so they come before the clamp.
  UpdateExtents();
  // A file from another screen, or a damaged one, may put the grip where no
  // mouse reaches it.
  ClampOffsets();
  if (panelTaken) panel->Restore(panelWords);
  return result;
}

bool SpectrumVisual::SaveState() const {
  const std::vector<uint8_t> file = BuildUiStateFile(Image(), PanelImage());
  return plat::WriteFileAtomically(kUiStateFileName, file.data(), file.size());
}

int32_t LoadUiStateBytes(const uint8_t* data, size_t size, SpectrumVisual* visual) {
  if (size > kUiStateReadLimit) size = kUiStateReadLimit;
  uint32_t fileLength = 0;
  if (size < 8) return -2;
  // Assembled low byte first, whatever the host's byte order: 2C 01 00 00 gives 300.
  for (int i = 0; i < 4; ++i) fileLength |= uint32_t{data[4 + i]} << (8 * i);
  int32_t reported = 0;
  if (visual->LoadRecord(data + 8, size - 8, &reported) == -1) return -2;
  // The visual has already taken the record here, so -2 for a wrong length does not undo it. The
  // 64-bit sum cannot wrap; a reported 292 matches a length word of 300.
  return uint64_t{fileLength} == 8 + static_cast<uint64_t>(static_cast<uint32_t>(reported)) &&
                 fileLength <= size
             ? static_cast<int32_t>(fileLength)
             : -2;
}

int32_t LoadUiStateFile(const char* fileName, SpectrumVisual* visual) {
  FILE* f = plat::OpenFile(fileName, "rb");
  if (!f) return -1;
  std::vector<uint8_t> data(kUiStateReadLimit);
  const size_t got = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  return LoadUiStateBytes(data.data(), got, visual);
}

SoundVisual* CreateSoundVisual(int bandCount, float fieldOfView, plat::Device3D* device,
                               int spectrumEnabled, PlayerController* controller) {
  return new SpectrumVisual(bandCount, fieldOfView, device, spectrumEnabled, controller);
}

// A null name or another kind of visual is ignored. The answer is dropped, so a file that cannot
// be opened leaves the visual's values as they are.
void LoadPlayerUiState(const char* fileName, SoundVisual* visual) {
  if (auto* spectrum = dynamic_cast<SpectrumVisual*>(visual); spectrum && fileName)
    LoadUiStateFile(fileName, spectrum);
}
