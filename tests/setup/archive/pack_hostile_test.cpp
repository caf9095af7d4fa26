// Damaged and hostile archives are refused whole, and nothing is ever
// written outside the folder chosen for extraction.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "setup/pack_archive.h"
#include "test_tree.h"

namespace fs = std::filesystem;

namespace {

// p/{a.txt, d/{b.txt, e/{c.txt}}, z.txt}: entries 0..6.
std::vector<uint8_t> GoodArchive(const fs::path& work) {
  // The archive is built from src, so good.pck beside it stays out of its own contents. The four
  // files give 13 data bytes, hello at offset 0, world at 5, ! at 10 and zz at 11, so the whole
  // file is 44 + 7 * 96 + 13 = 729 bytes. The table of damaged cases depends on these numbers.
  const fs::path root = work / "src" / "p";
  WriteText(root / "a.txt", "hello");
  WriteText(root / "d" / "b.txt", "world");
  WriteText(root / "d" / "e" / "c.txt", "!");
  WriteText(root / "z.txt", "zz");
  PackArchive pack;
  EXPECT_TRUE(pack.BuildFromFolder(work / "src", "p"));
  EXPECT_TRUE(pack.Write(work / "good.pck"));
  return ReadBytes(work / "good.pck");
}

// Byte offset of directory entry i: a 44-byte header, then 96 bytes for each entry, so Entry(6) is
// 620 and the data begins where Entry(7) would be, at 716.
constexpr size_t Entry(int i) { return 44 + 96 * static_cast<size_t>(i); }
// Offsets of the eight 32-bit words that follow the 64-byte name. In a file's entry kA is its
// offset in the data area and kB its size; in a folder's entry they count its direct children. The
// last four hold entry indices, where 0 stands for no link, since entry 0 is the root.
enum Field { kSum = 64, kIsFolder = 68, kA = 72, kB = 76, kNext = 80, kPrev = 84, kParent = 88, kFirst = 92 };

// The field is zeroed first so that no tail of the old name survives a shorter one. A name of 64
// bytes fills it completely and leaves no NUL, which one of the cases relies on.
void SetName(std::vector<uint8_t>& b, int entry, const std::string& name) {
  std::memset(b.data() + Entry(entry), 0, 64);
  std::memcpy(b.data() + Entry(entry), name.data(), std::min<size_t>(name.size(), 64));
}

using Mutation = std::function<void(std::vector<uint8_t>&)>;
// The lambda captures copies, because the mutations are kept in a table and run long after this
// call has returned.
Mutation Put(int entry, Field field, uint32_t value) {
  return [=](std::vector<uint8_t>& b) { PutLe32(b, Entry(entry) + field, value); };
}
Mutation Name(int entry, std::string name) {
  return [=](std::vector<uint8_t>& b) { SetName(b, entry, name); };
}

struct Hostile {
  const char* what;
  Mutation mutate;
};

// Each case breaks one rule in a fresh copy of the good archive. For instance, a.txt with next = 6
// leaves entries 2 to 5 unreached, b.txt with offset 0 shares the bytes of a.txt, and a count of 8
// needs a directory up to byte 812 in a 729-byte file.
const Hostile kHostile[] = {
    {"parent-folder name", Name(2, "..")},
    {"current-folder name", Name(2, ".")},
    {"traversal name", Name(1, "../../escaped.txt")},
    {"absolute name", Name(1, "/tmp/escaped.txt")},
    {"backslash traversal", Name(1, "..\\..\\escaped.txt")},
    {"empty name", Name(1, "")},
    {"root named ..", Name(0, "..")},
    {"root with a separator", Name(0, "x/../..")},
    {"name without its NUL", Name(1, std::string(64, 'a'))},
    {"sibling loop", Put(6, kNext, 1)},
    {"folder that contains itself", Put(4, kFirst, 4)},
    {"sibling past the table", Put(6, kNext, 500)},
    {"child past the table", Put(4, kFirst, 0xFFFFFFFFu)},
    {"skipped entry", Put(1, kNext, 6)},
    {"huge entry count", [](auto& b) { PutLe32(b, 32, 0xFFFFFFFFu); }},
    {"entry count past the directory", [](auto& b) { PutLe32(b, 32, 8); }},
    {"size past the end", Put(6, kB, 1000)},
    {"offset past the end", Put(6, kA, 0xFFFFFFF0u)},
    {"overlapping data", Put(3, kA, 0)},
    {"total length too long", [](auto& b) { PutLe32(b, 28, Le32(b, 28) + 1); }},
    {"total length short", [](auto& b) { PutLe32(b, 28, 44); }},
    {"cut inside the data", [](auto& b) { b.resize(b.size() - 3); }},
    {"cut inside the directory", [](auto& b) { b.resize(100); }},
    {"cut inside the header", [](auto& b) { b.resize(30); }},
    {"folder stored as a file", Put(2, kIsFolder, 0)},
    {"file stored as a folder", Put(1, kIsFolder, 1)},
    {"unknown kind", Put(1, kIsFolder, 2)},
    {"name twice in a folder", Name(6, "a.txt")},
    {"wrong folder counts", Put(0, kA, 9)},
    {"wrong parent", Put(3, kParent, 0)},
    {"wrong previous sibling", Put(6, kPrev, 1)},
    {"magic word changed", [](auto& b) { b[5] ^= 1; }},
};

// What lies in work/ apart from the extraction target.
std::map<std::string, std::string> Outside(const fs::path& work) {
  auto all = Snapshot(work);
  // Paths are relative to work/, so a prefix test is enough to drop the extraction folder and all
  // it holds.
  std::erase_if(all, [](const auto& kv) { return kv.first.rfind("target", 0) == 0; });
  return all;
}

TEST(PackHostile, RefusedWholeWithNothingWritten) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.what);
    TempFolder temp;
    std::vector<uint8_t> bytes = GoodArchive(temp.path());
    h.mutate(bytes);
    WriteBytes(temp.path() / "bad.pck", bytes);
    fs::create_directories(temp.path() / "target");
    // Taken after bad.pck is written, so that any later difference comes from the reader.
    const auto before = Outside(temp.path());

    PackArchive reader;
    // The return value is the number of entries, and 0 means refused. The extraction calls below
    // are made on this refused reader on purpose: they must fail too and leave the target empty.
    EXPECT_EQ(reader.OpenAppended(temp.path() / "bad.pck"), 0u);
    EXPECT_FALSE(reader.Error().empty());
    EXPECT_FALSE(reader.ExtractAll(temp.path() / "target"));
    EXPECT_FALSE(reader.ExtractEntry(temp.path() / "target" / "one", "a.txt"));
    EXPECT_TRUE(Snapshot(temp.path() / "target").empty());
    EXPECT_EQ(Outside(temp.path()), before);
  }
}

