/*
 * Keeps the playlist in two orders, items as listed and playOrder for shuffled play, with one
 * index, current, that counts in whichever order shuffle selects. Changes are made under listLock
 * and announced as events to the context's target. Added tracks can be handed to a background
 * thread, which asks the metadata plugins about them and stores the answers. Clear leaves the
 * items such a thread still uses for the thread to delete, and the destructor waits for the
 * threads before it frees anything.
 */
#include "player/track_list.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <random>

#include "player/engine_errors.h"
#include "player/engine_thread.h"
#include "player/player_prefs.h"

namespace {
std::mutex randomLock;

// Plugin texts are fixed arrays that may lack a terminating zero, so the length is bounded by the
// array's size.
void CopyText(std::string& to, const char* from, size_t size) { to.assign(from, strnlen(from, size)); }
}  // namespace

int32_t RandomBelow(int32_t n) {
  if (n <= 0) return 0;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> hold(randomLock);
  return static_cast<int32_t>(generator() % static_cast<uint32_t>(n));
}

// Swaps each entry with one strictly before it, never with itself, which makes the result a single
// cycle: with two or more entries none keeps its place, and two entries always change places.
void ShuffleOrder(std::vector<PlaylistItem*>& order) {
  for (size_t i = 1; i < order.size(); ++i)
    std::swap(order[i], order[static_cast<size_t>(RandomBelow(static_cast<int32_t>(i)))]);
}

// One background run over a batch of items. The thread uses this object through a plain pointer,
// so the destructor waits for the thread's end before the memory goes.
struct TrackList::MetadataJob {
  TrackList* list = nullptr;
  std::vector<PlaylistItem*> items;
  EngineThread* thread = nullptr;
  std::atomic<bool> done{false};
  ~MetadataJob() {
    if (thread) {
      thread->WaitForExit();
      delete thread;
    }
  }
};

TrackList::TrackList(EngineContext* engineContext) : context(engineContext) {
  PlayerPrefs* prefs = context ? context->prefs : nullptr;
  if (prefs) {
    bool on = false;
    if (prefs->GetPlaylistShuffle(&on) == kError_Success) shuffle = on;
    int32_t mode = 0;
    prefs->GetPlaylistRepeat(&mode);
  }
  repeat = kRepeatAll;
  PluginScanner::Scan("plugins", "*.plf", &playlistPlugins, prefs);
  PluginScanner::Scan("plugins", "*.mdf", &metadataPlugins, prefs);
  PluginScanner::Scan("plugins", "*.ppp", &portablePlugins, prefs);
  for (size_t i = 0; i < metadataPlugins.Count(); ++i) {
    const PluginObject* object = metadataPlugins.Get(i)->initialize(context);
    if (object && object->version == kPluginInterfaceVersion)
      metadataSources.push_back(std::make_unique<PluginObjectRef>(object));
  }
  auto priority = [](const std::unique_ptr<PluginObjectRef>& r) {
    return r->get()->priority ? r->get()->priority(r->get()->self) : 0;
  };
  // Ascending, with 0 for a source without a priority function; equal ones keep the scan order.
  // MetadataThread overwrites with each source that succeeds, so the highest number has the last
  // word.
  std::stable_sort(metadataSources.begin(), metadataSources.end(),
                   [&](const auto& a, const auto& b) { return priority(a) < priority(b); });
  for (size_t i = 0; i < playlistPlugins.Count(); ++i) {
    const PluginObject* object = playlistPlugins.Get(i)->initialize(context);
    if (!object || object->version != kPluginInterfaceVersion) continue;
    playlistReaders.push_back(std::make_unique<PluginObjectRef>(object));
    // The plugin is asked for index 0, 1, 2 and so on until it answers non-zero.
    for (int32_t k = 0; object->enumerateFormats; ++k) {
      PluginFormat format{};
      if (object->enumerateFormats(object->self, &format, k) != 0) break;
      auto* f = new PlaylistFormat;
      CopyText(f->extension, format.extension, sizeof format.extension);
      CopyText(f->description, format.description, sizeof format.description);
      f->reader = object;
      playlistFormats.push_back(f);
    }
  }
  for (size_t i = 0; i < portablePlugins.Count(); ++i) {
    PluginEntry* entry = portablePlugins.Get(i);
    const PluginObject* object = entry->initialize(context);
    if (!object || object->version != kPluginInterfaceVersion) continue;
    portablePlayers.push_back(std::make_unique<PluginObjectRef>(object));
    for (int32_t k = 0; object->enumerateDevices; ++k) {
      PluginDevice device{};
      if (object->enumerateDevices(object->self, &device, k) != 0) break;
      auto* d = new PortableDevice;
      CopyText(d->name, device.name, sizeof device.name);
      CopyText(d->description, device.description, sizeof device.description);
      std::copy(device.numbers, device.numbers + 5, d->numbers);
      d->plugin = object;
      d->fileName = entry->fileName;
      portableDevices.push_back(d);
    }
  }
}

