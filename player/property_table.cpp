#include "player/property_table.h"

#include <algorithm>

int32_t PropertyTable::Get(const char* name, PropertyValue** value) {
  if (value) *value = nullptr;
  if (!name || !value) return 1;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.value) return 1;
  *value = it->second.value->Clone();
  return 0;
}

int32_t PropertyTable::Set(const char* name, PropertyValue* value) {
  std::unique_ptr<PropertyValue> owned(value);
  if (!name) return 1;
  std::unique_ptr<PropertyValue> snapshot(owned ? owned->Clone() : nullptr);
  PropertyEntry* entry;
  uint64_t serial;
  {
    std::lock_guard<std::mutex> hold(lock_);
    entry = &entries_[name];  // entries are never removed: the address stays
    entry->value = std::move(owned);
    serial = ++entry->serial;
  }
  if (!snapshot) return 0;
  // Notices of one name go out one Set at a time. A Set that stored a newer
  // value meanwhile waits here and sends its own notices afterwards, so this
  // one stops as soon as its value is no longer the newest.
  std::lock_guard<std::recursive_mutex> order(entry->notifyLock);
  std::vector<PropertyWatcher*> watchers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    watchers = entry->watchers;
  }
  const std::string key(name);
  for (PropertyWatcher* w : watchers) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (entry->serial != serial) break;
      if (std::find(entry->watchers.begin(), entry->watchers.end(), w) == entry->watchers.end())
        continue;  // removed meanwhile
      calls_.push_back({w, std::this_thread::get_id()});
    }
    w->OnPropertyChanged(key.c_str(), *snapshot);
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto call = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) {
        return c.watcher == w && c.thread == std::this_thread::get_id();
      });
      if (call != calls_.end()) calls_.erase(call);
    }
    callEnded_.notify_all();
  }
  return 0;
}

int32_t PropertyTable::AddWatcher(const char* name, PropertyWatcher* watcher) {
  if (!name || !watcher) return 1;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return 1;
  it->second.watchers.push_back(watcher);
  return 0;
}

int32_t PropertyTable::RemoveWatcher(const char* name, PropertyWatcher* watcher) {
  if (!name) return 1;
  std::unique_lock<std::mutex> hold(lock_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return 1;
  auto& list = it->second.watchers;
  auto found = std::find(list.begin(), list.end(), watcher);
  if (found != list.end()) list.erase(found);
  // A call already under way on another thread finishes before the caller may
  // free the watcher; one on this thread is the caller itself.
  callEnded_.wait(hold, [&] {
    return std::none_of(calls_.begin(), calls_.end(), [&](const Call& c) {
      return c.watcher == watcher && c.thread != std::this_thread::get_id();
    });
  });
  return 0;
}
