// The units' sounds, in one place: gunfire and crashes, bursts, missile
// launches and the looping engine voices, all through the sound manager.
#include "frame/settings_store.h"
#include "frame/sound_manager.h"
#include "units/unit_effects.h"

UnitEffectHooks gUnitEffects;

static_assert(kSoundGunOrCrash == kSoundRowGunfire && kSoundBurst == kSoundRowExplosion &&
              kSoundMissileLaunch == kSoundRowMissile && kSoundEngine == kSoundRowEngine);

bool UnitSoundEnabled() { return gSettings && (gSettings->optionFlags & kOptionSoundEffects); }

void UnitPlaySound(int row, const Vector3& at) { gSoundManager.PlayAt(row, at.x, at.y, at.z); }

int32_t UnitAcquireEngineVoice(const SceneUnit& owner) { return gSoundManager.AcquireVoice(&owner); }

void UnitPlayEngineVoice(int32_t voice, const Vector3& at, const Vector3& velocity) {
  gSoundManager.PlayVoiceAt(kSoundRowEngine, voice, at.x, at.y, at.z, velocity.x, velocity.y,
                            velocity.z);
}

void UnitReleaseEngineVoice(int32_t voice) { gSoundManager.ReleaseVoice(kSoundRowEngine, voice); }