TrackList::~TrackList() {
  // Must come first: the threads still use the items and metadataSources freed below.
  ReapMetadataThreads(true);
  for (PlaylistItem* item : items) delete item;
  for (PlaylistFormat* f : playlistFormats) delete f;
  for (PortableDevice* d : portableDevices) delete d;
  metadataSources.clear();
  playlistReaders.clear();
  portablePlayers.clear();
  if (context && context->prefs) {
    context->prefs->SetPlaylistShuffle(shuffle);
    context->prefs->SetPlaylistRepeat(repeat);
  }
}

// Takes over the event, which is deleted here when there is no target to receive it.
void TrackList::Post(PlayerEvent* event) {
  if (context && context->eventTarget) context->eventTarget->PostEvent(event);
  else delete event;
}

// The item's address serves as its id, here and in the removal event.
TrackItemInfo TrackList::InfoOf(const PlaylistItem* item) const {
  TrackItemInfo info;
  info.id = reinterpret_cast<uintptr_t>(item);
  info.url = item->url;
  info.metadata = item->metadata;
  return info;
}

void TrackList::PostCurrentChanged() {
  PlaylistItem* item = CurrentItem();
  Post(new TrackItemEvent(kPlayerCurrentItemChanged,
                          item ? std::optional<TrackItemInfo>(InfoOf(item)) : std::nullopt,
                          reinterpret_cast<uintptr_t>(this)));
}

// Since current counts in playOrder while shuffling and in items otherwise, it must be read
// together with shuffle. Methods that already hold listLock call this one, so the lock has to be
// recursive.
PlaylistItem* TrackList::CurrentItem() {
  EngineLock hold(listLock);
  const auto& order = shuffle ? playOrder : items;
  if (current < 0 || current >= static_cast<int32_t>(order.size())) return nullptr;
  return order[static_cast<size_t>(current)];
}

bool TrackList::CurrentUrl(std::string* url) {
  EngineLock hold(listLock);
  PlaylistItem* item = CurrentItem();
  if (!item) return false;
  *url = item->url;
  return true;
}

// Answers in list order even while shuffling: with items A, B, C, a play order C, A, B and current
// 0, the track is C and the answer 2.
int32_t TrackList::CurrentIndex() {
  EngineLock hold(listLock);
  if (items.empty()) return -1;
  if (!shuffle) return current;
  PlaylistItem* item = CurrentItem();
  auto it = std::find(items.begin(), items.end(), item);
  return it == items.end() ? -1 : static_cast<int32_t>(it - items.begin());
}

int32_t TrackList::Count() {
  EngineLock hold(listLock);
  return static_cast<int32_t>(items.size());
}

int32_t TrackList::SetCurrentIndex(int32_t index) {
  EngineLock hold(listLock);
  if (index < 0 || index >= Count()) return kError_BadParameter;
  int32_t position = index;
  if (shuffle) {
    // The reverse of CurrentIndex: in its example, index 1 is B, at position 2 of the play order.
    auto it = std::find(playOrder.begin(), playOrder.end(), items[static_cast<size_t>(index)]);
    position = it == playOrder.end() ? -1 : static_cast<int32_t>(it - playOrder.begin());
  }
  SelectIndex(position);
  return kError_Success;
}

