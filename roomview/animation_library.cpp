// Clip poses, the key editor and the animation-key file.
#include "roomview/animation_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/input_state.h"
#include "frame/shell.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "platform/ui/choosers.h"
#include "world/scene_world.h"

// Plays keyframed clips, lets the user alter one key at a time, and stores the clips in a key
// file. Transform blends between a track's keys for playback. Editing works on a buffer:
// CurrentKeyMatrix copies the selected key into it when the selection changes, and EditByTool
// changes it by dragging and writes it back to the clip on request. The selection itself lives in
// shared globals that both read, so CurrentKeyMatrix should run first to bring them into range.
// Load and Save pass through the image parser and builder, which must agree on one layout.
AnimationLibrary gAnimationLibrary;

namespace {

// first applies before second.
Matrix4 Then(const Matrix4& first, const Matrix4& second) { return ConcatMatrices(second, first); }

// Keys times are in tenths of a second; a track's first key may not start
// before this.
constexpr float kFirstKeyFloor = -0.1f;

}  // namespace

// Rotates about Z, then X, then Y, and translates last, so the rotations turn the object about its
// own origin. Value 0 is the key's time and plays no part here.
Matrix4 KeyMatrix(const float* v) {
  Matrix4 m = Then(MakeRotationZ(v[6]), MakeRotationX(v[5]));
  m = Then(m, MakeRotationY(v[4]));
  return Then(m, MakeTranslation(v[1], v[2], v[3]));
}

// Key times must not decrease; the first one that does marks the end of the track. With times 0,
// 10, 20, 0, a call at 1.5 seconds gives t = 15 and blends the second and third keys about half
// and half, while 2.5 seconds reaches the drop, holds the third key and reports finished. Before
// the first key's time the result is the identity and the track is not finished.
Matrix4 AnimationClip::Transform(int track, float seconds, int* finished) const {
  int done = 0;
  Matrix4 out = MakeIdentity();
  // trackCount may exceed the array, so the smaller of the two is the limit. A track outside it
  // counts as finished, at rest at the identity.
  if (track < 0 || track >= std::min(trackCount, kClipTracks)) {
    done = 1;
  } else {
    const AnimationTrack& keys = tracks[static_cast<size_t>(track)];
    const float t = seconds * 10.0f;
    float prev = kFirstKeyFloor;
    int i = 0;
    for (; i < kTrackKeys; ++i) {
      const AnimationKey& k = keys[static_cast<size_t>(i)];
      if (k[0] < prev) {
        // The track ends before this key; a first key below the floor makes
        // an empty track, which rests at the identity.
        done = 1;
        if (i > 0) out = KeyMatrix(keys[static_cast<size_t>(i - 1)].data());
        break;
      }
      prev = k[0];
      if (t < k[0]) {
        if (i > 0) {
          const AnimationKey& a = keys[static_cast<size_t>(i - 1)];
          // The added 0.001 keeps the divisor clear of zero for very close keys and leaves f
          // slightly below 1.
          const float f = (t - a[0]) / (k[0] - a[0] + 0.001f);
          float v[kKeyValues] = {};
          // Angles are blended as plain numbers, so a turn from 350 to 10 in the same unit runs
          // back through 180 rather than across the short gap. Index 0 is left out because the
          // time is not part of the pose.
          for (int j = 1; j < kKeyValues; ++j) v[j] = a[j] + (k[j] - a[j]) * f;
          out = KeyMatrix(v);
        }
        break;
      }
    }
    // Reached without a break: all keys are in order and t is at or past the last one, whose pose
    // is held.
    if (i == kTrackKeys) {
      done = 1;
      out = KeyMatrix(keys[kTrackKeys - 1].data());
    }
  }
  if (finished) *finished = done;
  return out;
}

AnimationLibrary::~AnimationLibrary() = default;

// The -1 markers match no valid selection, so the next CurrentKeyMatrix with a clip and track to
// show fills the buffer afresh.
void AnimationLibrary::Reset() {
  clips.clear();
  clipCount = 0;
  editClip = editTrack = editKey = -1;
  editBuffer = {};
  dragging = 0;
}

// Checks both the count and the vector's size, so a disagreement between them cannot index past
// the end. The library keeps ownership; Reset or a successful Load frees the clip, so the pointer
// must not be held across either.
const AnimationClip* AnimationLibrary::Clip(int index) const {
  if (index < 0 || index >= clipCount || static_cast<size_t>(index) >= clips.size()) return nullptr;
  return clips[static_cast<size_t>(index)].get();
}

