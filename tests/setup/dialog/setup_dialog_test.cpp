// The install dialog driven headless, as a person would use it.
#include <gtest/gtest.h>

#include "../install/install_fixture.h"
#include "platform/ui/choosers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "setup/setup_dialog.h"

namespace fs = std::filesystem;

namespace {

// Answers the finish box and remembers what it said.
struct FinishBox {
  std::string caption, text;
  int shown = 0;
  // The same driver is called for the setup dialog and for the finish box. Only the latter holds
  // kIdFinishText, so false tells the driver to carry on with the setup steps, and true means the
  // box has been read and closed.
  bool Handle(plat::DialogHandle d) {
    if (!plat::HasDialogItem(d, kIdFinishText)) return false;
    ++shown;
    caption = plat::GetDialogCaption(d);
    text = plat::GetDialogItemText(d, kIdFinishText);
    plat::ClickDialogButton(d, kIdFinish);
    return true;
  }
};

// The hooks are global and their lambdas capture test locals by reference. Clearing them on scope
// exit, also after a fatal assertion, keeps a later test from calling into objects that are gone.
struct Hooks {
  ~Hooks() {
    plat::SetHeadlessDialogDriver(nullptr);
    plat::SetChooserTestHook(nullptr);
    plat::SetMessageBoxTestHook(nullptr);
  }
};

TEST(SetupDialog, InstallsWithTheChosenOptions) {
  InstallFixture fx;
  Hooks hooks;
  FinishBox finish;
  const fs::path target = fx.temp.path() / "Games";
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    if (finish.Handle(d)) return;
    EXPECT_EQ(plat::GetDialogCaption(d), "setup");
    EXPECT_EQ(plat::GetDialogItemText(d, kIdHeading), "Install skyrondo v2.28 screensaver");
    EXPECT_EQ(plat::GetDialogItemText(d, kIdFolder), (fx.data / "Quillmar" / "skyrondo").string());
    // All three boxes start checked, so the single click on kIdDesktop below turns that option
    // off, and the missing desktop file further down proves it.
    for (int id : {kIdStartMenu, kIdDesktop, kIdScreenSaver}) {
      EXPECT_EQ(plat::IsDialogButtonChecked(d, id), plat::BST_CHECKED) << id;
    }
    plat::TypeDialogItemText(d, kIdFolder, target.string());
    plat::ClickDialogButton(d, kIdDesktop);   // no desktop shortcut
    plat::ClickDialogButton(d, kIdInstall);
  });
  SetupDialog dialog;
  EXPECT_EQ(dialog.DoModal(), plat::IDOK);
  // A count of exactly one shows that the box appeared and was not repeated.
  EXPECT_EQ(finish.shown, 1);
  EXPECT_EQ(finish.caption, "Install skyrondo");
  EXPECT_EQ(finish.text, "Installed successfully!");
  // The typed folder is a parent: "Games" becomes "Games/skyrondo", and that longer path is what
  // the registry must hold.
  const fs::path install = target / "skyrondo";
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), install.string());
  EXPECT_TRUE(fs::exists(install / "tem" / "Default2.tem"));
  EXPECT_TRUE(fs::exists(fx.data / "applications" / "skyrondo" / "settings.desktop"));
  EXPECT_FALSE(fs::exists(fx.home / "Desktop" / "skyrondo.desktop"));
  EXPECT_TRUE(fs::exists(fx.data / "skyrondo" / "windows" / "skyrondo.scr"));

  // The next start offers the folder of this install.
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    // The stored path already ends in the product folder, so it is offered unchanged.
    EXPECT_EQ(plat::GetDialogItemText(d, kIdFolder), install.string());
    plat::ClickDialogButton(d, kIdCancel);
  });
  SetupDialog again;
  EXPECT_EQ(again.DoModal(), plat::IDCANCEL);
}

TEST(SetupDialog, BrowseAndRefusedFolders) {
  InstallFixture fx;
  Hooks hooks;
  FinishBox finish;
  std::vector<std::string> boxes;
  // Answers in place of the user, so a refusal cannot block the headless run, and keeps the text
  // for the checks below.
  plat::SetMessageBoxTestHook([&](const char* text, const char*, uint32_t) {
    boxes.push_back(text);
    return plat::IDOK;
  });
  // Empty means the user cancels the chooser. The driver fills it between its two clicks on
  // Browse, so one hook plays both outcomes.
  std::string answer;
  plat::SetChooserTestHook([&](const plat::ChooserRequest& request, plat::ChooserAnswer* out) {
    EXPECT_EQ(request.kind, plat::ChooserKind::kFolder);
    EXPECT_EQ(request.title, "select directory");
    if (answer.empty()) return false;
    out->paths = {answer};
    return true;
  });
  const fs::path chosen = fx.temp.path() / "Chosen";
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    if (finish.Handle(d)) return;
    const std::string before = plat::GetDialogItemText(d, kIdFolder);
    plat::ClickDialogButton(d, kIdBrowse);   // cancelled
    EXPECT_EQ(plat::GetDialogItemText(d, kIdFolder), before);
    answer = chosen.string();
    plat::ClickDialogButton(d, kIdBrowse);
    EXPECT_EQ(plat::GetDialogItemText(d, kIdFolder), chosen.string());

    // A relative folder is refused and the dialog stays.
    plat::TypeDialogItemText(d, kIdFolder, "Games");
    plat::ClickDialogButton(d, kIdInstall);
    EXPECT_FALSE(plat::IsDialogEnded(d));
    // Inside the lambda a failed ASSERT leaves only the driver, not the test; it is needed here to
    // guard boxes[0] on the next line.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("full folder path"), std::string::npos);
    EXPECT_EQ(finish.shown, 0);

    // The refused text is replaced in the same open dialog, which shows that a refusal can be
    // corrected without starting again.
    plat::TypeDialogItemText(d, kIdFolder, chosen.string());
    plat::ClickDialogButton(d, kIdInstall);
  });
  SetupDialog dialog;
  EXPECT_EQ(dialog.DoModal(), plat::IDOK);
  EXPECT_EQ(finish.text, "Installed successfully!");
  EXPECT_TRUE(fs::exists(chosen / "skyrondo" / "skyrondo"));
}

TEST(SetupDialog, CancelInstallsNothing) {
  InstallFixture fx;
  Hooks hooks;
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) { plat::ClickDialogButton(d, kIdCancel); });
  SetupDialog dialog;
  EXPECT_EQ(dialog.DoModal(), plat::IDCANCEL);
  // Cancelling must leave no trace: no installed state, no registry value and no default folder on
  // disk.
  EXPECT_FALSE(dialog.Installed());
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), "<missing>");
  EXPECT_FALSE(fs::exists(fx.data / "Quillmar"));
}

TEST(SetupDialog, FailedStepChangesTheFinishText) {
  InstallFixture fx;
  Hooks hooks;
  FinishBox finish;
  // The fixture builds its installer from this file, which by itself is only filler bytes, so the
  // install fails when it looks for the archive.
  gSetupSourceFile = fx.temp.path() / "setup-program";   // carries no archive
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    if (finish.Handle(d)) return;
    plat::TypeDialogItemText(d, kIdFolder, (fx.temp.path() / "Games").string());
    plat::ClickDialogButton(d, kIdInstall);
  });
  SetupDialog dialog;
  dialog.DoModal();
  EXPECT_EQ(finish.shown, 1);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with this message.
  EXPECT_EQ(finish.text.rfind("Installation failed:\nThe installer carries no usable files", 0), 0u)
      << finish.text;
  EXPECT_FALSE(dialog.Report().Succeeded());
}

}  // namespace
