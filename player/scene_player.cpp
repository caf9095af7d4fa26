// The music player's two scene globals, null until the scene makes them.
#include "player/scene_player.h"

PlayerController* gPlayerController = nullptr;
SoundVisual* gSoundVisual = nullptr;
