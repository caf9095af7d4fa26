// The run mode's window, framework and loop in one process: the frame is drawn
// while idle, Esc goes through the accelerator table and the close path.
#include <unistd.h>

#include <algorithm>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/shell_local.h"
#include "frame/texture_registry.h"
#include "shell_fixture.h"

using namespace plat;

namespace {

TEST(RunLoop, TheSaverWindowRunsUntilEscapeEndsTheLoop) {
  static const char token = 0;
  gInstance = &token;
  gSettings = new SettingsStore;
  ApplySettingsToGlobals(1, 640, 480, 16, 125);
  ASSERT_EQ(CreateMainWindow(1, nullptr), 1);
  ASSERT_NE(gFramework, nullptr);
  ASSERT_NE(gDeviceObjects, nullptr);
  EXPECT_EQ(SendWindowMessage(gMainWindow, kMsgFrameworkReady, 0, 0), 1);
  EXPECT_EQ(SendWindowMessage(gMainWindow, kMsgGetFramework, 0, 0),
            reinterpret_cast<LResult>(gFramework));
  EXPECT_NE(SendWindowMessage(gMainWindow, kMsgGetBackBuffer, 0, 0), 0);
  Rect client = GetClientArea(gMainWindow);
  EXPECT_EQ(client.Width(), DesktopWidth());
  EXPECT_EQ(client.Height(), DesktopHeight());

  // Before the scene runs, a display change rebuilds instead of closing.
  SendWindowMessage(gMainWindow, WM_DISPLAYCHANGE, 0, 0);
  EXPECT_EQ(gDeviceObjects->rebuildRequested, 0);
  EXPECT_TRUE(IsWindowAlive(gMainWindow));

  WindowHandle window = gMainWindow;
  RenderFramework* framework = gFramework;
  // The texture cap reads the card's total memory, not what is free; a
  // software device's "video memory" is the machine's physical memory.
  const uint64_t total = framework->directDraw->TotalVideoMemory();
  const bool software = !framework->deviceRecord->IsHardware();
  const uint64_t physical =
      static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  PostWindowMessage(window, WM_KEYDOWN, VK_ESCAPE, 1);
  RunMessageLoop();

  // The scene start read the back buffer's size: the wide-screen cut of the client.
  EXPECT_EQ(gBackBufferWidth, client.Width());
  EXPECT_EQ(gBackBufferHeight, static_cast<int>(client.Height() / 1.25f));
  EXPECT_EQ(gVideoMemoryTotal, std::min<uint64_t>(total, 0xFFFFFFFFu));
  if (software) {
    EXPECT_EQ(total, physical);
  }
  EXPECT_NE(gCursors[1], nullptr);
  EXPECT_NE(gCursors[2], nullptr);
  EXPECT_EQ(gExitCode, 0);
  EXPECT_FALSE(IsWindowAlive(window));
  EXPECT_FALSE(gWorld.IsLive());
  EXPECT_FALSE(framework->IsFullyCreated());  // released by the close path
}

}  // namespace

// The run switch hands out texture slots before anything registers a
// texture; without that every registration of the run fails.
TEST(RunLoop, TheRunSwitchMakesTheTextureRegistryUsable) {
  EXPECT_TRUE(plat::Failed(RegisterTextureName("videotex.bmp", 0, 0)))
      << "a process starts with no texture slots";
  ResetTextures();
  EXPECT_EQ(RegisterTextureName("videotex.bmp", 0, 0), plat::kOk);
  EXPECT_NE(FindTextureEntry("videotex.bmp"), nullptr);
}
