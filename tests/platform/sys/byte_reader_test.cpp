/*
 * Runs a little-endian byte reader over small blocks held in memory and checks what it hands out,
 * where it stands and whether it has failed. Good reads advance the position by exactly the width
 * asked for. A read or move past the end returns false, leaves the position where it was and
 * raises a failure flag that later successes do not clear. The tests therefore use a new reader
 * wherever a clean flag matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/sys/byte_reader.h"

namespace {

TEST(ByteReader, ReadsLittleEndianFields) {
  const uint8_t bytes[] = {0x7F,                    // u8
                           0x34, 0x12,              // u16
                           0x78, 0x56, 0x34, 0x12,  // u32
                           0xFE, 0xFF, 0xFF, 0xFF,  // i32 -2
                           0x00, 0x00, 0xC0, 0x3F,  // f32 1.5
                           'a',  'b',  0,    'z',   // fixed string of 4
                           'w',  'x',  'y',  'z'};  // fixed string of 4 without NUL
  plat::ByteReader r(bytes, sizeof bytes);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  int32_t i32 = 0;
  float f32 = 0;
  std::string s1, s2;
  ASSERT_TRUE(r.ReadU8(u8));
  ASSERT_TRUE(r.ReadU16(u16));
  ASSERT_TRUE(r.ReadU32(u32));
  ASSERT_TRUE(r.ReadI32(i32));
  ASSERT_TRUE(r.ReadF32(f32));
  // All four bytes are consumed although the text ends at the NUL. If reading stopped there, the
  // 'z' would become the first character of s2.
  ASSERT_TRUE(r.ReadFixedString(4, s1));
  ASSERT_TRUE(r.ReadFixedString(4, s2));
  EXPECT_EQ(u8, 0x7F);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(f32, 1.5f);
  EXPECT_EQ(s1, "ab");
  EXPECT_EQ(s2, "wxyz");
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.Failed());
}

// Each read one byte short of what it needs: it fails, leaves the output and
// the position alone, and marks the reader failed.
TEST(ByteReader, ShortReadsFailWithoutTouchingOutput) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    size_t available;
    // Each lambda fills its output with 0xAA, tries the read and copies the output to sentinel, so
    // one loop can check outputs of different types.
    bool (*read)(plat::ByteReader&, uint32_t& sentinel);
  };
  const Case cases[] = {
      {"u8", 0, [](plat::ByteReader& r, uint32_t& s) { uint8_t v = 0xAA; bool ok = r.ReadU8(v); s = v; return ok; }},
      {"u16", 1, [](plat::ByteReader& r, uint32_t& s) { uint16_t v = 0xAAAA; bool ok = r.ReadU16(v); s = v; return ok; }},
      {"u32", 3, [](plat::ByteReader& r, uint32_t& s) { uint32_t v = 0xAAAAAAAA; bool ok = r.ReadU32(v); s = v; return ok; }},
      {"i32", 3, [](plat::ByteReader& r, uint32_t& s) { int32_t v = static_cast<int32_t>(0xAAAAAAAA); bool ok = r.ReadI32(v); s = static_cast<uint32_t>(v); return ok; }},
      {"f32", 2, [](plat::ByteReader& r, uint32_t& s) { float v = 0; std::memcpy(&v, "\xAA\xAA\xAA\xAA", 4); bool ok = r.ReadF32(v); std::memcpy(&s, &v, 4); return ok; }},
      {"bytes", 7, [](plat::ByteReader& r, uint32_t& s) { uint8_t v[8]; std::memset(v, 0xAA, 8); bool ok = r.ReadBytes(v, 8); s = v[0] * 0x01010101u; return ok; }},
      {"string", 5, [](plat::ByteReader& r, uint32_t& s) { std::string v = "keep"; bool ok = r.ReadFixedString(6, v); s = v == "keep" ? 0xAAAAAAAAu : 0; return ok; }},
  };
  for (const Case& c : cases) {
    // The window ends where the array ends: with 3 bytes available it holds 6, 7, 8. A read that
    // ran over would leave the array instead of finding more valid bytes.
    plat::ByteReader r(bytes + sizeof bytes - c.available, c.available);
    uint32_t sentinel = 0;
    EXPECT_FALSE(c.read(r, sentinel)) << c.what;
    // Only the low byte is compared because it is the one part that the u8 case shares with the
    // wider ones.
    EXPECT_EQ(sentinel & 0xFFu, 0xAAu) << c.what;
    EXPECT_EQ(r.Position(), 0u) << c.what;
    EXPECT_TRUE(r.Failed()) << c.what;
  }
}

TEST(ByteReader, HugeCountsAndPositionsNeverWrap) {
  const uint8_t bytes[16] = {};
  plat::ByteReader r(bytes, sizeof bytes);
  // Starting at 10 makes the wrap visible: 10 + (max - 5) comes round to 4, which a plain sum
  // check against 16 would accept.
  ASSERT_TRUE(r.Skip(10));
  const size_t huge = std::numeric_limits<size_t>::max();
  EXPECT_FALSE(r.Skip(huge));
  EXPECT_FALSE(r.Skip(huge - 5));  // would wrap back inside if added naively
  std::string s;
  EXPECT_FALSE(r.ReadFixedString(huge, s));
  // 16 is a valid position, the end itself; 17 is the first one refused.
  EXPECT_FALSE(r.Seek(17));
  EXPECT_FALSE(r.Seek(huge));
  EXPECT_EQ(r.Position(), 10u);
  EXPECT_TRUE(r.Failed());
  // The failed flag sticks, but in-range reads still work.
  EXPECT_TRUE(r.Seek(16));
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_TRUE(r.Seek(0));
  EXPECT_TRUE(r.Skip(16));
  EXPECT_TRUE(r.Failed());
}

TEST(ByteReader, EmptyAndNullInput) {
  plat::ByteReader nothing(nullptr, 100);  // a null block holds nothing
  EXPECT_EQ(nothing.Size(), 0u);
  uint8_t v;
  EXPECT_FALSE(nothing.ReadU8(v));
  // Asking for zero bytes succeeds with a null destination, even after the failed read above.
  EXPECT_TRUE(nothing.ReadBytes(nullptr, 0));
  std::string s = "x";
  plat::ByteReader empty("", 0);
  // A zero-length string still counts as a read, so the old "x" is replaced by an empty string.
  EXPECT_TRUE(empty.ReadFixedString(0, s));
  EXPECT_EQ(s, "");
}

}  // namespace