// Byte sums are checked before anything is written, so a damaged archive
// leaves an earlier install exactly as it was.
TEST(PackHostile, WrongByteSumLeavesEarlierInstallAlone) {
  // The first case turns the last z of z.txt from 0x7A into 0x3A, so the sum falls by 64. The
  // second leaves the data alone and replaces the stored sum of world, which is 552.
  const std::pair<const char*, Mutation> cases[] = {
      {"data byte changed", [](auto& b) { b[b.size() - 1] ^= 0x40; }},
      {"sum word changed", Put(3, kSum, 12345)},
  };
  for (const auto& [what, mutate] : cases) {
    SCOPED_TRACE(what);
    TempFolder temp;
    std::vector<uint8_t> bytes = GoodArchive(temp.path());
    PackArchive good;
    ASSERT_EQ(good.OpenAppended(temp.path() / "good.pck"), 7u);
    ASSERT_TRUE(good.ExtractAll(temp.path() / "target"));
    const auto installed = Snapshot(temp.path() / "target");

    mutate(bytes);
    WriteBytes(temp.path() / "bad.pck", bytes);
    PackArchive reader;
    // Opening checks the structure but not the byte sums, so the count is still 7 and the failure
    // has to come from the extraction.
    ASSERT_EQ(reader.OpenAppended(temp.path() / "bad.pck"), 7u);   // the directory is sound
    EXPECT_FALSE(reader.ExtractAll(temp.path() / "target"));
    EXPECT_NE(reader.Error().find("byte sum"), std::string::npos) << reader.Error();
    EXPECT_EQ(Snapshot(temp.path() / "target"), installed);
  }
  // The same rule for a single entry: a wrong sum must not leave even a partial output file.
  TempFolder temp;
  std::vector<uint8_t> bytes = GoodArchive(temp.path());
  Put(3, kSum, 1)(bytes);
  WriteBytes(temp.path() / "bad.pck", bytes);
  PackArchive reader;
  ASSERT_EQ(reader.OpenAppended(temp.path() / "bad.pck"), 7u);
  EXPECT_FALSE(reader.ExtractEntry(temp.path() / "one", "b.txt"));
  EXPECT_FALSE(fs::exists(temp.path() / "one"));
}

