// libFuzzer target: the music panel's state file "atrium.ini" as the scene
// loads it. What a load takes must be finite with the analyser no nearer than
// its zoom limit, the buttons on their grid and the panel in view, and must
// save to bytes that load again whole, alike.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/shell.h"
#include "fuzz_support.h"
#include "player/spectrum_visual.h"

// The panel's font goes through the font configuration, which keeps a few
// cache records past its own clean-up when it builds its cache in the fresh
// scratch home; they are not the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

bool Finite(const SpectrumViewWords& w) {
  for (float f : {w.barsWidth, w.barBase, w.offsetX, w.offsetY, w.distance, w.scaleX, w.scaleY,
                  w.scaleZ, w.rotationZ, w.rotationX})
    if (!std::isfinite(f)) return false;
  return w.distance >= kSpectrumNearestDistance;
}

bool SameWords(const SpectrumVisual& a, const SpectrumVisual& b) {
  const SoundVisualImage x = a.Image(), y = b.Image();
  const ButtonPanelImage p = a.PanelImage(), q = b.PanelImage();
  return std::memcmp(&x.view, &y.view, sizeof x.view) == 0 && p.panelX == q.panelX &&
         p.panelY == q.panelY && p.distance == q.distance &&
         std::memcmp(p.slots, q.slots, sizeof p.slots) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch();
  gBackBufferWidth = 640;
  gBackBufferHeight = 480;
  // Kept for the whole run (a visual writes its state file when it goes);
  // before each input both go back to the starting words by loading the
  // starting file, which restores every word a load can change.
  static SpectrumVisual* const visual = new SpectrumVisual(32, 1.2f, nullptr, 1, nullptr);
  static SpectrumVisual* const again = new SpectrumVisual(32, 1.2f, nullptr, 1, nullptr);
  static const std::vector<uint8_t> start = BuildUiStateFile(visual->Image(), visual->PanelImage());
  LoadUiStateBytes(start.data(), start.size(), visual);
  LoadUiStateBytes(start.data(), start.size(), again);

  LoadUiStateBytes(data, size, visual);
  const SoundVisualImage image = visual->Image();
  const PlayerButtonPanel& panel = *visual->panel;
  const float nearest = 3.6f / panel.tanHalfFovX;  // half the panel across fills the view
  if (!Finite(image.view) || !std::isfinite(visual->halfExtentX) ||
      !std::isfinite(visual->halfExtentY) || !(panel.distance >= nearest * 0.999f) ||
      !(panel.distance <= 8.0f * nearest * 1.001f) ||
      !(std::fabs(panel.panelX) <= panel.distance * panel.tanHalfFovX * 1.001f) ||
      !(std::fabs(panel.panelY) <= panel.distance * panel.tanHalfFovY * 1.001f))
    std::abort();
  for (const PlayerButton& b : panel.buttons)
    if (!(b.x >= 0 && b.x <= 7.2f && b.y >= 0 && b.y <= 4.2f && b.column >= 0 && b.column <= 12 &&
          b.row >= 0 && b.row <= 12))
      std::abort();

  const std::vector<uint8_t> saved = BuildUiStateFile(image, visual->PanelImage());
  if (LoadUiStateBytes(saved.data(), saved.size(), again) != static_cast<int32_t>(saved.size()) ||
      !SameWords(*visual, *again))
    std::abort();
  return 0;
}