// Posts even when the position is unchanged, so a repeated track is announced again.
void TrackList::SelectIndex(int32_t position) {
  EngineLock hold(listLock);
  current = position;
  if (position != -1) PostCurrentChanged();
}

// A user's request overrides repeat-one and wraps at the end in every mode. Without it, repeat-one
// and the end of an unrepeated list keep the position.
int32_t TrackList::Next(bool user) {
  EngineLock hold(listLock);
  if (items.empty()) {
    current = -1;
    return kError_Success;
  }
  int32_t position = current;
  if (repeat != kRepeatOne || user) {
    if (current + 1 < Count()) {
      position = current + 1;
    } else if (repeat == kRepeatAll || user) {
      // Each wrap while shuffling draws a new order for the next round.
      if (shuffle) ShuffleOrder(playOrder);
      position = 0;
    }
  }
  SelectIndex(position);
  return kError_Success;
}

int32_t TrackList::Previous(bool user) {
  EngineLock hold(listLock);
  if (items.empty()) {
    current = -1;
    return kError_Success;
  }
  int32_t position = current;
  if (repeat != kRepeatOne || user) {
    if (current > 0) {
      position = current - 1;
    } else if (repeat == kRepeatAll || user) {
      if (shuffle) ShuffleOrder(playOrder);
      position = Count() - 1;
    }
  }
  SelectIndex(position);
  return kError_Success;
}

bool TrackList::HasNext() {
  EngineLock hold(listLock);
  if (repeat == kRepeatOne || repeat == kRepeatAll) return true;
  return current < Count() - 1;
}

void TrackList::SetShuffle(bool flag) {
  EngineLock hold(listLock);
  // Fetched before shuffle changes, because current would then index the other order. Its position
  // is looked up again below, so the track stays the same: B at 1 in A, B, C moves to 2 when the
  // order becomes C, A, B.
  PlaylistItem* item = CurrentItem();
  shuffle = flag;
  const auto& order = flag ? playOrder : items;
  if (flag) ShuffleOrder(playOrder);
  if (item) {
    auto it = std::find(order.begin(), order.end(), item);
    current = it == order.end() ? -1 : static_cast<int32_t>(it - order.begin());
  }
  Post(new ShuffleEvent(flag, reinterpret_cast<uintptr_t>(this)));
}

bool TrackList::Shuffle() {
  EngineLock hold(listLock);
  return shuffle;
}

RepeatMode TrackList::Repeat() {
  EngineLock hold(listLock);
  return repeat;
}

void TrackList::SetRepeat(RepeatMode mode) {
  EngineLock hold(listLock);
  repeat = mode;
}

int32_t TrackList::AddItem(const char* url) {
  if (!url) return kError_BadParameter;
  EngineLock hold(listLock);
  // Without an output vector ReadPlaylist appends the entries itself, so success leaves nothing to
  // add. Otherwise the url becomes a single track.
  if (ReadPlaylist(url, nullptr, 0, 0) == kError_Success) return kError_Success;
  auto* item = new (std::nothrow) PlaylistItem;
  if (!item) return kError_AllocationFailed;
  item->url = url;
  return AppendItem(item, true);
}

int32_t TrackList::InsertItem(const char* url, int32_t index) {
  if (!url) return kError_BadParameter;
  EngineLock hold(listLock);
  if (ReadPlaylist(url, nullptr, 0, 0) == kError_Success) return kError_Success;
  auto* item = new (std::nothrow) PlaylistItem;
  if (!item) return kError_AllocationFailed;
  item->url = url;
  return InsertItemAt(item, index, true);
}