// Clamps the chosen clip, track and key and writes them back to the globals: with 3 clips, a
// selection of 7 becomes 2. The matrix comes from the edit buffer, not the clip, so a drag shows
// before it is stored.
Matrix4 AnimationLibrary::CurrentKeyMatrix() {
  if (clipCount <= 0) return MakeIdentity();
  const int clip = std::clamp(gWorld.editRadius, 0, clipCount - 1);
  gWorld.editRadius = clip;
  const AnimationClip* c = Clip(clip);
  if (!c || c->trackCount <= 0) return MakeIdentity();
  const int track = std::clamp(gWorld.editHeight, 0, std::min(c->trackCount, kClipTracks) - 1);
  gWorld.editHeight = track;
  const int key = std::clamp(gEditOptionM2, 0, kTrackKeys - 1);
  gEditOptionM2 = key;
  // Copies only on a change of selection. Copying on each call would wipe out a drag in progress;
  // as it is, moving to another key drops edits that were not stored.
  if (clip != editClip || key != editKey || track != editTrack) {
    editBuffer = c->tracks[static_cast<size_t>(track)][static_cast<size_t>(key)];
    // Converting a float outside the int range is undefined, hence the clamp before the cast. The
    // fraction is cut off, so a time of 12.7 becomes 12 in the option.
    gEditOptionM3 = static_cast<int>(std::clamp(editBuffer[0], -1.0e9f, 1.0e9f));
    editClip = clip, editKey = key, editTrack = track;
  }
  return KeyMatrix(editBuffer.data());
}

// The tool number picks the action: 1 loads, 2 saves, 3 stores the buffer, 0 drags a value.
void AnimationLibrary::EditByTool(int candidateCount) {
  InputState& in = gInput;
  switch (in.editTool) {
    case 1:
      if (in.rightButtonReleased) {
        // A cancelled chooser yields an empty name, which Load refuses without touching the clips.
        // Clearing the flag afterwards keeps the chooser from opening again on the next call.
        Load(ChooseOpenNckFile(gMainWindow).c_str());
        in.rightButtonReleased = 0;
      }
      break;
    case 2:
      if (in.rightButtonReleased) {
        // Writes the clips as they stand; a buffer not yet stored with tool 3 is not part of the
        // file.
        Save(ChooseSaveNckFile(gMainWindow).c_str());
        in.rightButtonReleased = 0;
      }
      break;
    case 3:
      // Stores the buffer into the chosen clip and track at the key it came
      // from, each frame until the next right press clears the flag.
      if (in.rightButtonReleased && editKey >= 0 && editKey < kTrackKeys) {
        editBuffer[0] = static_cast<float>(gEditOptionM3);
        // Clip returns a const pointer, so it serves as the range check here and the write goes
        // through the vector.
        const AnimationClip* c = Clip(gWorld.editRadius);
        const int track = gWorld.editHeight;
        if (c && track >= 0 && track < std::min(c->trackCount, kClipTracks))
          clips[static_cast<size_t>(gWorld.editRadius)]
              ->tracks[static_cast<size_t>(track)][static_cast<size_t>(editKey)] = editBuffer;
      }
      break;
    case 0:
      if (in.leftButtonDown && candidateCount > 0) {
        // The first call with the button down just records the mouse position, as there is no
        // earlier one to measure from. After that 250 pixels add 0.25, and one call adds at most
        // 1.
        if (dragging) {
          const int d = std::clamp(in.mouseX - lastMouseX, -1000, 1000);
          if (gEditOptionM1 >= 0 && gEditOptionM1 < kKeyValues)
            editBuffer[static_cast<size_t>(gEditOptionM1)] += static_cast<float>(d) * 0.001f;
          // Set after the drag is added, so the time follows its own option even when value 0 is
          // the one selected.
          editBuffer[0] = static_cast<float>(gEditOptionM3);
        }
        dragging = 1;
        lastMouseX = in.mouseX, lastMouseY = in.mouseY;
      } else if (in.leftButtonReleased && candidateCount > 0) {
        dragging = 0;
      }
      break;
    default:
      break;
  }
}

