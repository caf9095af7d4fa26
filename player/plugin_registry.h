#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/plugin_api.h"

class PlayerPrefs;

// One loaded plug-in library; destroying the entry unloads it.
struct PluginEntry {
  PluginEntry() = default;
  ~PluginEntry();
  PluginEntry(const PluginEntry&) = delete;
  PluginEntry& operator=(const PluginEntry&) = delete;

  std::string path;
  std::string fileName;
  std::string description;  // the file name, or the library's product name
  PluginInitializeEntry initialize = nullptr;
  void* module = nullptr;
};

class PluginList {
 public:
  void Add(std::unique_ptr<PluginEntry> entry) { entries_.push_back(std::move(entry)); }
  PluginEntry* Get(size_t index) { return index < entries_.size() ? entries_[index].get() : nullptr; }
  size_t Count() const { return entries_.size(); }

 private:
  std::vector<std::unique_ptr<PluginEntry>> entries_;
};

// Loads every library matching pattern in folder under each library folder the
// preferences name. kError_NoFilesFound when nothing was loaded.
struct PluginScanner {
  static int32_t Scan(const char* folder, const char* pattern, PluginList* list,
                      PlayerPrefs* prefs);
};

// A plug-in object with the library that made it; destroys the object.
class PluginObjectRef {
 public:
  explicit PluginObjectRef(const PluginObject* object) : object_(object) {}
  ~PluginObjectRef() {
    if (object_ && object_->destroy) object_->destroy(object_->self);
  }
  PluginObjectRef(const PluginObjectRef&) = delete;
  PluginObjectRef& operator=(const PluginObjectRef&) = delete;
  const PluginObject* get() const { return object_; }

 private:
  const PluginObject* object_;
};