// The list takes over the item. Both orders must hold the same items, or the lookups between them
// fail.
int32_t TrackList::AppendItem(PlaylistItem* item, bool retrieve) {
  if (!item) return kError_BadParameter;
  EngineLock hold(listLock);
  items.push_back(item);
  playOrder.push_back(item);
  if (current == -1) {
    current = 0;
    PostCurrentChanged();
  }
  if (retrieve) RetrieveMetadata(new std::vector<PlaylistItem*>{item});
  Post(new TrackItemEvent(kPlayerItemAdded, InfoOf(item), reinterpret_cast<uintptr_t>(this)));
  return kError_Success;
}

int32_t TrackList::InsertItemAt(PlaylistItem* item, int32_t index, bool retrieve) {
  if (!item || index == -1) return kError_BadParameter;
  EngineLock hold(listLock);
  if (index < 0 || index > Count()) index = Count();
  items.insert(items.begin() + index, item);
  playOrder.push_back(item);
  if (current == -1) {
    current = 0;
    PostCurrentChanged();
  } else if (!shuffle && current >= index) {
    // Keeps the same track current: an insertion at 1 turns current 2 into 3. While shuffling no
    // shift is needed, since playOrder grew only at its end.
    current += 1;
    PostCurrentChanged();
  }
  if (retrieve) RetrieveMetadata(new std::vector<PlaylistItem*>{item});
  Post(new TrackItemEvent(kPlayerItemAdded, InfoOf(item), reinterpret_cast<uintptr_t>(this)));
  return kError_Success;
}

int32_t TrackList::AppendItems(std::vector<PlaylistItem*>* added, bool retrieve) {
  if (!added) return kError_BadParameter;
  EngineLock hold(listLock);
  items.insert(items.end(), added->begin(), added->end());
  // The list order is already stored, so only the play order is mixed. This rearranges the
  // caller's vector, and the event below lists the items in that new order.
  ShuffleOrder(*added);
  playOrder.insert(playOrder.end(), added->begin(), added->end());
  if (current == -1 && !items.empty()) {
    current = 0;
    PostCurrentChanged();
  }
  // A copy, because RetrieveMetadata deletes the vector it is given and this one belongs to the
  // caller.
  if (retrieve) RetrieveMetadata(new std::vector<PlaylistItem*>(*added));
  std::vector<TrackItemInfo> infos;
  for (PlaylistItem* item : *added) infos.push_back(InfoOf(item));
  Post(new ItemsAddedEvent(std::move(infos), reinterpret_cast<uintptr_t>(this)));
  return kError_Success;
}

namespace {
void AddFromPlugin(void* list, const char* url) {
  if (!url) return;
  auto* out = static_cast<std::vector<PlaylistItem*>*>(list);
  auto* item = new (std::nothrow) PlaylistItem;
  if (!item) return;
  item->url = url;
  out->push_back(item);
}
}  // namespace

// Picks the first format whose extension equals the text after the last dot, ignoring case. New
// items go into the out vector for the caller, or into this list when there is none.
int32_t TrackList::ReadPlaylist(const char* url, std::vector<PlaylistItem*>* out, int32_t a,
                                int32_t b) {
  if (!url) return kError_BadParameter;
  EngineLock hold(listLock);
  const char* dot = strrchr(url, '.');
  if (!dot) return kError_FormatNotSupported;
  PlaylistFormat* format = nullptr;
  for (PlaylistFormat* f : playlistFormats)
    if (strcasecmp(f->extension.c_str(), dot + 1) == 0) {
      format = f;
      break;
    }
  if (!format || !format->reader->readPlaylist) return kError_FormatNotSupported;
  std::vector<PlaylistItem*> own;
  std::vector<PlaylistItem*>* target = out ? out : &own;
  int32_t rc = format->reader->readPlaylist(format->reader->self, url, &AddFromPlugin, target, a, b);
  if (!out) AppendItems(&own, true);
  return rc;
}

