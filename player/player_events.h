#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every message of the music engine is a PlayerEvent. An event owns all it
// carries: texts, attached events, item snapshots and the output format are
// copies freed with the event, so a queued event never points at something
// another thread may free.

enum PlayerEventType : int32_t {
  kPlayerStop = 1,
  kPlayerPlay = 2,
  kPlayerNext = 3,
  kPlayerPrevious = 4,
  kPlayerPause = 5,
  kPlayerPlayPaused = 6,
  kPlayerQuit = 7,
  kPlayerClosing = 8,
  kPlayerListenerClosed = 10,
  kPlayerListEnded = 11,
  kPlayerTrackEnded = 12,
  kPlayerTrackInfo = 18,
  kPlayerTime = 19,
  kPlayerStopped = 20,
  kPlayerPaused = 21,
  kPlayerUnpause = 22,
  kPlayerTogglePause = 24,
  kPlayerPlaying = 26,
  kPlayerSeek = 27,
  kPlayerErrorText = 28,
  kPlayerMpegParams = 29,
  kPlayerShuffleChanged = 34,
  kPlayerItemUpdated = 36,
  kPlayerSetEqualizer = 38,
  kPlayerRelayWhilePlaying = 39,
  kPlayerQueryVolume = 40,
  kPlayerSetVolume = 41,
  kPlayerBufferLevels = 44,
  kPlayerStatusText = 46,
  kPlayerVolume = 47,
  kPlayerDelegatedFirst = 55,
  kPlayerDelegatedSecond = 56,
  kPlayerDelegatedSecondAlt = 57,
  kPlayerItemAdded = 58,
  kPlayerItemsRemoved = 59,
  kPlayerCurrentItemChanged = 60,
  kPlayerQueryState = 66,
  kPlayerItemsAdded = 76,
  kPlayerTrackFailed = 77,
};

class PlayerEvent {
 public:
  explicit PlayerEvent(int32_t eventType) : type(eventType) {}
  virtual ~PlayerEvent() = default;
  PlayerEvent(const PlayerEvent&) = delete;
  PlayerEvent& operator=(const PlayerEvent&) = delete;

  int32_t type;
  // The pipeline that posted the event (0: none); lets the core drop what a
  // pipeline it has already replaced still reports.
  uint32_t generation = 0;
};

// Types 28 and 46. The text is the event's own copy, cut at kMaxLength.
class TextEvent : public PlayerEvent {
 public:
  static constexpr size_t kMaxLength = 4095;
  TextEvent(int32_t eventType, const char* message);
  std::string text;
};

// Type 29, attached to a TrackInfoEvent by the decoder stage.
class MpegParamsEvent : public PlayerEvent {
 public:
  MpegParamsEvent() : PlayerEvent(kPlayerMpegParams) {}
  int32_t totalFrames = -1;
  float secondsPerFrame = 0;
  int32_t frameBytes = 0;
  int32_t bitrate = 0;
  int32_t sampleRate = 0;
  int32_t layer = 0;
  int32_t mpegVersion = 0;
  int32_t channels = 0;
  int32_t original = 0;
  int32_t protection = 0;
  int32_t emphasis = 0;
  int32_t mode = 0;
  int32_t modeExtension = 0;
};

// Type 18. The attached events go to listeners right after this one.
class TrackInfoEvent : public PlayerEvent {
 public:
  static constexpr size_t kUrlSize = 512;
  TrackInfoEvent();
  ~TrackInfoEvent() override;
  void SetUrl(const char* text);  // cut at kUrlSize - 1 characters

  std::vector<PlayerEvent*> attached;
  uint8_t flag = 1;
  float totalSeconds = 0;
  int32_t trackNumber = 0;
  int32_t trackCount = 0;
  char url[kUrlSize] = {};
  bool attachedNotOwned = false;
};

// Type 19.
class PlayTimeEvent : public PlayerEvent {
 public:
  PlayTimeEvent() : PlayerEvent(kPlayerTime) {}
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t reserved[2] = {0, 0};
  float totalSeconds = 0;
};

// Type 44.
class BufferLevelEvent : public PlayerEvent {
 public:
  BufferLevelEvent() : PlayerEvent(kPlayerBufferLevels) {}
  bool buffering = false;
  int32_t inputPercent = 0;
  int32_t outputPercent = 0;
};

