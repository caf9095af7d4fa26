// The scene side of the music player while the spectrum panel is not joined
// to the scene: the scene runs without a panel.
#include "player/scene_player.h"

PlayerController* gPlayerController = nullptr;
SoundVisual* gSoundVisual = nullptr;

SoundVisual* CreateSoundVisual(int, float, plat::Device3D*, int, PlayerController*) {
  return nullptr;
}

void LoadPlayerUiState(const char*, SoundVisual*) {}
