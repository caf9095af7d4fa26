// How the scene reaches the sound manager: made at its start-up step,
// released at teardown, its named sounds paused with rendering.
#include "frame/sound_manager.h"

void InitSceneSound(plat::WindowHandle window) { gSoundManager.Init(window); }
bool SceneSoundReady() { return gSoundManager.directSound != nullptr; }
void ReleaseSceneSound() { gSoundManager.Release(); }
void PauseSceneSounds() { gSoundManager.PauseAll(); }
void ResumeSceneSounds() { gSoundManager.ResumeAll(); }
