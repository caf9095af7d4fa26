// The sound manager: the device, the rows of effect copies, the engine
// voices, the room sounds' named slot and the listener.
#include "frame/sound_manager.h"

#include <cmath>
#include <cstdio>

#include "frame/settings_store.h"

// Plays the scene's positioned sounds through one device and a table of preloaded buffers. Init
// sizes the rows from the settings, opens the device and has BuildSoundTable load one wave per row
// and duplicate it. Short effects then rotate through their row's copies, while an engine holds a
// voice id that picks a fixed copy until it is released. Room sounds share a single slot that is
// loaded on demand. UpdateListener runs once a frame and commits the deferred positions and
// velocities together, and Release returns everything to the empty state.
SoundManager gSoundManager;
plat::SoundOutput gSoundOutput = plat::SoundOutput::kSystem;

namespace {

constexpr float kRowMinDistance = 200.0f;
constexpr float kRowMaxDistance = 9000.0f;
constexpr float kRoomMinDistance = 3.0f;
constexpr float kRoomMaxDistance = 300.0f;
constexpr int32_t kRowVolume = -100;
constexpr float kRowStartY = 0.0f;
constexpr float kRowStartZ = -1000.0f;
// Faster than anything in the scene moves (free flight tops out near 2000
// units a second): such a jump is a camera cut, and the listener stands still
// through it rather than hearing a Doppler shriek.
constexpr float kMaxListenerSpeed = 5000.0f;
// Named slots 1 and 2 (the video texture's) may hold stereo sound.
constexpr int kStereoVoices = 2;

// Indexed by sound row, so the order has to match the kSoundRow constants.
const char* const kRowSounds[kSoundRowsBuilt] = {"wav\\tkkp.wav", "wav\\tkbz.wav",
                                                 "wav\\fjfs.wav", "plane.wav"};

// Entry 0 belongs to sound number kFirstRoomSound. Inserting a file in the middle would shift the
// number of every later sound.
const char* const kRoomSounds[kLastRoomSound - kFirstRoomSound + 1] = {
    "wav\\f01Vcd2.wav",      "wav\\f02Vcd3.wav",      "wav\\f03bayinhe.wav",
    "wav\\f04chizi.wav",     "wav\\f05chizi3.wav",    "wav\\f06chezhan.wav",
    "wav\\f07zhongbiao.wav", "wav\\f08dianhua.wav",   "wav\\f09erji.wav",
    "wav\\f10fadongqiche.wav", "wav\\f11fanshu.wav",  "wav\\f12fanyi.wav",
    "wav\\f13feiji.wav",     "wav\\f14feng2.wav",     "wav\\f15gangbi.wav",
    "wav\\f16gangbi2.wav",   "wav\\f17haishuixiaoniao.wav", "wav\\f18huji.wav",
    "wav\\f19huoche1.wav",   "wav\\f20huobi.wav",     "wav\\f21jsq.wav",
    "wav\\f22ma2.wav",       "wav\\f23mao.wav",       "wav\\f24shalou.wav",
    "wav\\f25shoutan.wav",   "wav\\f26shui.wav",      "wav\\f27tiaoqi.wav",
    "wav\\f28tiaoqi2.wav",   "wav\\f29wenxue.wav",    "wav\\f30wuziqi.wav",
    "wav\\f31xiangqi.wav",   "wav\\f32yaoxiang2.wav", "wav\\f33youhua.wav",
    "wav\\f34youhua2.wav",   "wav\\f35yxgch.wav",     "wav\\f36zhi.wav",
    "wav\\f37zhipai2.wav",   "wav\\dating2.wav"};

// The caller owns the flag, so each kind of message has its own and repeated calls of Init report
// a missing device once.
void SayOnce(bool& said, const std::string& text) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "sound: %s\n", text.c_str());
}

bool gSaidNoDevice = false;

