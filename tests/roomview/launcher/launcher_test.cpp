#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sys/paths.h"
#include "platform/ui/choosers.h"
#include "platform/ui/dialog.h"
#include "roomview/icon_panel.h"
#include "roomview/program_launcher.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"

namespace fs = std::filesystem;

namespace {

// Processes whose parent is this one, zombies included.
int ChildCount() {
  int count = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold blanks, so read after its ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) ++count;
  }
  return count;
}

// Waits (generously) for a condition; no timing is asserted.
template <typename F>
bool WaitFor(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/sky-launch-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    saved_ = plat::GetCurrentFolder();
    gRoomViewer.DeletePrograms();
    gRoomViewer.DeleteObjects();
    gRoomViewer.panelState = 0;
    gIconPanel.ResetTables();
    gIconPanel.hoveredIcon = -1;
  }
  void TearDown() override {
    plat::SetHeadlessDialogDriver(nullptr);
    plat::SetChooserTestHook(nullptr);
    plat::SetCurrentFolder(saved_);
    gRoomViewer.DeletePrograms();
    gRoomViewer.DeleteObjects();
    gRoomViewer.panelState = 0;
    gIconPanel.ResetTables();
    gIconPanel.hoveredIcon = -1;
    fs::remove_all(root_);
  }
  ProgramEntry* AddProgram(const std::string& name, const std::string& line, const std::string& folder) {
    RoomViewer& v = gRoomViewer;
    auto e = std::make_unique<ProgramEntry>();
    e->displayName = name, e->commandLine = line, e->workingFolder = folder;
    v.programs.resize(static_cast<size_t>(v.programCount) + 1);
    v.programs.push_back(std::move(e));
    return v.programs[static_cast<size_t>(++v.programCount)].get();
  }
  RoomObject* AddLink(int programIndex) {
    RoomViewer& v = gRoomViewer;
    auto o = std::make_unique<RoomObject>();
    o->model = kObjectProgramLink;
    o->programIndex = programIndex;
    v.objects.push_back(std::move(o));
    ++v.objectCount;
    return v.objects.back().get();
  }
  fs::path root_;
  std::string saved_;
};

// A harmless program starts in its folder with its arguments intact; once it
// has ended it is reaped (no zombie stays behind as this process's child).
TEST_F(Launcher, StartsTheProgramInItsFolderAndReapsIt) {
  fs::create_directories(root_ / "Work");
  ProgramEntry* e = AddProgram("touch", R"(/bin/sh -c "pwd > \"$1\"" sh "a b.txt")", (root_ / "Work").string());
  EXPECT_EQ(LaunchProgram(e), 0);
  EXPECT_EQ(gRoomViewer.panelState, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(root_ / "Work" / "a b.txt") && fs::file_size(root_ / "Work" / "a b.txt") > 0; }));
  std::ifstream out(root_ / "Work" / "a b.txt");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, (root_ / "Work").string());
  EXPECT_TRUE(WaitFor([] { return ChildCount() == 0; })) << "the ended child is still this process's";
}

// The link's texts are code page 936: the program gets them as UTF-8.
TEST_F(Launcher, CodePageTextsReachTheProgramAsUtf8) {
  ProgramEntry* e = AddProgram("", "/bin/sh -c \"touch \xC9\xE8\xD6\xC3.txt\"", root_.string());
  ASSERT_EQ(LaunchProgram(e), 0);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(root_ / "\u8bbe\u7f6e.txt"); }));
  EXPECT_TRUE(WaitFor([] { return ChildCount() == 0; }));
}

TEST_F(Launcher, WhatStartsNothing) {
  RoomViewer& v = gRoomViewer;
  EXPECT_EQ(LaunchProgram(nullptr), 1);
  EXPECT_EQ(LaunchProgram(&v.ScratchProgram()), 1);  // the dialog's scratch entry is never started
  v.ScratchProgram().commandLine = "no-such-program-here";
  EXPECT_EQ(LaunchProgram(&v.ScratchProgram()), 1);
  ProgramEntry* empty = AddProgram("empty", "", "");
  EXPECT_EQ(LaunchProgram(empty), 0);
  EXPECT_EQ(v.panelState, 0);
  EXPECT_EQ(v.missingProgram, nullptr);
}

