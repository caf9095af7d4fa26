#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/engine_context.h"
#include "player/engine_sync.h"
#include "player/player_events.h"
#include "player/plugin_registry.h"

class EngineThread;

enum RepeatMode : int32_t { kRepeatNone = 0, kRepeatOne = 1, kRepeatAll = 2 };

struct PlaylistItem {
  virtual ~PlaylistItem() = default;
  MetaData metadata;
  std::string url;
  int32_t metaState = 0;  // 0 idle, 1 retrieval pending, 2 removed while pending
};

struct PlaylistFormat {
  std::string extension;
  std::string description;
  const PluginObject* reader = nullptr;
};

struct PortableDevice {
  std::string name, description;
  int32_t numbers[5] = {};
  const PluginObject* plugin = nullptr;
  std::string fileName;
};

// A number in [0, n) from one generator shared by the engine, seeded once.
int32_t RandomBelow(int32_t n);
// Swaps each element from the second on with one before it.
void ShuffleOrder(std::vector<PlaylistItem*>& order);

// The engine's playlist: items in user order, a play order for shuffle, the
// current position, the repeat and shuffle modes, and the plug-in registry.
// Every change is posted to the engine as an event.
class TrackList {
 public:
  explicit TrackList(EngineContext* context);
  // Waits for the metadata threads, then frees the items and the plug-ins.
  ~TrackList();
  TrackList(const TrackList&) = delete;
  TrackList& operator=(const TrackList&) = delete;

  PlaylistItem* CurrentItem();
  // The current item's url copied out (false when the list is empty).
  bool CurrentUrl(std::string* url);
  int32_t CurrentIndex();
  int32_t Count();
  int32_t SetCurrentIndex(int32_t index);
  void SelectIndex(int32_t position);
  int32_t Next(bool user);
  int32_t Previous(bool user);
  bool HasNext();
  void SetShuffle(bool flag);
  bool Shuffle();
  RepeatMode Repeat();
  void SetRepeat(RepeatMode mode);
  int32_t AddItem(const char* url);
  int32_t InsertItem(const char* url, int32_t index);
  int32_t AppendItem(PlaylistItem* item, bool retrieve);
  int32_t InsertItemAt(PlaylistItem* item, int32_t index, bool retrieve);
  int32_t AppendItems(std::vector<PlaylistItem*>* items, bool retrieve);
  int32_t ReadPlaylist(const char* url, std::vector<PlaylistItem*>* items, int32_t a, int32_t b);
  int32_t Clear();
  void RetrieveMetadata(std::vector<PlaylistItem*>* items);

  size_t PlaylistFormatCount() { return playlistFormats.size(); }
  size_t MetadataSourceCount() { return metadataSources.size(); }
  PluginList& MetadataPlugins() { return metadataPlugins; }
  // Live metadata threads (tests).
  size_t MetadataThreadCount();

 private:
  struct MetadataJob;
  static void MetadataThread(void* job);
  void Post(PlayerEvent* event);
  TrackItemInfo InfoOf(const PlaylistItem* item) const;
  void PostCurrentChanged();
  void ReapMetadataThreads(bool all);

  EngineContext* context;
  std::vector<PlaylistItem*> items;
  std::vector<PlaylistItem*> playOrder;
  int32_t current = -1;
  bool shuffle = false;
  RepeatMode repeat = kRepeatNone;
  EngineMutex listLock;
  PluginList playlistPlugins;
  PluginList portablePlugins;
  PluginList metadataPlugins;
  std::vector<std::unique_ptr<PluginObjectRef>> metadataSources;
  std::vector<std::unique_ptr<PluginObjectRef>> playlistReaders;
  std::vector<std::unique_ptr<PluginObjectRef>> portablePlayers;
  std::vector<PlaylistFormat*> playlistFormats;
  std::vector<PortableDevice*> portableDevices;
  std::mutex threadsLock;
  std::vector<std::unique_ptr<MetadataJob>> jobs;
};