// Reads the current parameters first so that the fields not set here keep their values when the
// whole record is written back.
void Set3D(plat::SoundBuffer& b, float minDistance, float maxDistance, float x, float y, float z) {
  plat::Sound3DParameters p;
  b.GetAllParameters(&p);
  p.minDistance = minDistance;
  p.maxDistance = maxDistance;
  p.mode = plat::DS3DMODE_NORMAL;
  b.SetAllParameters(p, plat::DS3D_IMMEDIATE);
  b.SetPosition(x, y, z, plat::DS3D_IMMEDIATE);
}

// Missing settings count as effects switched on.
bool SoundEffectsOn() { return !gSettings || (gSettings->optionFlags & kOptionSoundEffects); }

}  // namespace

// Ids run from 1 to n, because 0 means no voice. Entry 0 of both arrays is therefore never handed
// out, and a negative n makes an empty pool.
VoiceIdPool::VoiceIdPool(int n)
    : capacity(n < 0 ? 0 : n), owners(capacity + 1, nullptr), top(capacity), freeIds(capacity + 1) {
  for (int i = 0; i <= capacity; ++i) freeIds[i] = i;
}

// Takes the id at the top of the stack: a fresh pool of 3 gives 3, 2, 1 and then 0 until one is
// returned.
int VoiceIdPool::Pop(const void* owner) {
  if (top <= 0) return 0;
  const int id = freeIds[top];
  owners[id] = owner;
  --top;
  return id;
}

void VoiceIdPool::Push(int id) {
  // Ignores 0, ids out of range and any return to a full pool. An id must still be returned only
  // once per Pop, as a repeat is not recognised while other ids are out.
  if (id < 1 || id > capacity || top >= capacity) return;
  owners[id] = nullptr;
  freeIds[++top] = id;
}

SoundManager::~SoundManager() { Release(); }

// Returns 1 on every path, so the result does not tell whether sound is available; a null
// directSound does.
int SoundManager::Init(plat::WindowHandle) {
  if (!gSettings || !gSettings->soundEnabled) return 1;
  Release();  // a scene started again starts from the same place
  const int aircraft = gSettings->GetAircraftCount();
  voicePool = std::make_unique<VoiceIdPool>(aircraft);
  rowCopies = {};
  rowNextCopy = {};
  rowCopies[kSoundRowGunfire] = rowCopies[kSoundRowExplosion] = rowCopies[kSoundRowMissile] =
      kEffectCopies;
  // One engine copy per aircraft, the same number as the pool's capacity, so every id the pool
  // hands out has a copy at index id - 1.
  rowCopies[kSoundRowEngine] = aircraft;
  rowCount = kSoundRowsBuilt;

  plat::SoundDeviceOptions options;
  options.sampleRate = 44100;
  options.monoVoices = 3;  // named slots 1 to 3
  // Every copy gets a device voice of its own: with 5 aircraft the total is 3 named slots, three
  // times kEffectCopies and 5 engines.
  for (int row = 0; row < rowCount; ++row) options.monoVoices += rowCopies[row];
  options.stereoVoices = kStereoVoices;
  options.output = gSoundOutput;
  std::string why;
  directSound = plat::SoundDevice::Open(options, &why);
  if (!directSound) {
    SayOnce(gSaidNoDevice, why + "; the scene runs without sound");
    return 1;
  }
  listener = &directSound->Listener();
  listener->SetDopplerFactor(1.0f, plat::DS3D_IMMEDIATE);
  directSound->SetMuted(!SoundEffectsOn());
  BuildSoundTable();
  return 1;
}

