#pragma once
// The room viewer's animation clips: each clip has five tracks of ten keys,
// each key a time and a pose. Room objects play them (a door opens with
// track 0 and closes with track 1); an editor mode picks one key by the
// editor options, drags its values with the mouse and stores it back, and
// the whole library loads from and saves to an animation-key file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "platform/window/window.h"

constexpr int kClipTracks = 5;
constexpr int kTrackKeys = 10;
constexpr int kKeyValues = 10;
// One clip in the file: five tracks of ten keys of ten floats.
constexpr size_t kClipFileBytes = kClipTracks * kTrackKeys * kKeyValues * 4;
// The save buffer holds 400000 bytes: the count word and at most 199 clips.
constexpr size_t kAnimationSaveBufferBytes = 400000;
constexpr int kMaxAnimationClips =
    static_cast<int>((kAnimationSaveBufferBytes - 4) / kClipFileBytes);

// Key values: [0] time in tenths of a second, [1..3] translation, [4..6]
// angles about y, x and z; [7..9] are kept but not used.
using AnimationKey = std::array<float, kKeyValues>;
using AnimationTrack = std::array<AnimationKey, kTrackKeys>;

class AnimationClip {
 public:
  // The pose of a track at a time in seconds. *finished is set once the
  // time has passed the track's last key (the pose then holds that key).
  // A track the clip does not have gives the identity, finished.
  Matrix4 Transform(int track, float seconds, int* finished) const;

  int32_t trackCount = kClipTracks;
  std::array<AnimationTrack, kClipTracks> tracks{};
};

// The transform of one key's values 1 to 6.
Matrix4 KeyMatrix(const float* values);

class AnimationLibrary {
 public:
  AnimationLibrary() = default;
  AnimationLibrary(const AnimationLibrary&) = delete;
  AnimationLibrary& operator=(const AnimationLibrary&) = delete;
  virtual ~AnimationLibrary();

  // The key chosen by the editor options (clip r, track h, key m2), pulled
  // into the edit buffer when the choice changed; the options are clamped
  // and written back. The identity without clips.
  Matrix4 CurrentKeyMatrix();
  // The animation editor step for the selected object, by the editor tool:
  // 1 load and 2 save on a right click, 3 store the edit buffer, 0 drag a
  // value with the left button.
  void EditByTool(int candidateCount);
  // 0, or 1 when the file cannot be written (nothing changes).
  int Save(const char* fileName) const;
  // Replaces the clips with the file's. 0, or 1 when the file cannot be
  // opened or is damaged (a line on stderr says why; nothing changes).
  int Load(const char* fileName);
  // The clip of an index, or null.
  const AnimationClip* Clip(int index) const;
  // Drops every clip and the edit state.
  void Reset();

  int32_t clipCount = 0;
  int32_t editClip = -1, editTrack = -1, editKey = -1;
  AnimationKey editBuffer{};
  std::vector<std::unique_ptr<AnimationClip>> clips;
  int32_t lastMouseX = 0, lastMouseY = 0;
  int32_t dragging = 0;
};

extern AnimationLibrary gAnimationLibrary;

// The animation-key file image of clips, or false when there are more than
// kMaxAnimationClips.
bool BuildAnimationKeyImage(const std::vector<std::unique_ptr<AnimationClip>>& clips,
                            std::vector<uint8_t>* out);
// The clips of an animation-key image. False with *error saying why when the
// image is damaged: its stored count must match its length exactly.
bool ParseAnimationKeyImage(const uint8_t* data, size_t size,
                            std::vector<std::unique_ptr<AnimationClip>>* clips,
                            std::string* error);

// The file choosers of the key editor: the chosen file's path, or empty when
// cancelled.
std::string ChooseSaveNckFile(plat::WindowHandle owner);
std::string ChooseOpenNckFile(plat::WindowHandle owner);
