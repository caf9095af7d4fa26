// The popup menu model; shown through GTK when a display exists.
#include "platform/ui/popup_menu.h"

#include <memory>

#include "platform/ui/ui_local.h"

namespace plat {
namespace {

// Menus form a tree of MenuObject nodes whose handles are raw pointers, so the functions taking
// one check it against the LiveMenus registry before reading its fields. AppendSubMenu hands a
// menu over to its parent, and from then on it is freed by DestroyMenu on the root. TrackPopupMenu
// gets a choice from the test hook or GTK, checks it against the tree, then returns it and may
// post it to the owner.
PopupMenuTestHook gMenuHook;

LiveHandles<MenuObject>& LiveMenus() {
  static LiveHandles<MenuObject> live;
  return live;
}

bool IsMenu(MenuHandle menu) { return LiveMenus().Has(menu); }

// The pointer leads into the entries vector, so use it before anything is appended to that menu.
const MenuEntry* EntryAt(MenuHandle menu, int position) {
  if (!IsMenu(menu) || position < 0 || position >= static_cast<int>(menu->entries.size())) {
    return nullptr;
  }
  return &menu->entries[position];
}

// True when the id names an item somewhere in the menu.
bool HasCommand(MenuHandle menu, uint32_t id) {
  for (const MenuEntry& e : menu->entries) {
    // A submenu entry is judged by its children, not by its own id. Id 0 belongs to separators and
    // means no choice, so it never matches.
    if (e.subMenu ? HasCommand(e.subMenu, id) : (e.id == id && id != 0)) return true;
  }
  return false;
}

}  // namespace

MenuHandle CreatePopupMenu() {
  auto* m = new MenuObject;
  LiveMenus().Add(m);
  return m;
}

MenuHandle CreateMenuFromTemplate(const std::vector<MenuTemplateItem>& items) {
  MenuHandle m = CreatePopupMenu();
  for (const MenuTemplateItem& item : items) {
    if (!item.children.empty()) {
      AppendSubMenu(m, CreateMenuFromTemplate(item.children), item.text);
    } else if (item.id == 0 && item.text.empty()) {
      AppendMenuSeparator(m);
    } else {
      AppendMenuItem(m, item.id, item.text);
    }
  }
  return m;
}

// A menu inside another is refused, since its parent's entry would keep pointing at freed memory.
bool DestroyMenu(MenuHandle menu) {
  if (!IsMenu(menu) || menu->owned) return false;
  std::vector<MenuHandle> all{menu};
  // Gathers the whole tree before deleting, because a node's entries are needed to find its
  // children. A root holding A and B, with C inside A, gives root, A, B, C. The loop uses an index
  // since push_back may move the vector's storage.
  for (size_t i = 0; i < all.size(); ++i) {
    for (const MenuEntry& e : all[i]->entries) {
      if (e.subMenu) all.push_back(e.subMenu);
    }
  }
  for (MenuHandle m : all) {
    LiveMenus().Remove(m);
    delete m;
  }
  return true;
}

bool AppendMenuItem(MenuHandle menu, uint32_t id, const std::string& text) {
  // Both refused ids are taken: 0 marks a separator and kMenuSubMenuId a submenu.
  if (!IsMenu(menu) || id == 0 || id == kMenuSubMenuId) return false;
  menu->entries.push_back(MenuEntry{id, text, nullptr});
  return true;
}

bool AppendMenuSeparator(MenuHandle menu) {
  if (!IsMenu(menu)) return false;
  menu->entries.push_back(MenuEntry{0, std::string(), nullptr});
  return true;
}

bool AppendSubMenu(MenuHandle menu, MenuHandle subMenu, const std::string& text) {
  // A submenu may have one parent only; with two, destroying both trees would delete it twice.
  if (!IsMenu(menu) || !IsMenu(subMenu) || subMenu->owned || subMenu == menu) return false;
  // A menu cannot hold one of its own ancestors.
  for (MenuHandle up = menu; up; up = up->parent) {
    if (up == subMenu) return false;
  }
  subMenu->owned = true;
  subMenu->parent = menu;
  menu->entries.push_back(MenuEntry{kMenuSubMenuId, text, subMenu});
  return true;
}

int GetMenuItemCount(MenuHandle menu) {
  // -1 tells an unknown handle from an empty menu, which gives 0.
  return IsMenu(menu) ? static_cast<int>(menu->entries.size()) : -1;
}

uint32_t GetMenuItemId(MenuHandle menu, int position) {
  const MenuEntry* e = EntryAt(menu, position);
  // 0 stands for a separator as well as for a bad menu or position.
  return e ? e->id : 0;
}

std::string GetMenuItemText(MenuHandle menu, int position) {
  const MenuEntry* e = EntryAt(menu, position);
  return e ? e->text : std::string();
}

MenuHandle GetSubMenu(MenuHandle menu, int position) {
  const MenuEntry* e = EntryAt(menu, position);
  return e ? e->subMenu : nullptr;
}

void SetPopupMenuTestHook(PopupMenuTestHook hook) {
  SetHeadlessHookInstalled(kHookMenu, hook != nullptr);
  gMenuHook = std::move(hook);
}

uint32_t TrackPopupMenu(MenuHandle menu, int32_t screenX, int32_t screenY, WindowHandle owner,
                        bool returnCommand) {
  if (!IsMenu(menu) || menu->entries.empty()) return 0;
  uint32_t chosen = 0;
  {
    // The scope ends before the choice is checked and posted.
    ModalUiScope modal;
    if (gMenuHook) {
      // A copy, so the hook may replace gMenuHook while it runs.
      PopupMenuTestHook hook = gMenuHook;
      chosen = hook(menu);
    } else if (HasDisplay()) {
      chosen = GtkTrackPopupMenu(menu, screenX, screenY, owner);
    }
  }
  // Only ids the menu holds can come back, whatever the hook answered.
  if (chosen != 0 && (!IsMenu(menu) || !HasCommand(menu, chosen))) chosen = 0;
  // The choice is returned either way; returnCommand only holds back the WM_COMMAND message.
  if (chosen != 0 && !returnCommand && owner) {
    PostWindowMessage(owner, WM_COMMAND, MakeWParam(static_cast<uint16_t>(chosen), 0), 0);
  }
  return chosen;
}

}  // namespace plat