int SoundManager::BuildSoundTable() {
  if (!directSound) return 1;
  namedBuffers.clear();
  namedBuffers.resize(kNamedSlotCount);
  namedFiles.assign(kNamedFileCount, std::string());
  for (int n = kFirstRoomSound; n <= kLastRoomSound; ++n)
    namedFiles[n] = kRoomSounds[n - kFirstRoomSound];
  namedCount = kLastRoomSound;

  rowBuffers.clear();
  rowBuffers.resize(rowCount);
  for (int row = 0; row < rowCount; ++row) {
    const int copies = rowCopies[row];
    rowBuffers[row].resize(copies > 0 ? copies : 0);
    // A row without copies keeps its empty list, so the row numbers of the others do not shift.
    if (copies <= 0) continue;
    std::string why;
    auto first = LoadWave(directSound.get(), kRowSounds[row], &why);
    if (!first) {
      std::fprintf(stderr, "sound: %s: %s; that sound stays silent\n", kRowSounds[row],
                   why.c_str());
      // The row keeps its null entries, and the play functions skip those without an error.
      continue;
    }
    // Only a starting place until the first play moves the copy; a row of 8 copies starts at x =
    // 1300.
    const float x = static_cast<float>(copies) * 100.0f + 500.0f;
    first->SetVolume(kRowVolume);
    Set3D(*first, kRowMinDistance, kRowMaxDistance, x, kRowStartY, kRowStartZ);
    for (int copy = 1; copy < copies; ++copy) {
      rowBuffers[row][copy] = first->Duplicate();
      if (rowBuffers[row][copy])
        Set3D(*rowBuffers[row][copy], kRowMinDistance, kRowMaxDistance, x, kRowStartY, kRowStartZ);
    }
    // Moved in last because the loop above still needs first as the source of the duplicates.
    rowBuffers[row][0] = std::move(first);
  }
  return 0;
}

int SoundManager::PlayAt(int row, float x, float y, float z) {
  if (row < 0 || row >= rowCount) return 1;
  // Without a device rowCount may be set while rowBuffers is empty, so this has to come before any
  // indexing.
  if (!directSound) return 0;
  // An emptied aircraft list leaves the engine row without copies.
  if (rowCopies[row] <= 0) return 0;
  // Holds the copy used last and steps on before playing, so a row of 3 plays copies 1, 2, 0, 1.
  // Overlapping effects thus land on different copies until the row wraps round and reuses the one
  // started longest ago.
  int p = rowNextCopy[row] + 1;
  if (p >= rowCopies[row] || p < 0) p = 0;
  rowNextCopy[row] = p;
  plat::SoundBuffer* copy = rowBuffers[row][p].get();
  if (!copy) return 0;
  copy->SetPosition(x, y, z, plat::DS3D_IMMEDIATE);
  copy->Play(row == kSoundRowEngine);
  return 0;
}

int SoundManager::PlayVoiceAt(int row, int voiceId, float x, float y, float z, float vx, float vy,
                              float vz) {
  // Voice id 0, which AcquireVoice gives when none is free, is rejected here, so callers may pass
  // it on.
  if (!directSound || row < 0 || row >= rowCount || voiceId < 1 || voiceId > rowCopies[row])
    return 1;
  if (plat::SoundBuffer* copy = rowBuffers[row][voiceId - 1].get()) {
    // Deferred settings wait for the commit in UpdateListener, so engines and listener move at the
    // same moment and their relative speed stays consistent.
    copy->SetPosition(x, y, z, plat::DS3D_DEFERRED);
    copy->SetVelocity(vx, vy, vz, plat::DS3D_DEFERRED);
    copy->Play(true);
  }
  return 0;
}

int SoundManager::AcquireVoice(const void* owner) {
  if (!directSound || !voicePool) return 0;
  return voicePool->Pop(owner);
}

void SoundManager::ReleaseVoice(int row, int voiceId) {
  // The id goes back even when the device or row is missing, so the pool does not run dry.
  if (voicePool) voicePool->Push(voiceId);
  if (!directSound || row < 0 || row >= rowCount || voiceId < 1 || voiceId > rowCopies[row])
    return;
  // Stopped so the engine falls silent and the next owner of this id does not take over a sound
  // still playing.
  if (plat::SoundBuffer* copy = rowBuffers[row][voiceId - 1].get()) copy->Stop();
}

