// Packing a known tree gives the documented bytes; unpacking gives the tree back.
#include <gtest/gtest.h>

#include "setup/install.h"
#include "setup/pack_archive.h"
#include "test_tree.h"

namespace fs = std::filesystem;

namespace {

// prod/ with nested folders, an empty folder, a zero-size file, files of
// exactly one copy chunk and just over one, and dot-names that stay out.
struct Fixture {
  // Must stay the first member: members are initialised in order of declaration, and root is built
  // from temp.path().
  TempFolder temp;
  fs::path root = temp.path() / "src" / "prod";
  // The contents are kept so that tests can work out sums, offsets and the expected data area
  // without reading the files again.
  std::vector<uint8_t> readme, f15, f16, tem, zz;

  Fixture() {
    const std::string html = "<html>hi</html>";
    readme.assign(html.begin(), html.end());
    f15 = Pattern(300, 1);
    f16 = Pattern(kPackCopyChunk, 2);
    tem = Pattern(kPackCopyChunk + 7, 3);
    zz = {'z', 'z'};
    WriteBytes(root / "Readme.htm", readme);
    WriteBytes(root / "aircraft" / "F15.cu", f15);
    WriteBytes(root / "aircraft" / "F16.cu", f16);
    fs::create_directories(root / "empty");
    WriteBytes(root / "tem" / "Default2.tem", tem);
    WriteBytes(root / "tem" / "inner" / "k.bin", {});
    WriteBytes(root / "zz.txt", zz);
    WriteText(root / ".dot", "x");
    WriteText(root / ".dotdir" / "q", "q");
    WriteText(root / "tem" / ".hidden", "h");
  }
};

// The sum is kept modulo 2^32, as unsigned arithmetic wraps.
uint32_t Sum(const std::vector<uint8_t>& bytes) {
  uint32_t s = 0;
  for (uint8_t b : bytes) s += b;
  return s;
}

TEST(PackLayout, SmallTreeIsByteExact) {
  Fixture fx;
  PackArchive pack;
  ASSERT_TRUE(pack.BuildFromFolder(fx.root.parent_path(), "prod")) << pack.Error();
  const fs::path out = fx.temp.path() / "prod.pck";
  ASSERT_TRUE(pack.Write(out)) << pack.Error();
  const std::vector<uint8_t> bytes = ReadBytes(out);

  const uint8_t magic[24] = {0xDC, 0x8A, 0x67, 0x15, 0x55, 0x78, 0x56, 0x22,
                             0xAA, 0x6D, 0x35, 0xF3, 0x59, 0x34, 0xA2, 0xEE,
                             0x0C, 0x3B, 0x45, 0x41, 0x1A, 0xA8, 0x6C, 0x16};
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_TRUE(std::equal(magic, magic + 24, bytes.begin()));
  // The root and the ten entries below it; the dot-names are not counted.
  const uint32_t count = 11;
  const uint32_t dataBytes = 15 + 300 + kPackCopyChunk + kPackCopyChunk + 7 + 0 + 2;
  EXPECT_EQ(Le32(bytes, 24), 0u);
  // The stored length covers header, directory and data. The first two take 44 + 96 * 11 = 1100
  // bytes.
  EXPECT_EQ(Le32(bytes, 28), 44 + 96 * count + dataBytes);
  EXPECT_EQ(Le32(bytes, 32), count);
  EXPECT_EQ(Le32(bytes, 36), 0u);
  EXPECT_EQ(Le32(bytes, 40), 0u);
  ASSERT_EQ(bytes.size(), 44 + 96 * count + dataBytes);

  // Members follow the order of the words on disk. In a file's row a is the data offset and b the
  // size; in a sub-folder's row a counts its folders and b its files. The links are entry indices,
  // with 0 for none.
  struct Row {
    const char* name;
    uint32_t sum, folder, a, b, next, prev, parent, first;
  };
  // Data offset of entry 7, Default2.tem, after the three files packed before it.
  const uint32_t o7 = 15 + 300 + kPackCopyChunk;
  // Entries run depth first, siblings in byte order, so Readme.htm comes before aircraft. The root
  // row differs from other folders: its folder word is 0, its first link is 0 although its
  // children begin at entry 1, and its counts are the other way round, 2 files and then 3 folders.
  // The empty k.bin takes no space, so zz.txt has the same offset.
  const Row rows[] = {
      {"prod", 0, 0, 2, 3, 0, 0, 0, 0},
      {"Readme.htm", Sum(fx.readme), 0, 0, 15, 2, 0, 0, 0},
      {"aircraft", 0, 1, 0, 2, 5, 1, 0, 3},
      {"F15.cu", Sum(fx.f15), 0, 15, 300, 4, 0, 2, 0},
      {"F16.cu", Sum(fx.f16), 0, 315, kPackCopyChunk, 0, 3, 2, 0},
      {"empty", 0, 1, 0, 0, 6, 2, 0, 0},
      {"tem", 0, 1, 1, 1, 10, 5, 0, 7},
      {"Default2.tem", Sum(fx.tem), 0, o7, kPackCopyChunk + 7, 8, 0, 6, 0},
      {"inner", 0, 1, 0, 1, 0, 7, 6, 9},
      {"k.bin", 0, 0, o7 + kPackCopyChunk + 7, 0, 0, 0, 8, 0},
      {"zz.txt", Sum(fx.zz), 0, o7 + kPackCopyChunk + 7, 2, 0, 6, 0, 0},
  };
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].name);
    const size_t at = 44 + 96 * i;
    // All 64 bytes are taken, not just the text up to the NUL, so that stray bytes in the padding
    // would show.
    std::string name(bytes.begin() + at, bytes.begin() + at + 64);
    std::string expected(rows[i].name);
    expected.resize(64, '\0');   // NUL-terminated and zero-filled
    EXPECT_EQ(name, expected);
    const uint32_t fields[8] = {rows[i].sum, rows[i].folder, rows[i].a,      rows[i].b,
                                rows[i].next, rows[i].prev,  rows[i].parent, rows[i].first};
    for (int f = 0; f < 8; ++f) EXPECT_EQ(Le32(bytes, at + 64 + 4 * f), fields[f]) << "field " << f;
  }
  // Data area: every file in directory order, back to back.
  std::vector<uint8_t> data;
  // k.bin is left out because it adds no bytes.
  for (const auto* part : {&fx.readme, &fx.f15, &fx.f16, &fx.tem, &fx.zz}) {
    data.insert(data.end(), part->begin(), part->end());
  }
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 44 + 96 * count));

  // Packing again gives the same bytes.
  PackArchive again;
  // Without a name the builder takes the only sub-folder of src, which is prod again, so this also
  // checks that both ways of calling it agree.
  ASSERT_TRUE(again.BuildFromFolder(fx.root.parent_path()));
  const fs::path second = fx.temp.path() / "second.pck";
  ASSERT_TRUE(again.Write(second));
  EXPECT_EQ(ReadBytes(second), bytes);
}

