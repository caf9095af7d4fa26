#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/engine_context.h"

// A runtime property's value; readers use its text form.
class PropertyValue {
 public:
  virtual ~PropertyValue() = default;
  virtual std::string Text() const = 0;
  virtual PropertyValue* Clone() const = 0;
};

class TextPropertyValue : public PropertyValue {
 public:
  explicit TextPropertyValue(std::string value) : text(std::move(value)) {}
  std::string Text() const override { return text; }
  PropertyValue* Clone() const override { return new TextPropertyValue(text); }
  std::string text;
};

class IntPropertyValue : public PropertyValue {
 public:
  explicit IntPropertyValue(int64_t v) : value(v) {}
  std::string Text() const override { return std::to_string(value); }
  PropertyValue* Clone() const override { return new IntPropertyValue(value); }
  int64_t value;
};

// Named values that live while the engine runs. Get hands out a copy, so no
// caller holds a value the table may free. Watchers are called outside the
// table's lock (they may use the table) but under their name's notify lock,
// one Set after another: a notice older than the stored value is dropped, so a
// watcher's last notice is always the value the table holds. A watcher being
// removed is not called after RemoveWatcher returns.
class PropertyTable : public PropertyAccess {
 public:
  PropertyTable() = default;
  ~PropertyTable() override = default;

  // 0 and a copy the caller owns; 1 (and null) when the name has no value.
  int32_t Get(const char* name, PropertyValue** value) override;
  // Takes over the value; calls the name's watchers in the order added.
  int32_t Set(const char* name, PropertyValue* value) override;
  // Only for a name that already has a value: 0, else 1.
  int32_t AddWatcher(const char* name, PropertyWatcher* watcher) override;
  int32_t RemoveWatcher(const char* name, PropertyWatcher* watcher) override;

 private:
  struct PropertyEntry {
    std::vector<PropertyWatcher*> watchers;
    std::unique_ptr<PropertyValue> value;
    uint64_t serial = 0;              // numbers the values stored
    std::recursive_mutex notifyLock;  // a watcher may set its own name again
  };
  struct Call {
    PropertyWatcher* watcher;
    std::thread::id thread;
  };

  std::map<std::string, PropertyEntry> entries_;
  std::vector<Call> calls_;  // watcher calls in progress
  std::mutex lock_;
  std::condition_variable callEnded_;
};
