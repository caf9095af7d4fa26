/*
 * Finds plug-in libraries on disk, loads them and keeps those that speak this engine's interface
 * version. Scan walks the preference folders with the Begin, Next and End calls, and each accepted
 * library goes to the list as an entry that owns its module handle.
 */
#include "player/plugin_registry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>

#include "player/engine_errors.h"
#include "player/player_prefs.h"

namespace {
constexpr size_t kPathSize = 260;

// Puts exactly one slash between the parts: "/a/" with "/b" and "/a" with "b" both give "/a/b". An
// empty second part adds none.
std::string Join(const std::string& a, const std::string& b) {
  if (!a.empty() && a.back() == '/') return b.empty() || b[0] != '/' ? a + b : a + b.substr(1);
  return b.empty() || b[0] == '/' ? a + b : a + "/" + b;
}
}  // namespace

PluginEntry::~PluginEntry() {
  // Function pointers taken from the library, initialize included, are invalid after this.
  if (module) dlclose(module);
}

int32_t PluginScanner::Scan(const char* folder, const char* pattern, PluginList* list,
                            PlayerPrefs* prefs) {
  if (!folder || !pattern || !list || !prefs) return kError_NoFilesFound;
  char dir[kPathSize];
  if (prefs->BeginPluginDirs(dir, sizeof dir) != 1) return kError_NoFilesFound;
  int32_t loaded = 0;
  int32_t rc = kError_Success;
  do {
    const std::string base = Join(dir, folder);
    if (base.size() < kPathSize) {
      std::vector<std::string> names;
      if (DIR* d = opendir(base.c_str())) {
        while (dirent* e = readdir(d))
          if (fnmatch(pattern, e->d_name, FNM_CASEFOLD) == 0) names.push_back(e->d_name);
        closedir(d);
      }
      // readdir promises no order; sorting makes the load order repeatable.
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        const std::string full = Join(base, name);
        if (full.size() >= kPathSize) continue;
        // Owns the module from dlopen on, so each later continue also unloads the library.
        auto entry = std::make_unique<PluginEntry>();
        entry->path = full;
        entry->fileName = entry->description = name;
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
        entry->module = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!entry->module) continue;
        auto version = reinterpret_cast<PluginVersionEntry>(
            dlsym(entry->module, "PluginInterfaceVersion"));
        auto init = reinterpret_cast<PluginInitializeEntry>(dlsym(entry->module, "Initialize"));
        // A library built for another interface is not ours to call.
        if (!init || !version || version() != kPluginInterfaceVersion) continue;
        entry->initialize = init;
        if (auto product = reinterpret_cast<PluginProductNameEntry>(
                dlsym(entry->module, "PluginProductName"))) {
          const char* text = product();
          if (text && *text) entry->description = text;
        }
        list->Add(std::move(entry));
        ++loaded;
      }
    }
    rc = prefs->NextPluginDir(dir, sizeof dir);
  } while (rc != kError_NoMoreLibDirs);
  prefs->EndPluginDirs();
  // After a successful load this is kError_NoMoreLibDirs, the code that ended the loop, not
  // kError_Success.
  return loaded ? rc : kError_NoFilesFound;
}
