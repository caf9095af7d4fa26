// The standard choosers: GTK when a display exists, "cancelled" headless.
#include "platform/ui/choosers.h"

#include "platform/ui/ui_local.h"

namespace plat {
namespace {

ChooserTestHook gChooserHook;

// Asks the test hook; false when there is none or it cancelled.
bool AskHook(ChooserKind kind, const std::string& title, const FileChooserOptions* options,
             ChooserAnswer* answer) {
  if (!gChooserHook) return false;
  ChooserRequest request;
  request.kind = kind;
  request.title = title;
  request.options = options;
  // Running a copy lets the hook call SetChooserTestHook itself without destroying the function
  // that is executing.
  ChooserTestHook hook = gChooserHook;
  return hook(request, answer);
}

}  // namespace

void SetChooserTestHook(ChooserTestHook hook) {
  // Tested before the move, which may leave hook empty. An installed hook makes HasDisplay answer
  // false, which steers the choosers to AskHook.
  SetHeadlessHookInstalled(kHookChooser, hook != nullptr);
  gChooserHook = std::move(hook);
}

bool ChooseFolder(UiOwner owner, const std::string& title, std::string* path) {
  if (!path) return false;
  // Lives until return, so the display path and the test hook both run inside the modal scope.
  ModalUiScope modal;
  if (HasDisplay()) return GtkChooseFolder(owner, title, path);
  ChooserAnswer answer;
  // An accepted answer without a usable first path counts as cancelled and leaves *path alone.
  if (!AskHook(ChooserKind::kFolder, title, nullptr, &answer) || answer.paths.empty() ||
      answer.paths[0].empty()) {
    return false;
  }
  *path = answer.paths[0];
  return true;
}

bool ChooseOpenFiles(UiOwner owner, const FileChooserOptions& options,
                     std::vector<std::string>* paths) {
  if (!paths) return false;
  ModalUiScope modal;
  if (HasDisplay()) return GtkChooseFiles(owner, options, false, paths);
  ChooserAnswer answer;
  if (!AskHook(ChooserKind::kOpenFiles, options.title, &options, &answer) ||
      answer.paths.empty()) {
    return false;
  }
  // paths is not empty here, so this only shortens it: three names from the hook become the first
  // one.
  if (!options.multiSelect) answer.paths.resize(1);
  *paths = std::move(answer.paths);
  return true;
}

bool ChooseSaveFile(UiOwner owner, const FileChooserOptions& options, std::string* path) {
  if (!path) return false;
  ModalUiScope modal;
  if (HasDisplay()) {
    std::vector<std::string> paths;
    // The helper is shared with opening and fills a list, of which saving takes the first entry;
    // an empty list counts as cancelled.
    if (!GtkChooseFiles(owner, options, true, &paths) || paths.empty()) return false;
    *path = paths[0];
    return true;
  }
  ChooserAnswer answer;
  if (!AskHook(ChooserKind::kSaveFile, options.title, &options, &answer) ||
      answer.paths.empty() || answer.paths[0].empty()) {
    return false;
  }
  *path = answer.paths[0];
  return true;
}

bool ChooseColour(UiOwner owner, RgbColour* colour) {
  if (!colour) return false;
  ModalUiScope modal;
  if (HasDisplay()) return GtkChooseColour(owner, colour);
  ChooserAnswer answer;
  // Seeded so that a hook which accepts without setting a colour leaves *colour as it was.
  answer.colour = *colour;
  if (!AskHook(ChooserKind::kColour, std::string(), nullptr, &answer)) return false;
  *colour = answer.colour;
  return true;
}

}  // namespace plat
