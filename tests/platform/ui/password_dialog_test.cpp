// The screen-saver password in the registry store, verified and changed
// through its dialogs driven headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/sys/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/password.h"

using namespace plat;

namespace {

class SaverPasswordTest : public ::testing::Test {
 protected:
  // Each test has a store of its own: the suite's tests run side by side.
  void SetUp() override {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    config = std::filesystem::path(home) /
             (std::string("password-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ReloadRegistryForTesting();
    SetMessageBoxTestHook([this](const char* text, const char*, uint32_t) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetHeadlessDialogDriver(nullptr);
    SetMessageBoxTestHook(nullptr);
    ReloadRegistryForTesting();
    std::filesystem::remove_all(config);
  }

  // Verifies with a person who types this and presses OK (or Cancel).
  int VerifyTyping(const std::string& typed, int button = IDOK) {
    shown = 0;
    SetHeadlessDialogDriver([&, typed, button](DialogHandle d) {
      ++shown;
      TypeDialogItemText(d, kIdPassword, typed);
      ClickDialogButton(d, button);
    });
    return VerifySaverPassword(nullptr);
  }

  struct Attempt {
    std::string old, fresh, confirm;
  };
  // Runs the change dialog through the attempts in order, then Cancel.
  int Change(const std::vector<Attempt>& attempts) {
    SetHeadlessDialogDriver([&, attempts](DialogHandle d) {
      oldEnabled = IsDialogItemEnabled(d, kIdOldPassword);
      for (const Attempt& a : attempts) {
        TypeDialogItemText(d, kIdOldPassword, a.old);
        TypeDialogItemText(d, kIdNewPassword, a.fresh);
        TypeDialogItemText(d, kIdConfirmPassword, a.confirm);
        ClickDialogButton(d, IDOK);
        if (IsDialogEnded(d)) return;
        // A refused attempt leaves nothing typed behind.
        EXPECT_EQ(GetDialogItemText(d, kIdNewPassword), "");
      }
      ClickDialogButton(d, IDCANCEL);
    });
    return ChangeSaverPasswordDialog(nullptr);
  }

  std::string StoredHash() {
    std::string hash;
    ReadRegistryString(kRegistryCurrentUser, kSaverPasswordKey, kSaverPasswordHashValue, &hash);
    return hash;
  }

  std::filesystem::path config;
  std::vector<std::string> boxes;
  int shown = 0;
  bool oldEnabled = true;
};

// The saver's close guard and change switch take these as plain functions.
static_assert(std::is_same_v<decltype(&VerifySaverPassword), int (*)(WindowHandle)>);
static_assert(std::is_same_v<decltype(&ChangeSaverPasswordDialog), int (*)(WindowHandle)>);

TEST_F(SaverPasswordTest, WithoutAPasswordWantedOrSetEveryCloseIsAllowed) {
  EXPECT_EQ(VerifyTyping("anything"), 1);  // no ScreenSaveUsePassword at all
  WriteRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverUsePasswordValue, 0);
  EXPECT_EQ(VerifyTyping("anything"), 1);
  WriteRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverUsePasswordValue, 1);
  EXPECT_EQ(VerifyTyping("anything"), 1);  // asked for, but none was ever set
  EXPECT_EQ(shown, 0);
}

TEST_F(SaverPasswordTest, OnlyTheRightPasswordAllowsClosing) {
  ASSERT_TRUE(SetSaverPassword("open sesame"));
  EXPECT_TRUE(SaverPasswordWanted());
  std::string hash = StoredHash();
  EXPECT_EQ(hash.rfind("$y$", 0), 0u);
  EXPECT_EQ(hash.find("sesame"), std::string::npos);

  struct Case {
    std::string typed;
    int button, answer;
  };
  const Case cases[] = {
      {"open sesame", IDOK, 1},
      {"Open sesame", IDOK, 0},
      {"open sesame ", IDOK, 0},
      {"", IDOK, 0},
      {"open sesame", IDCANCEL, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VerifyTyping(c.typed, c.button), c.answer) << c.typed << " " << c.button;
    EXPECT_EQ(shown, 1);
  }
  // Nobody to answer (no display, no driver): closing is refused.
  SetHeadlessDialogDriver(nullptr);
  EXPECT_EQ(VerifySaverPassword(nullptr), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaverPasswordTest, ADamagedStoredHashMatchesNothingButCanBeReplaced) {
  WriteRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverUsePasswordValue, 1);
  WriteRegistryString(kRegistryCurrentUser, kSaverPasswordKey, kSaverPasswordHashValue, "letmein");
  EXPECT_EQ(VerifyTyping("letmein"), 0);
  EXPECT_EQ(shown, 1);
  WriteRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverPasswordHashValue, 7);
  EXPECT_EQ(VerifyTyping(""), 0);

  // It cannot guard its own change, or the person could never get out.
  EXPECT_EQ(Change({{"", "fresh", "fresh"}}), 1);
  EXPECT_FALSE(oldEnabled);
  EXPECT_EQ(VerifyTyping("fresh"), 1);
}

TEST_F(SaverPasswordTest, ChangingAsksForTheOldPasswordAndTheNewOneTwice) {
  // First password: nothing to confirm.
  EXPECT_EQ(Change({{"", "first", "first"}}), 1);
  EXPECT_FALSE(oldEnabled);
  EXPECT_TRUE(SaverPasswordWanted());
  EXPECT_EQ(VerifyTyping("first"), 1);

  // Wrong old password, then mismatched new ones: refused with a message each,
  // the dialog stays; the third attempt stores.
  EXPECT_EQ(Change({{"wrong", "second", "second"},
                    {"first", "second", "secnod"},
                    {"first", "second", "second"}}),
            1);
  EXPECT_TRUE(oldEnabled);
  EXPECT_EQ(boxes, (std::vector<std::string>{"The old password is not correct.",
                                             "The new passwords do not match. Type them again."}));
  EXPECT_EQ(VerifyTyping("second"), 1);
  EXPECT_EQ(VerifyTyping("first"), 0);

  // Cancel changes nothing.
  std::string before = StoredHash();
  EXPECT_EQ(Change({{"wrong", "third", "third"}}), 0);
  EXPECT_EQ(StoredHash(), before);

  // An empty new password removes it and stops asking.
  EXPECT_EQ(Change({{"second", "", ""}}), 1);
  EXPECT_FALSE(SaverPasswordWanted());
  EXPECT_EQ(StoredHash(), "");
  EXPECT_EQ(VerifyTyping("anything"), 1);
  EXPECT_EQ(shown, 0);
}

}  // namespace