// Writes the clip count and then all tracks and keys of each clip, used or not, which gives each
// clip the same size. trackCount is not written. On too many clips it returns before out is
// cleared.
bool BuildAnimationKeyImage(const std::vector<std::unique_ptr<AnimationClip>>& clips,
                            std::vector<uint8_t>* out) {
  if (clips.size() > static_cast<size_t>(kMaxAnimationClips)) return false;
  out->clear();
  out->reserve(4 + kClipFileBytes * clips.size());
  auto u32 = [out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(static_cast<uint32_t>(clips.size()));
  for (const auto& clip : clips)
    for (const AnimationTrack& track : clip->tracks)
      for (const AnimationKey& key : track)
        for (float f : key) {
          uint32_t v;
          // Copies the float's bits into an integer so that they can be written low byte first on
          // any machine.
          std::memcpy(&v, &f, 4);
          u32(v);
        }
  return true;
}

// Builds the clips in a local vector and hands them over at the end, so a refusal leaves the
// caller's clips alone. An image of just a zero count is valid and gives an empty list.
bool ParseAnimationKeyImage(const uint8_t* data, size_t size,
                            std::vector<std::unique_ptr<AnimationClip>>* clips,
                            std::string* error) {
  plat::ByteReader r(data, size);
  uint32_t count = 0;
  if (!r.ReadU32(count)) {
    if (error) *error = "shorter than its 4-byte clip count";
    return false;
  }
  // Tested before the count is multiplied or used for allocation, which bounds both.
  if (count > static_cast<uint32_t>(kMaxAnimationClips)) {
    if (error) *error = "clip count " + std::to_string(count) + " above " +
                        std::to_string(kMaxAnimationClips);
    return false;
  }
  // The size must match exactly; extra bytes are refused like missing ones. The reads below
  // therefore cannot run short.
  if (r.Remaining() != kClipFileBytes * count) {
    if (error)
      *error = "holds " + std::to_string(r.Remaining()) + " bytes of keys, its count of " +
               std::to_string(count) + " clips needs " + std::to_string(kClipFileBytes * count);
    return false;
  }
  std::vector<std::unique_ptr<AnimationClip>> read;
  for (uint32_t c = 0; c < count; ++c) {
    auto clip = std::make_unique<AnimationClip>();
    for (AnimationTrack& track : clip->tracks)
      for (AnimationKey& key : track)
        for (float& f : key) {
          r.ReadF32(f);
          // Key times become the editor's key option and every value a
          // matrix: a value that is no number has no place in either.
          if (!std::isfinite(f)) {
            if (error)
              *error = "clip " + std::to_string(c) + " holds a key value that is not a number";
            return false;
          }
        }
    read.push_back(std::move(clip));
  }
  *clips = std::move(read);
  return true;
}

// Answers 0 on success and 1 on failure, as Load does; an empty name counts as failure.
int AnimationLibrary::Save(const char* fileName) const {
  if (!fileName || !*fileName) return 1;
  std::vector<uint8_t> image;
  if (!BuildAnimationKeyImage(clips, &image)) {
    std::fprintf(stderr, "%s: not saved: %d clips, a key file holds at most %d\n", fileName,
                 clipCount, kMaxAnimationClips);
    return 1;
  }
  return plat::WriteFileAtomically(fileName, image.data(), image.size()) ? 0 : 1;
}

int AnimationLibrary::Load(const char* fileName) {
  if (!fileName || !*fileName) return 1;
  std::vector<uint8_t> bytes;
  // The limit is one byte above the largest valid image.
  if (!plat::ReadWholeFile(fileName, bytes, 4 + kClipFileBytes * kMaxAnimationClips + 1)) {
    std::fprintf(stderr, "%s: cannot read the animation keys\n", fileName);
    return 1;
  }
  std::vector<std::unique_ptr<AnimationClip>> read;
  std::string why;
  if (!ParseAnimationKeyImage(bytes.data(), bytes.size(), &read, &why)) {
    std::fprintf(stderr, "%s: animation keys refused: %s\n", fileName, why.c_str());
    return 1;
  }
  // Replaced only after parsing succeeded, so a bad file leaves the current clips in use. The
  // count must follow the vector, since Clip checks against both.
  clips = std::move(read);
  clipCount = static_cast<int32_t>(clips.size());
  editClip = editTrack = editKey = -1;  // the edit buffer is pulled again
  return 0;
}

namespace {

// Shared by the open and save choosers, so a change here shows in both.
plat::FileChooserOptions NckChooser() {
  plat::FileChooserOptions o;
  o.title = "Open nck File";
  o.filters = {{"nck Files", "*.nck"}};
  o.initialName = "*.nck";
  o.defaultExtension = "nck";
  return o;
}

}  // namespace

std::string ChooseSaveNckFile(plat::WindowHandle owner) {
  std::string path;
  return plat::ChooseSaveFile(owner, NckChooser(), &path) ? path : std::string();
}

// The platform call fills a list, of which the first path is used; the empty test guards that
// access.
std::string ChooseOpenNckFile(plat::WindowHandle owner) {
  std::vector<std::string> paths;
  return plat::ChooseOpenFiles(owner, NckChooser(), &paths) && !paths.empty() ? paths[0]
                                                                              : std::string();
}
