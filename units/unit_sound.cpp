// The units' sounds, in one place: gunfire and crashes, bursts, missile
// launches and the looping engine voices.
#include "frame/settings_store.h"
#include "units/unit_effects.h"

UnitEffectHooks gUnitEffects;

bool UnitSoundEnabled() { return gSettings && (gSettings->optionFlags & kOptionSoundEffects); }

// The sound manager is not there yet: the units stay silent until it is.
void UnitPlaySound(int, const Vector3&) {}
int32_t UnitAcquireEngineVoice(const SceneUnit&) { return 0; }
void UnitPlayEngineVoice(int32_t, const Vector3&, const Vector3&) {}
void UnitReleaseEngineVoice(int32_t) {}