int32_t TrackList::Clear() {
  EngineLock hold(listLock);
  std::vector<TrackListItemId> removed;
  std::vector<int32_t> indexes;
  // Runs from the end, so the indexes stay right for a listener that removes one by one: 2, 1, 0.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    PlaylistItem* item = items[static_cast<size_t>(i)];
    removed.push_back(reinterpret_cast<uintptr_t>(item));
    indexes.push_back(i);
    // In state 1 a metadata thread may still hold this pointer; state 2 leaves the deletion to
    // that thread.
    if (item->metaState == 1) item->metaState = 2;
    else delete item;
  }
  Post(new ItemsRemovedEvent(std::move(removed), std::move(indexes),
                             reinterpret_cast<uintptr_t>(this)));
  items.clear();
  playOrder.clear();
  current = -1;
  return kError_Success;
}

// Takes over the vector. State 1 marks the items as in use before the thread starts, so that Clear
// will not delete them under it.
void TrackList::RetrieveMetadata(std::vector<PlaylistItem*>* vector) {
  std::unique_ptr<std::vector<PlaylistItem*>> owned(vector);
  if (!vector) return;
  EngineLock hold(listLock);
  for (PlaylistItem* item : *vector)
    if (item->metaState == 0) item->metaState = 1;
  // Finished jobs only: waiting for a running one would deadlock, since it needs the listLock held
  // here.
  ReapMetadataThreads(false);
  auto job = std::make_unique<MetadataJob>();
  job->list = this;
  job->items = *vector;
  job->thread = CreateEngineThread();
  if (!job->thread || !job->thread->Start(&TrackList::MetadataThread, job.get())) {
    delete job->thread;
    // Null keeps the job's destructor from waiting for a thread that never ran.
    job->thread = nullptr;
    return;  // the items stay pending and still play
  }
  std::lock_guard<std::mutex> holdThreads(threadsLock);
  jobs.push_back(std::move(job));
}

// Jobs are moved out under threadsLock but joined after its release, so a long wait does not block
// its other users. With all set, the caller must not hold listLock, which the threads need to
// finish.
void TrackList::ReapMetadataThreads(bool all) {
  std::vector<std::unique_ptr<MetadataJob>> finished;
  {
    std::lock_guard<std::mutex> hold(threadsLock);
    for (auto& job : jobs)
      if (all || job->done) finished.push_back(std::move(job));
    jobs.erase(std::remove(jobs.begin(), jobs.end(), nullptr), jobs.end());
  }
  finished.clear();  // joins
}

size_t TrackList::MetadataThreadCount() {
  std::lock_guard<std::mutex> hold(threadsLock);
  return jobs.size();
}

// Copies each item's data under the lock, asks the plugins without it so that a slow file does not
// hold up the list, then stores the answer under the lock again.
void TrackList::MetadataThread(void* argument) {
  auto* job = static_cast<MetadataJob*>(argument);
  TrackList* list = job->list;
  for (PlaylistItem* item : job->items) {
    MetaData copy;
    std::string url;
    {
      EngineLock hold(list->listLock);
      copy = item->metadata;
      url = item->url;
    }
    for (const auto& source : list->metadataSources) {
      const PluginObject* object = source->get();
      if (!object->readMetadata) continue;
      PluginMetaData data{};
      if (object->readMetadata(object->self, url.c_str(), &data) != 0) continue;
      // Empty texts overwrite too, so answers of different sources are not mixed.
      CopyText(copy.artist, data.artist, sizeof data.artist);
      CopyText(copy.album, data.album, sizeof data.album);
      CopyText(copy.title, data.title, sizeof data.title);
      CopyText(copy.comment, data.comment, sizeof data.comment);
      CopyText(copy.genre, data.genre, sizeof data.genre);
      CopyText(copy.format, data.format, sizeof data.format);
      copy.year = data.year;
      copy.track = data.track;
      copy.time = data.time;
      copy.size = data.size;
    }
    EngineLock hold(list->listLock);
    // Clear has dropped the item meanwhile, which makes this thread its last user.
    if (item->metaState == 2) {
      delete item;
      continue;
    }
    item->metadata = copy;
    item->metaState = 0;
    list->Post(new TrackItemEvent(kPlayerItemUpdated, list->InfoOf(item),
                                  reinterpret_cast<uintptr_t>(list)));
  }
  // Set last, because from here on ReapMetadataThreads may join the thread and destroy the job.
  job->done = true;
}