TEST(PackLayout, RoundTripRecreatesTheTree) {
  Fixture fx;
  PackArchive pack;
  ASSERT_TRUE(pack.BuildFromFolder(fx.root.parent_path(), "prod"));
  // Without a path the archive goes beside the packed folder and is named after it, as the next
  // check shows.
  ASSERT_TRUE(pack.Write()) << pack.Error();
  EXPECT_EQ(pack.OutputPath(), fx.root.parent_path() / "prod.pck");

  PackArchive reader;
  ASSERT_EQ(reader.OpenAppended(pack.OutputPath()), 11u) << reader.Error();
  const fs::path target = fx.temp.path() / "out";
  uint64_t written = 0;
  ASSERT_TRUE(reader.ExtractAll(target, &written)) << reader.Error();
  // The count covers file data only, not the directory or the header.
  EXPECT_EQ(written, 15u + 300 + kPackCopyChunk + kPackCopyChunk + 7 + 2);

  auto expected = Snapshot(fx.root);
  for (auto it = expected.begin(); it != expected.end();) {
    // Drops what the packer leaves out: the first test catches .dot and .dotdir/q at the top, the
    // second tem/.hidden further down.
    it = it->first.rfind('.', 0) == 0 || it->first.find("/.") != std::string::npos
             ? expected.erase(it)
             : std::next(it);
  }
  EXPECT_EQ(Snapshot(target / "prod"), expected);
  // An iterator equals the end iterator only if the folder has no items, and constructing it
  // throws if the folder is missing, so this proves that the empty folder was recreated.
  EXPECT_EQ(fs::directory_iterator(target / "prod" / "empty"), fs::directory_iterator());
}