// Type 47.
class VolumeEvent : public PlayerEvent {
 public:
  explicit VolumeEvent(int32_t value) : PlayerEvent(kPlayerVolume), volume(value) {}
  int32_t volume;
};

// Type 41.
class SetVolumeEvent : public PlayerEvent {
 public:
  explicit SetVolumeEvent(int32_t value) : PlayerEvent(kPlayerSetVolume), volume(value) {}
  int32_t volume;
};

// Type 27.
class SeekEvent : public PlayerEvent {
 public:
  explicit SeekEvent(int32_t frame) : PlayerEvent(kPlayerSeek), frameNumber(frame) {}
  int32_t frameNumber;
};

// Type 38: the gains are the event's own copy.
class EqualizerEvent : public PlayerEvent {
 public:
  static constexpr size_t kBands = 32;
  EqualizerEvent(const float* bandGains, bool enableFlag, bool setGainsFlag);
  std::array<float, kBands> gains{};
  bool enable = false;
  bool setGains = false;
};

// Identity of a track-list item or of the list: compared, never followed.
using TrackListItemId = uint64_t;
using TrackListId = uint64_t;

struct MetaData {
  std::string artist, album, title, comment, genre, format;
  int32_t year = 0, track = 0, time = 0, size = 0;
};

// What an item event tells about an item: a copy taken when the event was
// made, since the item may be gone by the time the event is served.
struct TrackItemInfo {
  TrackListItemId id = 0;
  std::string url;
  MetaData metadata;
};

// Type 34.
class ShuffleEvent : public PlayerEvent {
 public:
  ShuffleEvent(bool shuffleOn, TrackListId listId)
      : PlayerEvent(kPlayerShuffleChanged), shuffle(shuffleOn), list(listId) {}
  bool shuffle;
  TrackListId list;
};

// Types 36, 58 and 60 (60 without an item when the list has no current one).
class TrackItemEvent : public PlayerEvent {
 public:
  TrackItemEvent(int32_t eventType, std::optional<TrackItemInfo> itemInfo, TrackListId listId)
      : PlayerEvent(eventType), item(std::move(itemInfo)), list(listId) {}
  std::optional<TrackItemInfo> item;
  TrackListId list;
};

// Type 76.
class ItemsAddedEvent : public PlayerEvent {
 public:
  ItemsAddedEvent(std::vector<TrackItemInfo> added, TrackListId listId)
      : PlayerEvent(kPlayerItemsAdded), items(std::move(added)), list(listId) {}
  std::vector<TrackItemInfo> items;
  TrackListId list;
};

// Type 59: the removed items, last position first, with their former indexes.
class ItemsRemovedEvent : public PlayerEvent {
 public:
  ItemsRemovedEvent(std::vector<TrackListItemId> removed, std::vector<int32_t> formerIndexes,
                    TrackListId listId)
      : PlayerEvent(kPlayerItemsRemoved),
        items(std::move(removed)),
        list(listId),
        indexes(std::move(formerIndexes)) {}
  std::vector<TrackListItemId> items;
  TrackListId list;
  std::vector<int32_t> indexes;
};

// What a decoder produces; carried by a kMarkOutputFormat mark.
struct OutputFormat {
  int32_t bitsPerSample = 16;
  int32_t channels = 2;
  int32_t sampleRate = 44100;
  int32_t blockBytes = 0;
  int32_t samplesPerFrame = 1152;
};

enum BufferMarkKind : int32_t {
  kMarkOutputFormat = 0,
  kMarkFrameNumber = 1,
  kMarkReset = 2,
  kMarkEndOfStream = 3,
};

// A mark placed in an EventBuffer at a byte position; `type` holds the kind.
class BufferMark : public PlayerEvent {
 public:
  static BufferMark* MakeOutputFormat(const OutputFormat& format);
  static BufferMark* MakeFrameNumber(int32_t frame);
  static BufferMark* MakeReset();
  static BufferMark* MakeEndOfStream();

  int32_t frameNumber = 0;                     // kMarkFrameNumber
  std::unique_ptr<OutputFormat> outputFormat;  // kMarkOutputFormat

 private:
  explicit BufferMark(int32_t kind) : PlayerEvent(kind) {}
};
