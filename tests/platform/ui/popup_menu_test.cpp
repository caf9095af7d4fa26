// Popup menus: building, sub-menu ownership, and the command that reaches the
// owner window when an item is chosen.
#include <gtest/gtest.h>

#include "platform/ui/popup_menu.h"

using namespace plat;

namespace {

// Builds small menus and checks what can be read from them, who frees them and where a chosen
// command goes. PlayerMenu gives both tests the same bar, whose one sub-menu has four items. For
// the choice a hook stands in for the user: TrackPopupMenu calls it with the menu shown, and the
// id it returns decides the answer and whether WM_COMMAND is queued for the owner.
MenuHandle PlayerMenu() {
  return CreateMenuFromTemplate({
      {0, "mp3player",
       {{40082, "Previous", {}}, {40083, "Play", {}}, {0, "", {}}, {40087, "Open Files", {}}}},
  });
}

TEST(PopupMenuTest, TemplatesBuildItemsSeparatorsAndSubMenus) {
  MenuHandle bar = PlayerMenu();
  ASSERT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetMenuItemId(bar, 0), kMenuSubMenuId);
  EXPECT_EQ(GetMenuItemText(bar, 0), "mp3player");
  MenuHandle popup = GetSubMenu(bar, 0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(GetMenuItemId(popup, 1), 40083u);
  EXPECT_EQ(GetMenuItemId(popup, 2), 0u);  // separator
  EXPECT_EQ(GetSubMenu(popup, 1), nullptr);
  EXPECT_TRUE(AppendMenuItem(popup, 40188, "Hide Player Buttons"));
  EXPECT_EQ(GetMenuItemText(popup, 4), "Hide Player Buttons");
  // Positions outside 0 to 4 answer 0 or an empty text. A separator's id is 0 as well, so the id
  // alone does not tell the two apart.
  EXPECT_EQ(GetMenuItemId(popup, 9), 0u);
  EXPECT_EQ(GetMenuItemText(popup, -1), "");

  // A sub-menu belongs to its parent: it is freed with it and only once.
  EXPECT_FALSE(DestroyMenu(popup));
  // The bar already holds popup, so this would make a menu contain itself.
  EXPECT_FALSE(AppendSubMenu(popup, bar, "cycle"));
  MenuHandle other = CreatePopupMenu();
  EXPECT_FALSE(AppendSubMenu(other, popup, "taken"));
  EXPECT_FALSE(AppendMenuItem(other, 0, "no id"));
  EXPECT_TRUE(DestroyMenu(bar));
  // The old handle is still recognised as dead after its parent was freed: the count is -1, not 0
  // as for an empty menu.
  EXPECT_EQ(GetMenuItemCount(popup), -1);
  EXPECT_FALSE(DestroyMenu(bar));
  // The refused appends left this menu without a parent, so the caller still has to free it.
  EXPECT_TRUE(DestroyMenu(other));
}

TEST(PopupMenuTest, TheChosenCommandReachesTheOwner) {
  WindowClass c;
  c.name = "MenuOwnerClass";
  c.proc = [](WindowHandle w, uint32_t m, WParam wp, LParam lp) -> LResult {
    return DefaultWindowProc(w, m, wp, lp);
  };
  ASSERT_TRUE(RegisterWindowClass(c));
  WindowHandle owner =
      CreateProgramWindow(0, "MenuOwnerClass", "owner", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  MenuHandle bar = PlayerMenu();
  MenuHandle popup = GetSubMenu(bar, 0);

  // Headless with nobody to choose: nothing chosen, nothing posted.
  Message m;
  EXPECT_EQ(TrackPopupMenu(popup, 10, 10, owner), 0u);
  EXPECT_FALSE(PeekQueueMessage(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));

  struct Case {
    uint32_t pick;
    bool returnCommand;
    uint32_t answer;
    bool posted;
  };
  const Case cases[] = {
      {40087, false, 40087, true},
      {40083, true, 40083, false},  // the caller takes the command itself
      {12345, false, 0, false},     // not an item of this menu
      {0, false, 0, false},         // dismissed
  };
  for (const Case& k : cases) {
    bool activeInside = false;
    // The hook refers to activeInside, which ends with this round, so it must be replaced or
    // removed before another menu is tracked.
    SetPopupMenuTestHook([&](MenuHandle shown) {
      activeInside = IsModalUiActive();
      EXPECT_EQ(shown, popup);
      return k.pick;
    });
    EXPECT_EQ(TrackPopupMenu(popup, 10, 10, owner, k.returnCommand), k.answer) << k.pick;
    EXPECT_TRUE(activeInside);
    // PM_REMOVE takes the command out of the queue; left there, it would be counted for the next
    // case.
    bool got = PeekQueueMessage(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE);
    EXPECT_EQ(got, k.posted) << k.pick;
    if (got) {
      EXPECT_EQ(LowWord(m.wParam), k.pick);
      // A high word of 0 marks a command from a menu; an accelerator's command has 1 there.
      EXPECT_EQ(HighWord(m.wParam), 0);
    }
  }
  SetPopupMenuTestHook(nullptr);
  EXPECT_FALSE(IsModalUiActive());
  DestroyMenu(bar);
  DestroyProgramWindow(owner);
  UnregisterWindowClass("MenuOwnerClass");
}

}  // namespace
