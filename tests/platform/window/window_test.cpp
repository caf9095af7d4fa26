// Window creation, classes, user data and cursors.
#include "window_fixture.h"

using namespace plat;

namespace {

// Window procedures are plain functions, so what they see goes into globals. The list grows until
// a test clears it.
std::vector<uint32_t> gCreateOrder;
void* gSeenCreateParam = nullptr;

LResult RefusingProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
  // Answering -1 to WM_CREATE refuses the window, and the creating call then gives null.
  if (m == WM_CREATE) return -1;
  return DefaultWindowProc(w, m, wp, lp);
}

LResult OrderProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
  gCreateOrder.push_back(m);
  // For WM_CREATE, lParam points to a structure that starts with the caller's creation parameter,
  // so reading one pointer there is enough.
  if (m == WM_CREATE) gSeenCreateParam = *reinterpret_cast<void**>(lp);
  return DefaultWindowProc(w, m, wp, lp);
}

TEST(WindowCreation, BorderlessTopMostDesktopWindowWithOpenGl) {
  ASSERT_GT(DesktopWidth(), 0);
  ASSERT_GT(DesktopHeight(), 0);
  EXPECT_TRUE(DesktopBitsPerPixel() == 16 || DesktopBitsPerPixel() == 32);

  WindowClass c;
  c.name = "SaverLikeClass";
  c.proc = OrderProc;
  ASSERT_TRUE(RegisterWindowClass(c));
  EXPECT_FALSE(RegisterWindowClass(c));  // names are unique, case ignored
  // Only the address matters: it has to reach WM_CREATE unchanged.
  int param = 5;
  // The class name is in lower case on purpose, to show that the lookup ignores case as
  // registration does.
  WindowHandle w = CreateProgramWindow(WS_EX_TOPMOST, "saverlikeclass", "title",
                                       WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       CW_USEDEFAULT, CW_USEDEFAULT, DesktopWidth(),
                                       DesktopHeight(), nullptr, &param);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gSeenCreateParam, &param);
  ASSERT_GE(gCreateOrder.size(), 3u);
  EXPECT_EQ(gCreateOrder[0], WM_CREATE);
  // WM_CREATE must come first, but WM_SIZE may stand anywhere after it.
  EXPECT_NE(std::find(gCreateOrder.begin(), gCreateOrder.end(), WM_SIZE), gCreateOrder.end());

  SDL_Window* sdl = NativeWindowOf(w);
  ASSERT_NE(sdl, nullptr);
  uint32_t flags = SDL_GetWindowFlags(sdl);
  EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
  Rect client = GetClientArea(w);
  EXPECT_EQ(client.Width(), DesktopWidth());
  EXPECT_EQ(client.Height(), DesktopHeight());
  EXPECT_EQ(GetWindowArea(w).left, 0);

  // Setting answers the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowUserData(w, 1234), 0);
  EXPECT_EQ(GetWindowUserData(w), 1234);
  EXPECT_EQ(WindowFromNumber(WindowNumber(w)), w);
  EXPECT_EQ(WindowFromNumber(0), nullptr);

  EXPECT_FALSE(UnregisterWindowClass("SaverLikeClass"));  // a window of it lives
  // Emptied so that the count below covers the destruction alone.
  gCreateOrder.clear();
  ASSERT_TRUE(DestroyProgramWindow(w));
  ASSERT_EQ(gCreateOrder.size(), 1u);
  EXPECT_EQ(gCreateOrder[0], WM_DESTROY);
  EXPECT_FALSE(IsWindowAlive(w));
  EXPECT_EQ(NativeWindowOf(w), nullptr);
  // The dead handle serves only as a lookup key here, and no number may lead back to it.
  EXPECT_EQ(WindowFromNumber(WindowNumber(w)), nullptr);
  EXPECT_FALSE(DestroyProgramWindow(w));
  // Succeeds now that the class's last window is gone, and leaves the name free again.
  EXPECT_TRUE(UnregisterWindowClass("SaverLikeClass"));
}

TEST(WindowCreation, RefusedCreationAndUnknownClassGiveNoWindow) {
  WindowClass c;
  c.name = "RefusingClass";
  c.proc = RefusingProc;
  ASSERT_TRUE(RegisterWindowClass(c));
  EXPECT_EQ(CreateProgramWindow(0, "RefusingClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateProgramWindow(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr),
            nullptr);
  // A class with a living window cannot be unregistered, so success here also shows that the
  // refused creation left no window behind.
  EXPECT_TRUE(UnregisterWindowClass("RefusingClass"));
}

TEST(Cursors, ArrowAndHandAreDistinctAndSetCursorAnswersThePrevious) {
  CursorHandle arrow = LoadArrowCursor();
  CursorHandle hand = LoadHandCursor();
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(arrow, hand);
  EXPECT_EQ(LoadHandCursor(), hand);
  // The answer is ignored because an earlier test may have left some other cursor set.
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(CurrentCursor(), hand);
}

}  // namespace