int SoundManager::PlayNamedSound(int n, float x, float y, float z) {
  if (n < kFirstRoomSound || n > namedCount) return 1;
  std::unique_ptr<plat::SoundBuffer>& slot = namedBuffers[kRoomSoundSlot];
  // The same sound asked for again is moved and played without reading the file. If its load
  // failed the slot is empty and the call does nothing.
  if (n == lastNamed) {
    if (slot) {
      slot->SetPosition(x, y, z, plat::DS3D_IMMEDIATE);
      slot->Play(false);
    }
    return 0;
  }
  if (slot) slot->Stop();
  slot.reset();
  std::string why;
  slot = LoadWave(directSound.get(), namedFiles[n].c_str(), &why);
  if (slot) {
    Set3D(*slot, kRoomMinDistance, kRoomMaxDistance, x, y, z);
    slot->Play(false);
  } else {
    std::fprintf(stderr, "sound: %s: %s\n", namedFiles[n].c_str(), why.c_str());
  }
  // Not tried again until another sound has been asked for.
  lastNamed = n;
  return 0;
}

int SoundManager::UpdateListener(float x, float y, float z, float a, float b, float t) {
  if (!directSound) return 0;
  listener->SetPosition(x, y, z, plat::DS3D_DEFERRED);
  // The front vector has length 1 for any angles: a and b at 0 look along +z, and b at a quarter
  // turn looks along -x.
  listener->SetOrientation(-std::sin(b) * std::cos(a), std::sin(a), std::cos(b) * std::cos(a), 0.0f,
                           1.0f, 0.0f, plat::DS3D_DEFERRED);
  // The small addend keeps a zero t from dividing by zero. A move of 10 units in 0.02 seconds
  // gives about 498 units a second.
  const float k = 1.0f / (t + 0.0001f);
  Vector3 v{(x - lastListenerPosition.x) * k, (y - lastListenerPosition.y) * k,
            (z - lastListenerPosition.z) * k};
  // Written as a negated comparison so that a speed that is not a number also becomes zero.
  if (!(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) <= kMaxListenerSpeed)) v = {0.0f, 0.0f, 0.0f};
  listener->SetVelocity(v.x, v.y, v.z, plat::DS3D_DEFERRED);
  // Stored after a cut too, so the next call measures from the new place and the jump counts only
  // once.
  lastListenerPosition = {x, y, z};
  // Checked on every call, so a changed effects setting is heard from the next update on. Muting
  // leaves the voices playing.
  directSound->SetMuted(!SoundEffectsOn());
  listener->CommitDeferredSettings();
  return 0;
}

int SoundManager::PauseAll() {
  if (namedBuffers.empty()) return 1;
  // Sound numbers may exceed the slot count, so the second bound keeps the index inside the array.
  // Row effects are not stopped here.
  for (int i = 0; i < namedCount && i < kNamedSlotCount; ++i)
    if (namedBuffers[i]) namedBuffers[i]->Stop();
  return 0;
}

int SoundManager::ResumeAll() {
  if (namedBuffers.empty()) return 1;
  // Restarts only the two slots of the video texture; a room sound that was stopped stays silent
  // until it is asked for again.
  for (int i = 1; i <= 2; ++i)
    if (namedBuffers[i]) namedBuffers[i]->Play(true);
  return 0;
}

// Buffers go before the device they were made from, and the listener pointer is cleared because it
// points into that device. Running it twice does no harm, which Init and the destructor rely on.
void SoundManager::Release() {
  rowBuffers.clear();
  namedBuffers.clear();
  listener = nullptr;
  directSound.reset();
  voicePool.reset();
  namedFiles.clear();
  namedCount = 0;
  // Matches no room sound, so the first request after a restart loads its file again.
  lastNamed = -1;
  rowCopies = {};
  rowNextCopy = {};
  rowCount = 0;
  lastListenerPosition = {};
}
