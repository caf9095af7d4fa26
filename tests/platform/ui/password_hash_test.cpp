// Password hashes: what matches, what never does, and salts that differ.
#include <gtest/gtest.h>

#include "platform/ui/password.h"

using namespace plat;

namespace {

// Checks HashPassword and PasswordMatchesHash as a pair: each test makes a hash with the first and
// puts it, or something in its place, to the second. A hash is text that begins with $y$, and the
// tests share no state. Matching is exact to the byte, and input that cannot be used gives an
// empty hash or a plain false.
TEST(PasswordHashTest, MatchesOnlyTheSamePassword) {
  const std::string longer(300, 'x');
  struct Case {
    std::string stored, typed;
    bool match;
  };
  const Case cases[] = {
      {"secret", "secret", true},
      {"secret", "Secret", false},
      {"secret", "secret ", false},
      {"secret", "secre", false},
      {"secret", "", false},
      {"", "", true},
      {"", " ", false},
      {"p\xC3\xA4sswort", "p\xC3\xA4sswort", true},
      {longer, longer, true},
      {longer, longer + "x", false},
  };
  for (const Case& c : cases) {
    std::string hash = HashPassword(c.stored);
    ASSERT_EQ(hash.rfind("$y$", 0), 0u) << c.stored;
    // The password must not show in its own hash. An empty string is found at position 0 of any
    // text, so the empty password searches for a control byte instead.
    EXPECT_EQ(hash.find(c.stored.empty() ? "\x01" : c.stored), std::string::npos);
    EXPECT_EQ(PasswordMatchesHash(c.typed, hash), c.match) << c.stored << " / " << c.typed;
  }
}

TEST(PasswordHashTest, EachHashHasItsOwnSalt) {
  std::string a = HashPassword("same"), b = HashPassword("same");
  EXPECT_NE(a, b);
  EXPECT_TRUE(PasswordMatchesHash("same", a));
  EXPECT_TRUE(PasswordMatchesHash("same", b));
}

TEST(PasswordHashTest, DamagedOrForeignHashesMatchNothing) {
  std::string good = HashPassword("secret");
  const std::string damaged[] = {
      "",
      "secret",                                  // a password stored in the clear
      "$y$",
      good.substr(0, good.size() - 3),           // cut short
      good + "A",                                // grown
      "$1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0",      // an old weak scheme
      "*0",
      std::string("$y$j9T$\0abc", 11),
  };
  for (const std::string& h : damaged) {
    EXPECT_FALSE(PasswordMatchesHash("secret", h)) << h;
    // The empty password is tried too, so that an empty stored hash does not pass for "no password
    // needed".
    EXPECT_FALSE(PasswordMatchesHash("", h)) << h;
  }
  // A zero byte would end a C string early. Hashing refuses it, and the 8 bytes of secret, zero, x
  // must not match as the 6 of secret.
  EXPECT_EQ(HashPassword(std::string("a\0b", 3)), "");
  EXPECT_FALSE(PasswordMatchesHash(std::string("secret\0x", 8), good));
}

}  // namespace
