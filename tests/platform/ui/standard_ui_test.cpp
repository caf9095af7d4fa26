// Message boxes and choosers without a display.
#include <gtest/gtest.h>

#include "platform/ui/choosers.h"
#include "platform/ui/message_box.h"

using namespace plat;

namespace {

// Runs message boxes and choosers where nobody can answer, then again with a hook that answers in
// the user's place. Without a hook a box prints its caption and text to stderr and returns its
// default button, while a chooser reports cancelled and leaves the caller's variables alone. A
// hook stays set after the call that uses it and refers to locals of its test, so each test
// removes it before it ends.
TEST(MessageBoxTest, HeadlessPrintsAndAnswersTheDefaultButton) {
  struct Case {
    uint32_t flags;
    int answer;
  };
  // The first button is the default unless a flag names another. With MB_YESNOCANCEL the second is
  // No and the third Cancel, so MB_DEFBUTTON3 answers IDCANCEL.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(nullptr, "Uninstall finished !", "skyrondo", c.flags), c.answer)
        << c.flags;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "skyrondo: Uninstall finished !\n");
  }
  ::testing::internal::CaptureStderr();
  // The carriage return is dropped on the way to stderr and the line feed kept.
  ShowMessageBox(nullptr, "This App requires DX 5.0 or greater\r\nin order to run.", "Error", MB_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: This App requires DX 5.0 or greater\nin order to run.\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);  // no crash on null texts
  ::testing::internal::GetCapturedStderr();
}

TEST(MessageBoxTest, TheTestHookSeesAndAnswersEveryBox) {
  std::string seen;
  SetMessageBoxTestHook([&](const char* text, const char* caption, uint32_t flags) {
    seen = std::string(caption) + "|" + text + "|" + std::to_string(flags);
    return IDNO;
  });
  EXPECT_EQ(ShowMessageBox(nullptr, "Replace?", "Save", MB_YESNO), IDNO);
  SetMessageBoxTestHook(nullptr);
  // The 4 is MB_YESNO in decimal: the hook gets the caller's flags unchanged.
  EXPECT_EQ(seen, "Save|Replace?|4");
}

TEST(ChooserTest, HeadlessChoosersAnswerCancelled) {
  // The variables start with recognisable values, so a chooser that cleared or wrote its output on
  // cancel would be noticed.
  std::string folder = "unchanged";
  std::vector<std::string> files{"unchanged"};
  RgbColour colour{1, 2, 3};
  FileChooserOptions options;
  EXPECT_FALSE(ChooseFolder(nullptr, "select directory", &folder));
  EXPECT_FALSE(ChooseOpenFiles(nullptr, options, &files));
  EXPECT_FALSE(ChooseSaveFile(nullptr, options, &folder));
  EXPECT_FALSE(ChooseColour(nullptr, &colour));
  EXPECT_EQ(folder, "unchanged");
  EXPECT_EQ(files, std::vector<std::string>{"unchanged"});
  EXPECT_EQ(colour.red, 1);
}

TEST(ChooserTest, TheTestHookAnswersWithWhatTheCallerAsked) {
  std::vector<ChooserKind> kinds;
  SetChooserTestHook([&](const ChooserRequest& r, ChooserAnswer* a) {
    kinds.push_back(r.kind);
    if (r.kind == ChooserKind::kColour) {
      // The answer arrives filled with the caller's colour, so green goes from 20 to 21 instead of
      // from 0 to 1.
      a->colour.green = static_cast<uint8_t>(a->colour.green + 1);
      return true;
    }
    if (r.kind == ChooserKind::kSaveFile) return false;  // cancelled
    // Two paths are given whatever was asked. The chooser cuts them to fit: one file without
    // multiSelect, both with it, and the first path for a folder.
    a->paths = {"/music/a.mp3", "/music/b.mp3"};
    return true;
  });
  FileChooserOptions options;
  options.title = "Open Audio File";
  std::vector<std::string> files;
  EXPECT_TRUE(ChooseOpenFiles(nullptr, options, &files));
  EXPECT_EQ(files.size(), 1u);  // one file unless several were allowed
  options.multiSelect = true;
  EXPECT_TRUE(ChooseOpenFiles(nullptr, options, &files));
  EXPECT_EQ(files.size(), 2u);
  std::string path = "kept";
  EXPECT_FALSE(ChooseSaveFile(nullptr, options, &path));
  EXPECT_EQ(path, "kept");
  EXPECT_TRUE(ChooseFolder(nullptr, "select directory", &path));
  EXPECT_EQ(path, "/music/a.mp3");
  RgbColour colour{10, 20, 30};
  EXPECT_TRUE(ChooseColour(nullptr, &colour));
  EXPECT_EQ(colour.green, 21);
  SetChooserTestHook(nullptr);
  // Two open requests, one save, one folder and one colour: the cancelled save reached the hook
  // too.
  EXPECT_EQ(kinds.size(), 5u);
}

}  // namespace
