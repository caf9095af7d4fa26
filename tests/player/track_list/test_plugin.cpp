// A metadata plug-in for the tests: fills the title from the URL. Built
// twice, once answering the engine's interface version and once another.
#include <cstdio>
#include <cstring>

#include "player/plugin_api.h"

namespace {
int32_t Read(void*, const char* url, PluginMetaData* out) {
  snprintf(out->title, sizeof out->title, "title of %s", url);
  out->year = 1999;
  return 0;
}
int32_t Priority(void*) { return 5; }
void Destroy(void*) {}
const PluginObject kObject = {kPluginInterfaceVersion, nullptr, &Destroy, &Read, &Priority,
                              nullptr, nullptr, nullptr};
}  // namespace

extern "C" uint32_t PluginInterfaceVersion() { return TEST_PLUGIN_VERSION; }
extern "C" const PluginObject* Initialize(void*) { return &kObject; }
extern "C" const char* PluginProductName() { return "Test titles"; }