TEST(PackLayout, FindsTheOnlySubFolder) {
  TempFolder temp;
  fs::create_directories(temp.path() / "a" / "only");
  WriteText(temp.path() / "a" / "only" / "f", "1");
  // Neither a loose file nor a folder with a leading dot counts as a candidate.
  WriteText(temp.path() / "a" / "loose-file", "2");
  fs::create_directories(temp.path() / "a" / ".git");
  PackArchive pack;
  ASSERT_TRUE(pack.BuildFromFolder(temp.path() / "a")) << pack.Error();
  EXPECT_EQ(pack.Entries().at(0).Name(), "only");

  // With two candidates the choice is ambiguous, and with none there is nothing to pack; both must
  // fail.
  fs::create_directories(temp.path() / "a" / "second");
  EXPECT_FALSE(pack.BuildFromFolder(temp.path() / "a"));
  fs::create_directories(temp.path() / "none");
  EXPECT_FALSE(pack.BuildFromFolder(temp.path() / "none"));
  EXPECT_FALSE(pack.Error().empty());
}

TEST(PackLayout, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& root);
  };
  const Case cases[] = {
      {"name of 64 bytes", [](const fs::path& r) { WriteText(r / std::string(64, 'n'), "x"); }},
      {"backslash in a name", [](const fs::path& r) { WriteText(r / "a\\b", "x"); }},
      {"folder through a link",
       [](const fs::path& r) {
         // The link's target lies beside p rather than in it, so following the link would pack
         // files from outside the chosen folder.
         fs::create_directories(r.parent_path() / "elsewhere");
         fs::create_directory_symlink(r.parent_path() / "elsewhere", r / "link");
       }},
      {"dangling link", [](const fs::path& r) { fs::create_symlink(r / "missing", r / "dangling"); }},
      {"more than 10000 entries",
       [](const fs::path& r) {
         // With p, ok.txt and many this makes 10003 entries.
         for (int i = 0; i < 10000; ++i) WriteBytes(r / "many" / std::to_string(i), {});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const fs::path root = temp.path() / "p";
    // A plain file keeps the tree packable without the case's addition, so the refusal can only
    // come from what make adds.
    WriteText(root / "ok.txt", "fine");
    c.make(root);
    PackArchive pack;
    EXPECT_FALSE(pack.BuildFromFolder(temp.path(), "p"));
    EXPECT_FALSE(pack.Error().empty());
  }
  // A 63-byte name is the longest that fits.
  TempFolder temp;
  // With its NUL the name fills the 64-byte field exactly.
  WriteText(temp.path() / "p" / std::string(63, 'n'), "x");
  PackArchive pack;
  EXPECT_TRUE(pack.BuildFromFolder(temp.path(), "p")) << pack.Error();
}

TEST(PackLayout, EmptyBuildWritesABareHeader) {
  TempFolder temp;
  PackArchive pack;
  EXPECT_FALSE(pack.BuildFromFolder(temp.path()));
  // Writing succeeds even after the failed build and gives a header with no entries.
  ASSERT_TRUE(pack.Write(temp.path() / "empty.pck"));
  const auto bytes = ReadBytes(temp.path() / "empty.pck");
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(Le32(bytes, 28), 44u);
  EXPECT_EQ(Le32(bytes, 32), 0u);
  PackArchive reader;
  // An archive without entries gives 0, the same answer as a refusal, and extracting from it must
  // not even create the target folder.
  EXPECT_EQ(reader.OpenAppended(temp.path() / "empty.pck"), 0u);
  EXPECT_FALSE(reader.ExtractAll(temp.path() / "out"));
  EXPECT_FALSE(fs::exists(temp.path() / "out"));
}

// An installer is its program's bytes, the archive and a trailer; the search
// must not be fooled by magic words inside the program, nor limited by its size.
TEST(PackAppended, FindsTheArchiveBehindAnyProgram) {
  Fixture fx;
  std::vector<uint8_t> program = Pattern(3 * 1024 * 1024 + 5, 9);
  PackArchive bare;
  ASSERT_TRUE(bare.BuildFromFolder(fx.root.parent_path(), "prod"));
  ASSERT_TRUE(bare.Write(fx.temp.path() / "bare.pck"));
  const auto archive = ReadBytes(fx.temp.path() / "bare.pck");
  // A whole archive image (with another root name) sits inside the program.
  std::vector<uint8_t> decoy = archive;
  // Byte 44 is the first letter of the root's name, so the decoy's root reads Qrod, and the name
  // check below would reveal a reader that picked it.
  decoy[44] = 'Q';
  program.insert(program.begin() + 1000, decoy.begin(), decoy.end());
  const fs::path exe = fx.temp.path() / "setup-program";
  WriteBytes(exe, program);

  const fs::path installer = fx.temp.path() / "installer";
  std::string error;
  ASSERT_TRUE(BuildInstaller(exe, fx.root.parent_path(), installer, &error)) << error;
  const auto bytes = ReadBytes(installer);
  // The size leaves no room for padding between program, archive and trailer.
  ASSERT_EQ(bytes.size(), program.size() + archive.size() + kPackTrailerSize);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), bytes.begin() + program.size()));
  EXPECT_TRUE(fs::status(installer).permissions() != fs::perms::none);
  // No separate archive file may remain beside the installer.
  EXPECT_FALSE(fs::exists(fx.temp.path() / "installer.pck"));

  PackArchive reader;
  ASSERT_EQ(reader.OpenAppended(installer), 11u) << reader.Error();
  // The data base is an offset in the whole installer file, so it includes the program in front as
  // well as the 1100 bytes of header and directory.
  EXPECT_EQ(reader.DataBase(), program.size() + 44 + 96 * 11);
  EXPECT_EQ(reader.Entries()[0].Name(), "prod");

  // Packing again from that installer: the newest archive is the one found.
  WriteText(fx.root / "Readme.htm", "<html>new</html>");
  const fs::path second = fx.temp.path() / "installer2";
  ASSERT_TRUE(BuildInstaller(installer, fx.root.parent_path(), second, &error)) << error;
  PackArchive newer;
  ASSERT_EQ(newer.OpenAppended(second), 11u) << newer.Error();
  ASSERT_TRUE(newer.ExtractEntry(fx.temp.path() / "readme-out", "readme.htm"));
  EXPECT_EQ(ReadBytes(fx.temp.path() / "readme-out"), ReadBytes(fx.root / "Readme.htm"));

  // A program without an archive is not mistaken for one.
  PackArchive none;
  // The program contains the complete decoy at byte 1000, but the file neither starts with an
  // archive nor ends with a trailer, so finding the magic words inside is not enough.
  EXPECT_EQ(none.OpenAppended(exe), 0u);
  EXPECT_FALSE(none.Error().empty());
}

