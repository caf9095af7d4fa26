// libFuzzer target: the music panel's state file "atrium.ini" as the scene
// loads it. What a load takes must be finite with the analyser no nearer than
// its zoom limit, and must save to bytes that load again whole, alike.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/shell.h"
#include "fuzz_support.h"
#include "player/spectrum_visual.h"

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
  // Kept for the whole run: a visual writes its state file when it goes.
  static SpectrumVisual* const start = new SpectrumVisual(32, 1.2f, nullptr, 1, nullptr);
  static SpectrumVisual* const visual = new SpectrumVisual(32, 1.2f, nullptr, 1, nullptr);
  static SpectrumVisual* const again = new SpectrumVisual(32, 1.2f, nullptr, 1, nullptr);
  *visual = *start;
  LoadUiStateBytes(data, size, visual);
  const SoundVisualImage image = visual->Image();
  if (!Finite(image.view) || !std::isfinite(visual->halfExtentX) ||
      !std::isfinite(visual->halfExtentY) || !(visual->PanelImage().distance > 0.0f))
    std::abort();

  const std::vector<uint8_t> saved = BuildUiStateFile(image, visual->PanelImage());
  *again = *start;
  if (LoadUiStateBytes(saved.data(), saved.size(), again) != static_cast<int32_t>(saved.size()) ||
      !SameWords(*visual, *again))
    std::abort();
  return 0;
}