// Links planted in the target never lead extraction out of it.
TEST(PackHostile, LinksInTheTargetAreNotFollowed) {
  TempFolder temp;
  GoodArchive(temp.path());
  const fs::path outside = temp.path() / "outside";
  WriteText(outside / "victim", "keep me");

  // A link in place of a folder of the tree: refused.
  fs::create_directories(temp.path() / "target" / "p");
  // If this link were followed, b.txt and the folder e would land in outside/.
  fs::create_directory_symlink(outside, temp.path() / "target" / "p" / "d");
  PackArchive reader;
  // One reader serves all three attempts, so a refused extraction must leave it usable.
  ASSERT_EQ(reader.OpenAppended(temp.path() / "good.pck"), 7u);
  EXPECT_FALSE(reader.ExtractAll(temp.path() / "target"));
  EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>{{"victim", "keep me"}}));

  // A link in place of the root folder: refused.
  TempFolder second;
  fs::create_directory_symlink(outside, second.path() / "p");
  EXPECT_FALSE(reader.ExtractAll(second.path()));
  EXPECT_EQ(Snapshot(outside).size(), 1u);

  // A link in place of a file: the link is replaced, its target untouched.
  fs::remove(temp.path() / "target" / "p" / "d");
  // Creating the link throws if a.txt already exists, so this step also needs the refused attempt
  // above to have left no a.txt behind, although that entry comes before d.
  fs::create_symlink(outside / "victim", temp.path() / "target" / "p" / "a.txt");
  ASSERT_TRUE(reader.ExtractAll(temp.path() / "target")) << reader.Error();
  EXPECT_FALSE(fs::is_symlink(temp.path() / "target" / "p" / "a.txt"));
  EXPECT_EQ(Snapshot(temp.path() / "target" / "p").at("a.txt"), "hello");
  EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>{{"victim", "keep me"}}));
}

// Single-bit changes of the header and of every directory field (and the
// start of each name) are either refused or still extract inside the target.
TEST(PackHostile, BitFlipsNeverEscapeTheTarget) {
  TempFolder temp;
  const std::vector<uint8_t> good = GoodArchive(temp.path());
  std::vector<size_t> offsets;
  for (size_t at = 0; at < kPackHeaderSize; ++at) offsets.push_back(at);
  for (int e = 0; e < 7; ++e) {
    // The first eight name bytes matter because one bit can make a separator: in a.txt, flipping
    // bit 0 of the dot (0x2E) gives a slash (0x2F).
    for (size_t at = 0; at < 8; ++at) offsets.push_back(Entry(e) + at);
    for (size_t at = 64; at < 96; ++at) offsets.push_back(Entry(e) + at);
  }
  // Only names are compared here, folders included, since the content of good.pck changes on every
  // round.
  auto names = [](const fs::path& root) {
    std::set<std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      const std::string rel = item.path().lexically_relative(root).string();
      if (rel.rfind("target", 0) != 0) out.insert(rel);
    }
    return out;
  };
  const auto before = names(temp.path());
  const fs::path target = temp.path() / "target";
  for (size_t at : offsets) {
    for (int bit : {0, 1, 3, 5, 7}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] ^= static_cast<uint8_t>(1u << bit);
      // A fresh file each time: overwriting one makes some file systems flush.
      fs::remove(temp.path() / "good.pck");
      WriteBytes(temp.path() / "good.pck", bytes);
      PackArchive reader;
      if (reader.OpenAppended(temp.path() / "good.pck") == 0) continue;
      // The result is ignored because both success and refusal are allowed; what counts is the
      // comparison of names that follows.
      reader.ExtractAll(target);
      ASSERT_EQ(names(temp.path()), before) << "byte " << at << " bit " << bit;
      // The target is removed so that leftovers of one flip cannot influence the next.
      fs::remove_all(target);
    }
  }
}

}  // namespace