TEST(PackExtractEntry, FirstFileOfThatNameIgnoringCase) {
  TempFolder temp;
  const fs::path root = temp.path() / "p";
  WriteText(root / "a" / "Same.txt", "first");
  WriteText(root / "b" / "same.txt", "second");
  fs::create_directories(root / "c" / "Folder");
  WriteText(root / "folder", "a file after a folder of that name");
  PackArchive pack;
  ASSERT_TRUE(pack.BuildFromFolder(temp.path(), "p"));
  ASSERT_TRUE(pack.Write(temp.path() / "p.pck"));
  PackArchive reader;
  ASSERT_GT(reader.OpenAppended(temp.path() / "p.pck"), 0u);

  // Entries are searched in directory order, and a/Same.txt comes before b/same.txt, so it wins
  // although neither name matches the requested case.
  ASSERT_TRUE(reader.ExtractEntry(temp.path() / "o1", "SAME.TXT"));
  EXPECT_EQ(ReadBytes(temp.path() / "o1"), ReadBytes(root / "a" / "Same.txt"));
  // A folder entry is never copied out as file data.
  ASSERT_TRUE(reader.ExtractEntry(temp.path() / "o2", "Folder"));
  EXPECT_EQ(ReadBytes(temp.path() / "o2"), ReadBytes(root / "folder"));
  // The only entry named a is a folder, so this fails just like a missing name, and neither call
  // may leave an output file.
  EXPECT_FALSE(reader.ExtractEntry(temp.path() / "o3", "a"));
  EXPECT_FALSE(reader.ExtractEntry(temp.path() / "o3", "missing"));
  EXPECT_FALSE(fs::exists(temp.path() / "o3"));
}

}  // namespace
