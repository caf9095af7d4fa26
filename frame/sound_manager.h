#pragma once
// The scene's positioned sound effects. Four rows of preloaded sounds, each
// held as several copies so that one effect can sound in several places at
// once; a pool of voice ids through which each flying aircraft owns one copy
// of the looping engine sound; named slots for the room viewer's sounds
// (slots 1 and 2 belong to its video texture, 3 holds the current room
// sound); and the listener, moved to the camera once a frame.
//
// Coordinates are the world's (y up, left-handed). Without a sound device,
// or with sound switched off in the settings, every operation is refused or
// does nothing. Window thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "platform/sound/sound.h"
#include "platform/window/window.h"

// The rows callers play.
constexpr int kSoundRowGunfire = 0;    // gun shot and crash
constexpr int kSoundRowExplosion = 1;  // shell or missile burst
constexpr int kSoundRowMissile = 2;    // missile launch
constexpr int kSoundRowEngine = 3;     // looping engine sound, one copy per voice id

constexpr int kSoundRowCapacity = 20;
constexpr int kSoundRowsBuilt = 4;
constexpr int kEffectCopies = 20;
constexpr int kNamedSlotCount = 100;
constexpr int kNamedFileCount = 41;
constexpr int kFirstRoomSound = 3;
constexpr int kLastRoomSound = 40;
constexpr int kRoomSoundSlot = 3;

// Voice ids 1..capacity, handed out from the largest down.
class VoiceIdPool {
 public:
  explicit VoiceIdPool(int capacity);
  virtual ~VoiceIdPool() = default;
  // A free id recorded for the owner, or 0 when none is free.
  int Pop(const void* owner);
  // Puts the id back; an id outside 1..capacity, or a full pool, is ignored.
  void Push(int id);

  int32_t capacity = 0;
  std::vector<const void*> owners;  // capacity + 1, by id
  int32_t top = 0;                  // number of free ids
  std::vector<int32_t> freeIds;     // entries 1..top are the free ids
};

class SoundManager {
 public:
  SoundManager() = default;
  virtual ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Opens the sound device and loads the rows, unless the settings switch
  // sound off. Returns 1.
  int Init(plat::WindowHandle window);
  // Names the room sounds and loads the rows: 1 without a device, else 0.
  int BuildSoundTable();
  // Plays the row's next copy once at the point (the engine row loops).
  // 0, or 1 for a row outside 0..rowCount-1.
  int PlayAt(int row, float x, float y, float z);
  // Plays the voice's copy of the row looping, with position and velocity
  // taking effect at the next listener update. 0, or 1 when refused (no
  // device, row out of range, voice id outside 1..copies of the row).
  int PlayVoiceAt(int row, int voiceId, float x, float y, float z, float vx, float vy, float vz);
  // A free voice id 1..capacity for the owner, or 0 (none free, no device).
  int AcquireVoice(const void* owner);
  // Gives the id back and stops that copy of the row.
  void ReleaseVoice(int row, int voiceId);
  // Plays room sound n (3..40) once at the point through slot 3. 0, or 1 for
  // n out of range (always so without a device).
  int PlayNamedSound(int n, float x, float y, float z);
  // Moves the listener to the eye, facing by pitch and heading (radians),
  // and applies every deferred change. seconds is the frame time.
  int UpdateListener(float x, float y, float z, float pitch, float heading, float seconds);
  // Stops every named slot / restarts slots 1 and 2 looping; the rows are
  // not touched. 1 without named slots, else 0.
  int PauseAll();
  int ResumeAll();
  // Frees what Init made and goes back to the start values (scene teardown,
  // and program exit).
  void Release();

  std::unique_ptr<VoiceIdPool> voicePool;
  int32_t namedCount = 0;
  int32_t lastNamed = -1;
  std::vector<std::string> namedFiles;  // kNamedFileCount entries once built
  std::unique_ptr<plat::SoundDevice> directSound;
  // Named slots; each buffer is also its own 3D interface.
  std::vector<std::unique_ptr<plat::SoundBuffer>> namedBuffers;
  plat::SoundListener* listener = nullptr;
  std::array<int32_t, kSoundRowCapacity> rowCopies{};
  std::array<int32_t, kSoundRowCapacity> rowNextCopy{};
  int32_t rowCount = 0;
  std::vector<std::vector<std::unique_ptr<plat::SoundBuffer>>> rowBuffers;
  Vector3 lastListenerPosition{};
};
extern SoundManager gSoundManager;
// Where the manager's device sends its mix: the system's sound device, or a
// loopback device that tools and tests render themselves.
extern plat::SoundOutput gSoundOutput;

// The chunks of a WAVE image. Every requested output (non-null) is cleared,
// then filled from the image: the "fmt " chunk's format record, the first
// byte of the "data" chunk and its size. Returns 1 when every requested part
// was found, else 0; a RIFF size or a chunk size that reaches past the end of
// the image refuses the image. why, when given, says what was wrong.
int ParseWave(const uint8_t* image, size_t imageSize, plat::WaveFormat* format,
              const uint8_t** data, uint32_t* dataSize, std::string* why = nullptr);

// A wave file read whole (the Linux form of a read-only mapping): 1 with its
// chunks found, else 0. The data pointer points into view.
int MapWaveFile(const char* fileName, plat::WaveFormat* format, const uint8_t** data,
                uint32_t* dataSize, std::vector<uint8_t>* view, std::string* why = nullptr);

// A new positioned static buffer holding the wave: the program's WAVE
// resource of that name when there is one, else the file. Null when neither
// gives a wave the device takes; why then says why.
std::unique_ptr<plat::SoundBuffer> LoadWave(plat::SoundDevice* device, const char* name,
                                            std::string* why = nullptr);

// Why the device will not take a wave of that format, or empty when it will.
std::string CheckWaveFormat(const plat::WaveFormat& format);

// Scene hooks: the sound manager made at its start-up step, released at
// teardown, the listener moved at the end of each frame.
void InitSceneSound(plat::WindowHandle window);
bool SceneSoundReady();
void ReleaseSceneSound();
void PauseSceneSounds();
void ResumeSceneSounds();
