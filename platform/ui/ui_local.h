#pragma once
// For the files of platform/ui only: the dialog model's objects, the view
// interface the GTK side implements, and the GTK entry points.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/ui/choosers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/property_sheet.h"

namespace plat {

// Handles given out and not yet freed, so that a stale handle fails instead
// of touching freed memory.
template <typename T>
class LiveHandles {
 public:
  void Add(T* p) { live_.insert(p); }
  void Remove(T* p) { live_.erase(p); }
  bool Has(const T* p) const { return p && live_.count(const_cast<T*>(p)) != 0; }

 private:
  std::unordered_set<T*> live_;
};

struct ListItem {
  std::string text;
  intptr_t data = 0;
  bool selected = false;
};

struct Control {
  ControlTemplate tmpl;
  std::string text;
  bool enabled = true;
  int checked = BST_UNCHECKED;
  std::vector<ListItem> items;
  int topIndex = 0;
  int horizontalExtent = 0;
  TrackbarState trackbar;
};

// What changed in a control, for the view.
enum ControlChange : uint32_t {
  kChangeText = 1u << 0,
  kChangeEnabled = 1u << 1,
  kChangeCheck = 1u << 2,
  kChangeItems = 1u << 3,
  kChangeSelection = 1u << 4,
  kChangeTrackbar = 1u << 5,
  kChangeTopIndex = 1u << 6,
};

// A view shows a dialog model and follows its changes. The model calls it;
// it never calls back into the model from these.
class DialogView {
 public:
  virtual ~DialogView() = default;
  virtual void ControlChanged(size_t index, uint32_t changes) = 0;
  virtual void CaptionChanged() = 0;
  virtual void Ended() = 0;
};

struct DialogObject {
  DialogTemplate tmpl;
  std::string caption;
  DialogProc proc;
  std::vector<Control> controls;
  DialogHandle parent = nullptr;
  PropertySheetObject* sheet = nullptr;  // the sheet when this is a page
  bool ended = false;
  intptr_t result = 0;
  intptr_t userData = 0;
  intptr_t messageResult = 0;
  bool centred = false;
  bool topmost = false;
  DialogView* view = nullptr;
};

struct PropertySheetObject {
  PropertySheetHeader header;
  std::vector<DialogHandle> pages;  // null until created
  int current = -1;
  bool applyEnabled = false;
  bool ended = false;
  intptr_t result = 0;
};

struct MenuEntry {
  uint32_t id = 0;  // 0 separator, kMenuSubMenuId sub-menu
  std::string text;
  MenuObject* subMenu = nullptr;
};

struct MenuObject {
  std::vector<MenuEntry> entries;
  MenuObject* parent = nullptr;
  bool owned = false;  // a sub-menu, freed with its parent
};

// Dialog model internals shared with the property sheet and the view.
Control* FindControl(DialogHandle dialog, int id);
// Builds the model without sending WM_INITDIALOG.
DialogHandle NewDialogObject(const DialogTemplate& tmpl, DialogProc proc, DialogHandle parent);
// Sends a notification WM_COMMAND for a control.
void NotifyCommand(DialogHandle dialog, int id, uint16_t code);

// Every modal dialog, box or chooser is wrapped in the window layer's
// ModalUiScope (platform/window/window.h), so that the focus it takes does
// not count as the saver losing activation.
// Test hooks force the headless path while any is installed.
enum HeadlessHook : uint32_t {
  kHookDialog = 1u << 0,
  kHookSheet = 1u << 1,
  kHookMessageBox = 1u << 2,
  kHookChooser = 1u << 3,
  kHookMenu = 1u << 4,
};
void SetHeadlessHookInstalled(uint32_t hook, bool installed);
bool HeadlessForcedForTesting();

// ---- GTK side (platform/ui/gtk), only called when HasDisplay() ----
bool GtkStartOnDisplay();
void GtkRunModalDialog(UiOwner owner, DialogHandle dialog);
void GtkRunPropertySheet(UiOwner owner, PropertySheetObject* sheet);
int GtkMessageBox(UiOwner owner, const char* text, const char* caption, uint32_t flags);
bool GtkChooseFolder(UiOwner owner, const std::string& title, std::string* path);
bool GtkChooseFiles(UiOwner owner, const FileChooserOptions& options, bool save,
                    std::vector<std::string>* paths);
bool GtkChooseColour(UiOwner owner, RgbColour* colour);
// Answers the chosen command id, 0 when the menu was dismissed.
uint32_t GtkTrackPopupMenu(MenuHandle menu, int32_t screenX, int32_t screenY, WindowHandle owner);

}  // namespace plat
