// The arrow and the program's own pointing hand, drawn here from a small picture.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/window_local.h"

namespace plat {

// Creates the two pointers on first request, keeps them for the life of the program and records
// which one is selected. The load functions hand out stable handles into one shared set, and
// SetCursor applies a handle to SDL. A handle can exist without an SDL cursor behind it, when
// video is unavailable or creation failed; selecting it still counts as a change and still makes
// the pointer visible.
struct CursorObject {
  SDL_Cursor* sdl = nullptr;  // null where the backend has no pointer (offscreen)
};

namespace {

// 'X' outline, 'o' fill, anything else clear. The hot spot is the fingertip.
constexpr const char* kHandPicture[] = {
    "      XX           ",
    "     XooX          ",
    "     XooX          ",
    "     XooX          ",
    "     XooX          ",
    "     XooXXX        ",
    "     XooXooXXX     ",
    "     XooXooXooXX   ",
    " XXX XooXooXooXoX  ",
    " XooXXooooooooXooX ",
    " XoooXoooooooooooX ",
    "  XooXoooooooooooX ",
    "   XoXoooooooooooX ",
    "   XooooooooooooX  ",
    "    XoooooooooooX  ",
    "    XooooooooooX   ",
    "     XoooooooooX   ",
    "     XoooooooooX   ",
    "      XooooooooX   ",
    "      XXXXXXXXXX   ",
};
constexpr int kHandHotX = 6, kHandHotY = 0;

struct CursorSet {
  std::unique_ptr<CursorObject> arrow, hand;
  CursorHandle current = nullptr;
  bool currentSet = false;
};

CursorSet& Cursors() {
  static CursorSet set;
  return set;
}

SDL_Cursor* MakeHandCursor() {
  constexpr int kSize = 32;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  // Zero alpha everywhere keeps clear whatever the picture, 19 by 20, does not paint on the 32 by
  // 32 surface.
  std::memset(s->pixels, 0, static_cast<size_t>(s->pitch) * kSize);
  int rows = static_cast<int>(sizeof(kHandPicture) / sizeof(kHandPicture[0]));
  for (int y = 0; y < rows && y < kSize; ++y) {
    // The pitch counts bytes, so the row is found before the cast to pixels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; kHandPicture[y][x] && x < kSize; ++x) {
      char c = kHandPicture[y][x];
      if (c == 'X') row[x] = 0xFF000000u;
      else if (c == 'o') row[x] = 0xFFFFFFFFu;
    }
  }
  SDL_Cursor* cursor = SDL_CreateColorCursor(s, kHandHotX, kHandHotY);
  SDL_FreeSurface(s);
  return cursor;
}

}  // namespace

CursorHandle LoadArrowCursor() {
  auto& set = Cursors();
  if (!set.arrow) {
    // The object is stored before SDL is tried, so a failure still yields a non-null handle and is
    // not retried later.
    set.arrow = std::make_unique<CursorObject>();
    if (EnsureVideo()) set.arrow->sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  }
  return set.arrow.get();
}

CursorHandle LoadHandCursor() {
  auto& set = Cursors();
  if (!set.hand) {
    set.hand = std::make_unique<CursorObject>();
    if (EnsureVideo()) set.hand->sdl = MakeHandCursor();
  }
  return set.hand.get();
}

CursorHandle SetCursor(CursorHandle cursor) {
  auto& set = Cursors();
  CursorHandle previous = set.current;
  // Without currentSet a first call with null would look like no change, and the pointer would not
  // be hidden.
  if (set.currentSet && cursor == previous) return previous;
  set.current = cursor;
  set.currentSet = true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return previous;
  if (!cursor) {
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    if (cursor->sdl) SDL_SetCursor(cursor->sdl);
    SDL_ShowCursor(SDL_ENABLE);
  }
  return previous;
}

CursorHandle CurrentCursor() { return Cursors().current; }

}  // namespace plat
