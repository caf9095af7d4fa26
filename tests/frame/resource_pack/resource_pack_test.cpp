/*
 * Checks reading of a package image: a 12-byte header, a table of 24-byte entries and then the
 * data. Some tests build an image in memory and look names up in it directly. Others write files
 * into a new current folder and let the constructor choose between a package appended to a program
 * and texpk.dat. Damage is done by overwriting single header or table fields, so their byte
 * offsets matter. The last tests follow the lookup chain across plain files, a global hook and the
 * package, and the merging of file listings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frame/resource_pack.h"
#include "platform/sys/paths.h"
#include "test_files.h"

using testfiles::MakePackage;

namespace {

std::string AsText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The names a NUL-separated list holds.
std::vector<std::string> Names(const char* buf) {
  std::vector<std::string> out;
  // An empty name ends the list, so a buffer that starts with a NUL gives an empty vector.
  for (const char* p = buf; *p; p += strlen(p) + 1) out.emplace_back(p);
  return out;
}

}  // namespace

TEST(ResourcePackLookup, NameMatchingRules) {
  auto img = MakePackage({{"CLOUDS.JPG", "c"}, {"land201.jpg", "l"}, {"lower.jpg", "w"},
                          {"exactly16chars.x", "x"}});
  ResourcePack pack(nullptr, img.data(), img.size());
  struct Case { const char* query; int index; } cases[] = {
      {"clouds.jpg", 0},        // stored capitals match lower case in the query
      {"Clouds.jpg", 0},        // and a capital matches itself
      {"land2", 1},             // prefix match
      {"LOWER.JPG", -1},        // stored lower case never matches capitals
      {"land201.jpg ", 1},      // a blank matches the NUL pad
      {"land201.jpgx", -1},     // anything else past the name does not
      {"exactly16chars.x", 3},  // a full 16-byte name has no terminator
      {"exactly16chars.x ", 3}, // past the field the name ends in NULs
      {"missing", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(pack.FindEntry(c.query), c.index) << c.query;
}

TEST(ResourcePackLookup, FirstMatchDecidesAndEmptyEntryIsAbsent) {
  // The search stops at the first name that matches. That entry has no data and counts as absent,
  // and the second one with the same name is not tried instead.
  auto img = MakePackage({{"tex.jpg", ""}, {"tex.jpg", "second"}});
  ResourcePack pack(nullptr, img.data(), img.size());
  EXPECT_EQ(pack.FindEntry("tex.jpg"), -1);
  std::vector<uint8_t> out;
  EXPECT_EQ(pack.ReadEntry(out, "tex.jpg"), 0u);
  EXPECT_TRUE(out.empty());
}

TEST(ResourcePackLookup, EntriesOutsideTheImageAreAbsent) {
  auto img = MakePackage({{"a.jpg", "aaaa"}, {"b.jpg", "bbbb"}});
  // The second entry starts at 12 + 24 = 36, and its offset field follows the 16-byte name, at
  // byte 52. Only b is damaged, so a must stay readable.
  testfiles::PutU32(img, 12 + 24 + 16, 0xFFFFFFF0u);  // b's offset far outside
  ResourcePack pack(nullptr, img.data(), img.size());
  std::vector<uint8_t> out;
  EXPECT_EQ(pack.ReadEntry(out, "a.jpg"), 4u);
  EXPECT_EQ(AsText(out), "aaaa");
  EXPECT_EQ(pack.FindEntry("b.jpg"), -1);
}

TEST(ResourcePackLookup, ReadDirectoryReportsHeaderAndRefusesBadMagic) {
  auto img = MakePackage({{"a", "1"}, {"b", "22"}});
  std::vector<ResourcePackEntry> dir;
  uint32_t total = 0, count = 0;
  ASSERT_EQ(ResourcePack::ReadDirectory(dir, img.data(), img.size(), total, count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(total, img.size());
  // The data starts at 12 + 2 x 24 = 60, and the single byte of "a" puts "b" at 61.
  EXPECT_EQ(dir[1].offset, 12u + 48 + 1);
  // Flipping one bit spoils the magic, and the same operation further down restores it, so that
  // the next refusal can come only from the count.
  img[0] ^= 1;
  EXPECT_EQ(ResourcePack::ReadDirectory(dir, img.data(), img.size(), total, count), -1);
  // A count that runs past the image is refused rather than read beyond it.
  img[0] ^= 1;
  // Byte 8 holds the count. 5000 entries would need 120,000 bytes of table, far more than the
  // image has.
  testfiles::PutU32(img, 8, 5000);
  EXPECT_EQ(ResourcePack::ReadDirectory(dir, img.data(), img.size(), total, count), -1);
  // A bare 12-byte header with a count of 0xFFFFFFFF once sized a 100 GB
  // table before looking at the image.
  std::vector<uint8_t> header(img.begin(), img.begin() + 12);
  testfiles::PutU32(header, 8, 0xFFFFFFFFu);
  EXPECT_EQ(ResourcePack::ReadDirectory(dir, header.data(), header.size(), total, count), -1);
}

class ResourcePackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testfiles::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(dir_));
  }
  void TearDown() override { plat::SetCurrentFolder(saved_); }
  std::string dir_, saved_;
};

TEST_F(ResourcePackFiles, PackageFileIsUsedWhenNothingIsAppended) {
  testfiles::WriteFile(dir_ + "/texpk.dat", MakePackage({{"Mapinfo0.jpg", "map"}}));
  // The program is plain filler with no package in it, so the search fails and texpk.dat is used,
  // which mode 1 reports.
  std::vector<uint8_t> prog(200000, 0x90);
  testfiles::WriteFile(dir_ + "/prog", prog);
  ResourcePack pack("prog", nullptr, 0);
  EXPECT_EQ(pack.mode, 1);
  std::vector<uint8_t> out;
  EXPECT_EQ(pack.LoadNamed(out, "mapinfo0.jpg"), kSourcePackageFile);
  EXPECT_EQ(AsText(out), "map");
}

TEST_F(ResourcePackFiles, PackageFileCountIsCapped) {
  // 12,000 entries in the header: the first 10,000 are read.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 12000; ++i) files.push_back({"f" + std::to_string(i), "x"});
  testfiles::WriteFile(dir_ + "/texpk.dat", MakePackage(files));
  // A program that cannot be opened is no error; the constructor goes on to texpk.dat.
  ResourcePack pack("nonexistent-program", nullptr, 0);
  EXPECT_EQ(pack.mode, 1);
  EXPECT_EQ(pack.count, 10000);
  // The cap cuts between these two names: f9999 is the last of the first 10,000 entries.
  EXPECT_GE(pack.FindEntry("f9999"), 0);
  EXPECT_EQ(pack.FindEntry("f10000"), -1);
}

TEST_F(ResourcePackFiles, AppendedPackageIsFoundBehindJunkAndBrokenCandidates) {
  auto pack1 = MakePackage({{"one.jpg", "111"}, {"two.jpg", "2222"}});
  auto broken = pack1;
  // Byte 28 is the offset field of the first entry. It should be 60, where the data begins, and 61
  // breaks the chain.
  testfiles::PutU32(broken, 12 + 16, 12 + 48 + 1);  // offsets no longer chain
  std::vector<uint8_t> file(100000, 0xAB);
  file.insert(file.end(), broken.begin(), broken.end());
  file.resize(120000, 0xCD);
  // A sound package that does not end at the end of the file is passed over.
  auto inner = MakePackage({{"inner.jpg", "i"}});
  file.insert(file.end(), inner.begin(), inner.end());
  file.resize(150000, 0xCD);
  // This is 150000. The broken package at 100000 and the one at 120000 with filler behind it both
  // have to be skipped to reach it.
  size_t at = file.size();
  file.insert(file.end(), pack1.begin(), pack1.end());
  testfiles::WriteFile(dir_ + "/prog", file);
  testfiles::WriteFile(dir_ + "/texpk.dat", MakePackage({{"one.jpg", "from texpk"}}));

  FILE* f = fopen((dir_ + "/prog").c_str(), "rb");
  long off = -1;
  EXPECT_EQ(ResourcePack::FindAppendedPackage(f, off), 1);
  EXPECT_EQ(off, static_cast<long>(at));
  fclose(f);

  ResourcePack pack("prog", nullptr, 0);
  // Mode 3 stands for an appended package, which wins although a valid texpk.dat lies in the same
  // folder.
  EXPECT_EQ(pack.mode, 3);
  std::vector<uint8_t> out;
  EXPECT_EQ(pack.LoadNamed(out, "two.jpg"), kSourcePackageImage);
  EXPECT_EQ(AsText(out), "2222");
}

TEST_F(ResourcePackFiles, EmptyAppendedPackageIsAcceptedAndNoneFallsBack) {
  std::vector<uint8_t> file(70000, 1);
  // This is the 12-byte header alone with a count of 0. It still counts as found, so the mode is 3
  // and not that of a fallback.
  auto empty = MakePackage({});
  file.insert(file.end(), empty.begin(), empty.end());
  testfiles::WriteFile(dir_ + "/prog", file);
  ResourcePack pack("prog", nullptr, 0);
  EXPECT_EQ(pack.mode, 3);
  EXPECT_EQ(pack.count, 0);

  // A package that claims to run past the end of the file is no package.
  auto big = MakePackage({{"a", "b"}});
  // Byte 4 holds the total size; the real one is 12 + 24 + 1 = 37.
  testfiles::PutU32(big, 4, 5000);
  // Byte 32 is the size field of the only entry. Its data starts at 36, and 36 + 4964 = 5000
  // agrees with the false total, so only the real length of the file gives it away.
  testfiles::PutU32(big, 12 + 20, 5000 - 36);  // chains to the claimed total
  testfiles::WriteFile(dir_ + "/prog2", big);
  FILE* f = fopen((dir_ + "/prog2").c_str(), "rb");
  long off = -1;
  EXPECT_EQ(ResourcePack::FindAppendedPackage(f, off), 0);
  fclose(f);
}

TEST_F(ResourcePackFiles, LoadNamedPrefersPlainFilesThenAircraftThenPackage) {
  auto img = MakePackage({{"tex.jpg", "packed"}, {"air.jpg", "packed air"}});
  ResourcePack pack(nullptr, img.data(), img.size());
  // The file name is in capitals and the query is not, so the search on disk has to ignore case.
  testfiles::WriteFile(dir_ + "/TEX.JPG", {'p', 'l', 'a', 'i', 'n'});
  std::vector<uint8_t> out;
  EXPECT_EQ(pack.LoadNamed(out, "tex.jpg"), kSourcePlainFile);
  EXPECT_EQ(AsText(out), "plain");

  // The hook is a global tried after plain files and before the package. Returning false passes
  // the search on to the package.
  gAircraftTextureLookup = [](std::vector<uint8_t>& o, const char* n) {
    if (strcmp(n, "air.jpg") != 0) return false;
    o.assign({'a', 'c'});
    return true;
  };
  EXPECT_EQ(pack.LoadNamed(out, "air.jpg"), kSourceAircraftPackage);
  EXPECT_EQ(AsText(out), "ac");
  // Clearing the hook brings the packed entry back into view, and keeps the lambda from staying in
  // place for later tests.
  gAircraftTextureLookup = nullptr;
  EXPECT_EQ(pack.LoadNamed(out, "air.jpg"), kSourcePackageImage);
  EXPECT_EQ(pack.LoadNamed(out, "none.jpg"), kSourceNone);
  EXPECT_TRUE(out.empty());
}

TEST_F(ResourcePackFiles, ListFilesMergesPackageEntriesAndStopsOnOverflow) {
  plat::CreateFolder("tem");
  testfiles::WriteFile(dir_ + "/tem/b.tem", {});
  testfiles::WriteFile(dir_ + "/tem/a.tem", {});
  testfiles::WriteFile(dir_ + "/tem/c.txt", {});
  auto img = MakePackage({{"Default2.tem", "x"}, {"CAPS.TEM", "y"}, {"noext", "z"}});
  ResourcePack pack(nullptr, img.data(), img.size());

  char buf[256];
  // The count goes in as the size of the buffer and comes back as the number of names, so it is
  // set again before each call.
  int count = sizeof buf;
  std::string before = plat::GetCurrentFolder();
  EXPECT_EQ(pack.ListFiles("tem", "*.tem", count, buf, 1), 0);
  EXPECT_EQ(count, 3);
  // Files on disk come first, in sorted order, and package entries follow. CAPS.TEM is left out,
  // as the mask does not match capitals in the package.
  EXPECT_EQ(Names(buf), (std::vector<std::string>{"a.tem", "b.tem", "Default2.tem"}));
  // Listing another folder must not leave the current folder changed.
  EXPECT_EQ(plat::GetCurrentFolder(), before);

  // "a.tem" takes 6 bytes and the closing NUL one more, 7 in all. A second name would need 13, so
  // the list stops after the first and the call returns 1.
  count = 9;  // room for "a.tem" only
  memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(pack.ListFiles("tem", "*.tem", count, buf, 1), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Names(buf), (std::vector<std::string>{"a.tem"}));

  count = sizeof buf;
  // With 0 as the last argument Default2.tem is not added, so a missing folder gives an empty list
  // and still returns 0.
  EXPECT_EQ(pack.ListFiles("missing", "*.tem", count, buf, 0), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buf[0], '\0');
}