// A program that cannot start opens the not-found panel on its entry; a
// house load (the entries deleted) leaves the panel nothing to point at.
TEST_F(Launcher, AProgramThatCannotStartOpensTheNotFoundPanel) {
  RoomViewer& v = gRoomViewer;
  fs::create_directories(root_ / "Work");
  const struct {
    std::string line, folder;
  } cases[] = {
      {"no-such-program-here /x", ""},
      {R"(C:\Program Files\Nothing\none.exe)", ""},
      {"/bin/true", (root_ / "no such folder").string()},
      {(root_ / "Work").string(), ""},  // a folder is no program
  };
  for (const auto& c : cases) {
    v.panelState = 0;
    v.missingProgram = nullptr;
    ProgramEntry* e = AddProgram("x", c.line, c.folder);
    EXPECT_EQ(LaunchProgram(e), 0);
    EXPECT_EQ(v.panelState, 2) << c.line;
    EXPECT_EQ(v.missingProgram, e) << c.line;
  }
  v.DeletePrograms();
  EXPECT_EQ(v.missingProgram, nullptr);
}

// The dialog as a person fills it: the edits open with the link's texts,
// OK writes them back (as code page 936, at most 255 bytes each).
TEST_F(Launcher, EditingALinkThroughTheDialog) {
  RoomViewer& v = gRoomViewer;
  AddProgram("\xC9\xE8\xD6\xC3", "skyrondo /c", "C:\\sky");
  RoomObject* linked = AddLink(1);
  v.menuTarget = linked;
  std::string seen[3];
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    seen[0] = plat::GetDialogItemText(d, kIdProgramCommandLine);
    seen[1] = plat::GetDialogItemText(d, kIdProgramFolder);
    seen[2] = plat::GetDialogItemText(d, kIdProgramName);
    plat::TypeDialogItemText(d, kIdProgramName, "\u8bbe\u7f6e 2");
    plat::TypeDialogItemText(d, kIdProgramCommandLine, std::string(300, 'x'));
    plat::ClickDialogButton(d, plat::IDOK);
  });
  v.EditProgramEntry();
  EXPECT_EQ(seen[0], "skyrondo /c");
  EXPECT_EQ(seen[1], "C:\\sky");
  EXPECT_EQ(seen[2], "\u8bbe\u7f6e");
  ASSERT_EQ(v.programCount, 1);
  EXPECT_EQ(v.programs[1]->displayName, "\xC9\xE8\xD6\xC3 2");
  EXPECT_EQ(v.programs[1]->commandLine, std::string(255, 'x'));
  EXPECT_EQ(v.programs[1]->workingFolder, "C:\\sky");

  // Cancel changes nothing.
  plat::SetHeadlessDialogDriver([](plat::DialogHandle d) {
    plat::TypeDialogItemText(d, kIdProgramName, "changed");
    plat::ClickDialogButton(d, plat::IDCANCEL);
  });
  v.EditProgramEntry();
  EXPECT_EQ(v.programs[1]->displayName, "\xC9\xE8\xD6\xC3 2");

  // An object without a link gets a new entry of its own; the dialog opens empty.
  RoomObject* bare = AddLink(0);
  v.menuTarget = bare;
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    seen[0] = plat::GetDialogItemText(d, kIdProgramCommandLine);
    plat::TypeDialogItemText(d, kIdProgramCommandLine, "xterm");
    plat::ClickDialogButton(d, plat::IDOK);
  });
  v.EditProgramEntry();
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(v.programCount, 2);
  EXPECT_EQ(bare->programIndex, 2);
  EXPECT_EQ(v.programs[2]->commandLine, "xterm");
  EXPECT_EQ(linked->programIndex, 1);
}

