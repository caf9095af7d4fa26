#pragma once
// Popup menus: items with command ids, separators and sub-menus, shown at a
// screen point. The chosen item's command reaches the owner window as
// WM_COMMAND (low word the id, high word 0), posted after the menu closed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace plat {

struct MenuObject;
using MenuHandle = MenuObject*;

// A menu written down in code: a separator has id 0 and no text; an entry
// with children is a sub-menu.
struct MenuTemplateItem {
  uint32_t id = 0;
  std::string text;
  std::vector<MenuTemplateItem> children;
};

MenuHandle CreatePopupMenu();
MenuHandle CreateMenuFromTemplate(const std::vector<MenuTemplateItem>& items);
// Frees the menu and its sub-menus. A sub-menu belongs to its parent.
bool DestroyMenu(MenuHandle menu);

bool AppendMenuItem(MenuHandle menu, uint32_t id, const std::string& text);
bool AppendMenuSeparator(MenuHandle menu);
// The parent takes the sub-menu over; it must not belong to another menu.
bool AppendSubMenu(MenuHandle menu, MenuHandle subMenu, const std::string& text);

int GetMenuItemCount(MenuHandle menu);  // -1 for no menu
// Id of the item at a position: 0 for a separator, kMenuSubMenuId for a sub-menu.
constexpr uint32_t kMenuSubMenuId = 0xFFFFFFFFu;
uint32_t GetMenuItemId(MenuHandle menu, int position);
std::string GetMenuItemText(MenuHandle menu, int position);
MenuHandle GetSubMenu(MenuHandle menu, int position);  // null when no sub-menu there

// Shows the menu at a screen point until an item is chosen or the menu is
// dismissed; answers the chosen id (0 for none) and posts it to the owner
// unless returnCommand is set. Without a display nothing is chosen.
uint32_t TrackPopupMenu(MenuHandle menu, int32_t screenX, int32_t screenY, WindowHandle owner,
                        bool returnCommand = false);

// Tests: chooses for the person (answer an id of the menu, or 0). Installing
// one forces the headless path; nullptr removes it.
using PopupMenuTestHook = std::function<uint32_t(MenuHandle menu)>;
void SetPopupMenuTestHook(PopupMenuTestHook hook);

}  // namespace plat
