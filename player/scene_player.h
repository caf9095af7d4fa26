#pragma once
// What the flying scene knows of the music player: the controller that plays
// the track list and the spectrum panel with its buttons. The scene reaches
// them only through these two globals and two functions; both globals are
// null while the music player is off (disabled in the settings, no sound).
// Everything here runs on the window thread.
#include <cstdint>

#include "platform/window/window.h"
#include "player/player_controller.h"

namespace plat {
class Device3D;
}

class SoundVisual {
 public:
  // Writes the panel state file "atrium.ini".
  virtual ~SoundVisual() = default;
  // Updates and draws the spectrum bars and buttons; nothing while the panel is off.
  virtual int Render(plat::Device3D* device, int unused, float seconds) = 0;
  // An input message; non-zero when the pointer is over the panel or a
  // panel button took the message.
  virtual int HandleMouse(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam) = 0;
  // Menu commands 40082..40087, 40187 and 40188; returns 0.
  virtual int HandleMenuCommand(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                                plat::LParam lParam) = 0;
};

extern PlayerController* gPlayerController;
extern SoundVisual* gSoundVisual;

// Makes the spectrum panel (32 bands) for the scene; null when there is none.
SoundVisual* CreateSoundVisual(int bandCount, float fieldOfView, plat::Device3D* device,
                               int spectrumEnabled, PlayerController* controller);
// Restores the panel state from the file when it exists; quiet otherwise.
void LoadPlayerUiState(const char* fileName, SoundVisual* visual);
