// The scene side of the music player while the engine is not joined to the
// scene: the scene runs as it does without sound (no controller).
#include "player/scene_player.h"

PlayerController* gPlayerController = nullptr;
SoundVisual* gSoundVisual = nullptr;

PlayerController* CreatePlayerController(char* trackList) {
  delete[] trackList;  // the receiver owns the list
  return nullptr;
}
