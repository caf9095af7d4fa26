// Accelerator tables and the translation of key presses into characters.
#include <vector>

#include "platform/window/window_local.h"

namespace plat {

// Turns key presses into commands and characters. One path looks a key-down up in a caller's table
// and sends WM_COMMAND straight to the window's procedure; the other works out the typed character
// and posts it to the queue. Both read modifiers through KeyState, which follows the input message
// last removed from the queue, so each must run on that message before the next is taken.
struct AcceleratorObject {
  std::vector<AcceleratorEntry> entries;
};

AcceleratorTable CreateAcceleratorTable(const AcceleratorEntry* entries, size_t count) {
  if (!entries || count == 0) return nullptr;
  auto* table = new AcceleratorObject;
  table->entries.assign(entries, entries + count);
  return table;
}

void DestroyAcceleratorTable(AcceleratorTable table) { delete table; }

static bool Down(uint32_t vk) { return (KeyState(vk) & 0x8000) != 0; }

bool TranslateAcceleratorMessage(WindowHandle window, AcceleratorTable table,
                                 const Message& message) {
  if (!table || !IsWindowAlive(window)) return false;
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL), alt = Down(VK_MENU);
  for (const AcceleratorEntry& e : table->entries) {
    if (!(e.flags & FVIRTKEY) || e.key != message.wParam) continue;
    // Modifiers must match exactly, not merely include the entry's: an entry for Ctrl+S is passed
    // over when Ctrl+Shift+S is pressed.
    if (shift != ((e.flags & FSHIFT) != 0) || ctrl != ((e.flags & FCONTROL) != 0) ||
        alt != ((e.flags & FALT) != 0))
      continue;
    // The 1 in the high word marks a command that came from an accelerator; command 100 arrives as
    // 0x10064.
    SendWindowMessage(window, WM_COMMAND, (WParam{1} << 16) | e.command, 0);
    return true;
  }
  return false;
}

// The character a key press types on a plain keyboard layout, or 0.
static uint32_t CharacterOf(uint32_t vk) {
  bool shift = Down(VK_SHIFT);
  bool caps = (KeyState(VK_CAPITAL) & 1) != 0;
  // Shift and Caps Lock cancel each other, so holding Shift under Caps Lock types a small letter.
  if (vk >= 'A' && vk <= 'Z') return (shift != caps) ? vk : vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9' && !shift) return vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return 0x08;
    case VK_TAB: return '\t';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DIVIDE: return '/';
    case VK_DECIMAL: return '.';
    default: return 0;
  }
}

bool TranslateKeyMessage(const Message& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  // Ctrl together with Alt is AltGr and goes on to the plain lookup; Ctrl+C alone gives 67 - 65 +
  // 1 = 3.
  if (Down(VK_CONTROL) && !Down(VK_MENU)) {
    // Ctrl+letter types the control character, as terminals and dialogs expect.
    if (message.wParam >= 'A' && message.wParam <= 'Z')
      return PostWindowMessage(message.window, WM_CHAR, message.wParam - 'A' + 1, message.lParam);
    return false;
  }
  uint32_t c = CharacterOf(static_cast<uint32_t>(message.wParam));
  if (c == 0) return false;
  uint32_t charMessage = message.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  return PostWindowMessage(message.window, charMessage, c, message.lParam);
}

}  // namespace plat
