/*
 * Keeps one process-wide list of resource tables, guarded by a lock, and finds entries by type and
 * name, ignoring case. Tables are held by pointer, not copied, so they must outlive the lookups
 * and the results.
 */
#include "platform/sys/embedded_resources.h"

#include <mutex>
#include <strings.h>
#include <vector>

namespace plat {
namespace {

struct Tables {
  std::mutex lock;
  std::vector<std::pair<const EmbeddedResource*, size_t>> list;
};

// Built on first use, so tables can be registered during static initialisation.
Tables& AllTables() {
  static Tables t;
  return t;
}

}  // namespace

void RegisterEmbeddedResources(const EmbeddedResource* table, size_t count) {
  Tables& t = AllTables();
  std::lock_guard<std::mutex> g(t.lock);
  t.list.emplace_back(table, count);
}

const EmbeddedResource* FindEmbeddedResource(const char* type, const char* name) {
  if (!type || !name) return nullptr;
  Tables& t = AllTables();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& [table, count] : t.list) {
    for (size_t i = 0; i < count; ++i) {
      if (strcasecmp(table[i].type, type) == 0 && strcasecmp(table[i].name, name) == 0)
        return &table[i];
    }
  }
  return nullptr;
}

}  // namespace plat