// On the icon board the hovered icon's link is edited; a page icon's link
// lives on the first page whatever page is shown. Without an icon under the
// cursor nothing opens.
TEST_F(Launcher, EditingAnIconOfTheBoard) {
  RoomViewer& v = gRoomViewer;
  IconPanel& board = gIconPanel;
  int shown = 0;
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    ++shown;
    plat::TypeDialogItemText(d, kIdProgramCommandLine, "prog" + std::to_string(shown));
    plat::ClickDialogButton(d, plat::IDOK);
  });
  v.panelState = 6;
  board.TurnToPage(2);
  board.hoveredIcon = 3;
  v.EditProgramEntry();
  EXPECT_EQ(board.programIndex[50 + 3], 1);
  board.hoveredIcon = 22;  // a page icon
  v.EditProgramEntry();
  EXPECT_EQ(board.programIndex[22], 2);
  EXPECT_EQ(board.programIndex[50 + 22], 0);
  board.hoveredIcon = 3;  // its link exists now: edited in place
  v.EditProgramEntry();
  EXPECT_EQ(v.programCount, 2);
  EXPECT_EQ(v.programs[1]->commandLine, "prog3");

  board.hoveredIcon = -1;
  v.menuTarget = AddLink(0);  // a stale menu target does not stand in for an icon
  v.EditProgramEntry();
  v.panelState = 0;
  v.menuTarget = nullptr;
  v.EditProgramEntry();
  EXPECT_EQ(shown, 3);
}

// Browse: the chosen program (quoted when its path has blanks) and its
// folder; a cancelled chooser leaves the edits alone.
TEST_F(Launcher, BrowseFillsTheProgramAndItsFolder) {
  RoomViewer& v = gRoomViewer;
  v.menuTarget = AddLink(0);
  std::string answer = "/opt/My Tools/run me";
  plat::SetChooserTestHook([&](const plat::ChooserRequest& r, plat::ChooserAnswer* a) {
    EXPECT_EQ(r.kind, plat::ChooserKind::kOpenFiles);
    if (answer.empty()) return false;
    a->paths = {answer};
    return true;
  });
  plat::SetHeadlessDialogDriver([](plat::DialogHandle d) {
    plat::ClickDialogButton(d, kIdProgramBrowse);
    plat::ClickDialogButton(d, plat::IDOK);
  });
  v.EditProgramEntry();
  ASSERT_EQ(v.programCount, 1);
  EXPECT_EQ(v.programs[1]->commandLine, "\"/opt/My Tools/run me\"");
  EXPECT_EQ(v.programs[1]->workingFolder, "/opt/My Tools");

  answer.clear();
  v.EditProgramEntry();
  EXPECT_EQ(v.programs[1]->commandLine, "\"/opt/My Tools/run me\"");
  EXPECT_EQ(v.programs[1]->workingFolder, "/opt/My Tools");
}

TEST(AddObjectStrip, ModelOfEachSlot) {
  const struct {
    float scroll;
    int k, n, model;
  } cases[] = {
      {-100.0f, 0, 19, 13},  // (-100 rem 19) + 18
      {-100.0f, 5, 19, 18},  // -95: (0) + 18
      {-100.0f, 39, 19, 14}, // -61: -4 + 18
      {0.0f, 0, 19, 0},
      {3.7f, 20, 19, 4},     // 23 mod 19
      {-0.5f, 0, 5, 0},      // trunc(-0.5) is 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(StripModelIndex(c.scroll, c.k, c.n), c.model) << c.scroll << " " << c.k;
}

TEST(AddObjectStrip, ThumbnailScale) {
  EXPECT_FLOAT_EQ(ThumbnailScale({1.0f, 1.0f, 1.0f}), 0.3f);
  EXPECT_FLOAT_EQ(ThumbnailScale({0.1f, 0.1f, 0.1f}), 2.0f);
  EXPECT_FLOAT_EQ(ThumbnailScale({0.25f, 0.5f, 0.25f}), 1.0f);  // within every band
  EXPECT_FLOAT_EQ(ThumbnailScale({0.25f, 3.0f, 0.25f}), 0.2f);  // the tallest axis decides
}

}  // namespace
