#include "player/engine_arguments.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/sys/process.h"

namespace {

bool IsOption(const char* arg) { return arg[0] == '-' || arg[0] == '/'; }

// The letters the saver acts on as its first argument (see the shell).
bool IsSaverSwitch(const char* arg) {
  const char* p = arg;
  while (*p == '-' || *p == '/') ++p;
  return p != arg && *p && std::strchr("CcPpbSsUua", *p) != nullptr;
}

// A window handle as the saver's preview and settings switches carry it.
bool IsHandle(const char* arg) {
  if (!*arg) return false;
  for (const char* p = arg; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// The engine's own help test: "-help", "/help", "--help".
bool IsHelpRequest(const char* arg) {
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
  if (kind != '-' && kind != 'h') return false;
  return strcasecmp(arg + 1, "help") == 0 || (arg[1] && strcasecmp(arg + 2, "help") == 0);
}

// The engine's user-interface option, which takes the next argument.
bool IsUiOption(const char* arg) {
  return std::tolower(static_cast<unsigned char>(arg[1])) == 'u' && arg[1] &&
         (arg[2] == 'i' || arg[2] == 'I');
}

}  // namespace

std::vector<char*> FilterEngineArguments(int argc, char** argv) {
  std::vector<char*> kept;
  if (argc < 1 || !argv || !argv[0]) return kept;
  kept.push_back(argv[0]);
  int i = 1;
  if (i < argc && argv[i] && IsSaverSwitch(argv[i])) {
    ++i;
    if (i < argc && argv[i] && IsHandle(argv[i])) ++i;
  }
  for (; i < argc; ++i) {
    char* arg = argv[i];
    if (!arg || !*arg) continue;
    if (IsOption(arg) && IsHelpRequest(arg)) continue;
    if (IsOption(arg) && IsUiOption(arg)) {
      if (i + 1 >= argc) continue;  // without its name it would end the engine
      kept.push_back(arg);
      kept.push_back(argv[++i]);
      continue;
    }
    kept.push_back(arg);
  }
  return kept;
}

const std::vector<char*>& ProcessEngineArguments() {
  static std::once_flag once;
  static std::vector<char*> arguments;
  std::call_once(once, [] {
    arguments = FilterEngineArguments(plat::ProcessArgumentCount(), plat::ProcessArgumentVector());
  });
  return arguments;
}
