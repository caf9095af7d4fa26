#pragma once
// The standard choosers: a folder, files to open (one or several), a file to
// save, a colour. Each is modal and answers false when cancelled; without a
// display each answers "cancelled" (unless a test hook answers).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace plat {

struct FileFilter {
  std::string name;      // "MPEG Audio Streams (.mp1, .mp2, .mp3, .mpp)"
  std::string patterns;  // "*.mp1;*.mp2;*.mp3;*.mpp", matched ignoring case
};

struct FileChooserOptions {
  std::string title;
  std::vector<FileFilter> filters;
  int filterIndex = 0;           // the filter selected at first
  std::string initialFolder;     // empty: the chooser's own choice
  std::string initialName;       // save: the proposed name
  std::string defaultExtension;  // save: appended to a name typed without one
  bool multiSelect = false;      // open: several files may be chosen
};

struct RgbColour {
  uint8_t red = 0, green = 0, blue = 0;
};

// The chosen folder's path.
bool ChooseFolder(UiOwner owner, const std::string& title, std::string* path);
// Full paths of the chosen existing files (one unless multiSelect).
bool ChooseOpenFiles(UiOwner owner, const FileChooserOptions& options,
                     std::vector<std::string>* paths);
// The path to write; an existing file is only answered after the person agreed
// to replace it.
bool ChooseSaveFile(UiOwner owner, const FileChooserOptions& options, std::string* path);
// Starts on *colour; on OK *colour holds the choice.
bool ChooseColour(UiOwner owner, RgbColour* colour);

// Tests: answers the choosers headless. The hook gets the kind of request and
// its options and fills in the answer; returning false means cancelled.
enum class ChooserKind { kFolder, kOpenFiles, kSaveFile, kColour };
struct ChooserRequest {
  ChooserKind kind = ChooserKind::kFolder;
  std::string title;
  const FileChooserOptions* options = nullptr;  // file choosers only
};
struct ChooserAnswer {
  std::vector<std::string> paths;  // folder and save: the first
  RgbColour colour;                // colour: starts as the initial colour
};
using ChooserTestHook = std::function<bool(const ChooserRequest&, ChooserAnswer*)>;
void SetChooserTestHook(ChooserTestHook hook);

}  // namespace plat
