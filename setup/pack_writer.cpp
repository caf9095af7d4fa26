// Packing a folder tree into an archive.
#include <algorithm>
#include <system_error>

#include "setup/pack_archive.h"
#include "setup/setup_local.h"
#include "setup/temp_file.h"

namespace fs = std::filesystem;

namespace {

// What WalkFolder needs to know about a child; the flag is already resolved, so a link to a
// regular file counts as a file.
struct ListedName {
  std::string name;
  bool isFolder = false;
};

// The packable children of a folder, sorted by name (byte order) so packing
// never depends on the order the file system happens to list them in.
bool ListFolder(const fs::path& folder, std::vector<ListedName>& out, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    error = "cannot list folder " + folder.string() + ": " + ec.message();
    return false;
  }
  // On an error increment turns the iterator into the end iterator, so the loop stops and ec is
  // examined after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Names beginning with a dot are left out without an error, at every level of the tree.
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    fs::file_status link = it->symlink_status(sec);
    // status follows links while symlink_status does not, and both are needed. A link to a regular
    // file is packed with the file's contents, a link to a folder is refused, and a link to
    // nothing fails the next test.
    fs::file_status target = it->status(sec);
    if (fs::is_directory(target) && fs::is_symlink(link)) {
      error = "folder reached through a symbolic link: " + it->path().string();
      return false;
    }
    if (!fs::is_directory(target) && !fs::is_regular_file(target)) {
      error = "neither a file nor a folder: " + it->path().string();
      return false;
    }
    if (!IsSafePackName(name)) {
      error = "name cannot be packed (at most 63 bytes, no '\\'): " + it->path().string();
      return false;
    }
    out.push_back({name, fs::is_directory(target)});
  }
  if (ec) {
    error = "cannot list folder " + folder.string() + ": " + ec.message();
    return false;
  }
  std::sort(out.begin(), out.end(),
            [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
  return true;
}

}  // namespace

// Fills the table with names, links and counts only. Byte sums, offsets and sizes stay 0 until
// Write reads the files, so the packed folder must still be there at that point.
bool PackArchive::BuildFromFolder(const fs::path& parent, std::string_view name) {
  entries_.clear();
  error_.clear();
  std::string rootName(name);
  if (rootName.empty()) {
    // Only real folders count here; whatever else lies beside them is no concern.
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec) return Fail("cannot list folder " + parent.string() + ": " + ec.message());
    int folders = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code sec;
      // Links to folders are skipped here, so they do not count towards the one folder expected.
      if (name.empty() || name[0] == '.' || !it->is_directory(sec) || it->is_symlink(sec)) continue;
      ++folders;
      rootName = name;
    }
    // rootName holds the last folder seen, which is the right one only if there was exactly one.
    if (folders != 1) {
      return Fail("expected exactly one folder to pack in " + parent.string() + ", found " +
                  std::to_string(folders));
    }
  }
  if (!IsSafePackName(rootName)) return Fail("folder name cannot be packed: " + rootName);
  fs::path root = parent / rootName;
  std::error_code ec;
  // symlink_status makes a root that is itself a link fail this test.
  if (!fs::is_directory(fs::symlink_status(root, ec))) {
    return Fail("not a folder: " + root.string());
  }

  // The root takes index 0 before the walk, so no child can have that index and 0 can mean no
  // link. Its name and counts are filled in afterwards, because the walk may move the table in
  // memory.
  entries_.emplace_back();
  uint32_t subFolders = 0, files = 0, beneath = 0;
  WalkFolder(root, 0, subFolders, files, beneath);
  // WalkFolder reports errors through error_ alone, as its return value 0 may also mean an empty
  // folder.
  if (!error_.empty()) {
    entries_.clear();
    return false;
  }
  PackEntry& top = entries_[0];
  top.SetName(rootName);
  top.valueA = files;        // the root keeps files first, then sub-folders
  top.valueB = subFolders;
  packedFolder_ = root;
  return true;
}

// Adds the children of one folder, each sub-folder followed at once by its own contents, and
// returns the index of the first child or 0. For a root holding a.txt, lib with x.so in it, and
// z.txt, the indices are 1, 2, 3 and 4. lib gets firstChild 3 and nextSibling 4, and the root call
// returns 1 with one sub-folder, two files and four entries beneath.
uint32_t PackArchive::WalkFolder(const fs::path& folder, uint32_t parentIndex,
                                 uint32_t& subFolders, uint32_t& files, uint32_t& allBeneath) {
  subFolders = files = allBeneath = 0;
  std::vector<ListedName> listed;
  if (!ListFolder(folder, listed, error_)) return 0;
  uint32_t first = 0;
  uint32_t previous = 0;
  for (const ListedName& item : listed) {
    // The root counts towards the limit as well, which matches the entryCount limit in
    // OpenAppended.
    if (entries_.size() >= kPackMaxEntries) {
      Fail("more than " + std::to_string(kPackMaxEntries) + " entries to pack");
      return 0;
    }
    const uint32_t index = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
    {
      // This reference lives in its own block because the recursive call below can reallocate the
      // table and leave it dangling.
      PackEntry& entry = entries_[index];
      entry.SetName(item.name);
      entry.prevSibling = previous;
      entry.parent = parentIndex;
    }
    if (previous != 0) entries_[previous].nextSibling = index;
    if (first == 0) first = index;
    previous = index;
    if (item.isFolder) {
      uint32_t folders = 0, childFiles = 0, beneath = 0;
      const uint32_t child = WalkFolder(folder / item.name, index, folders, childFiles, beneath);
      if (!error_.empty()) return 0;
      PackEntry& entry = entries_[index];   // the table may have grown
      entry.isFolder = 1;
      entry.valueA = folders;
      entry.valueB = childFiles;
      entry.firstChild = child;
      ++subFolders;
      // The extra one is the sub-folder's own entry.
      allBeneath += beneath + 1;
    } else {
      ++files;
      ++allBeneath;
    }
  }
  return first;
}

// Writes the directory twice: first to reserve its place, then again from the start once
// WriteFileData has filled in the sums, offsets and sizes. Both passes have the same length, so
// the second does not touch the data that follows.
bool PackArchive::Write(const fs::path& output) {
  error_.clear();
  if (!output.empty()) {
    outputPath_ = output;
  } else if (!entries_.empty()) {
    outputPath_ = packedFolder_.parent_path() / (entries_[0].Name() + ".pck");
  } else {
    return Fail("no output path and nothing packed");
  }

  TempFile temp(outputPath_);
  if (!temp.Open()) return Fail(temp.Error());
  FILE* out = temp.Stream();

  const uint32_t count = static_cast<uint32_t>(entries_.size());
  header_ = PackHeader{};
  header_.entryCount = count;
  auto writeDirectory = [&]() {
    uint8_t image[kPackHeaderSize];
    EncodePackHeader(header_, image);
    if (std::fwrite(image, 1, sizeof image, out) != sizeof image) return false;
    for (const PackEntry& entry : entries_) {
      uint8_t record[kPackEntrySize];
      EncodePackEntry(entry, record);
      if (std::fwrite(record, 1, sizeof record, out) != sizeof record) return false;
    }
    return true;
  };
  if (!writeDirectory()) return Fail("cannot write " + outputPath_.string());

  uint64_t dataBytes = 0;
  // A lone root has no data, and WriteFileData requires at least one child.
  if (count > 1) {
    uint32_t index = 0;
    if (!WriteFileData(index, packedFolder_, out, 0, dataBytes)) return false;
  }
  // Five entries with 35 bytes of data give 44 + 480 + 35 = 559. The sum is made in 64 bits and
  // tested before it is narrowed to the header's 32-bit field.
  const uint64_t total = kPackHeaderSize + uint64_t{kPackEntrySize} * count + dataBytes;
  if (total > UINT32_MAX) return Fail("archive larger than 4 GiB");
  header_.totalLength = static_cast<uint32_t>(total);
  if (std::fseek(out, 0, SEEK_SET) != 0 || !writeDirectory()) {
    return Fail("cannot write " + outputPath_.string());
  }
  if (!temp.Commit()) return Fail(temp.Error());
  dataBase_ = kPackHeaderSize + uint64_t{kPackEntrySize} * count;
  return true;
}

// Appends the data of every file beneath the folder entry at index (the root
// when 0) in directory order; index ends on the last entry visited.
bool PackArchive::WriteFileData(uint32_t& index, const fs::path& folder, FILE* out,
                                uint64_t baseOffset, uint64_t& written) {
  written = 0;
  std::vector<uint8_t> buffer;
  // In pre-order a folder's first child directly follows it. This holds only for a folder that has
  // children, which both callers make sure of.
  uint32_t child = index + 1;
  while (child != 0) {
    PackEntry& entry = entries_[child];
    const fs::path path = folder / entry.Name();
    index = child;
    if (entry.isFolder) {
      if (entry.firstChild != 0) {
        uint64_t below = 0;
        uint32_t inner = child;
        // baseOffset + written is the position already reached in the data area, while below
        // counts only the sub-folder's bytes. If a.txt has 10 bytes, x.so in lib 20 and z.txt 5,
        // the call for lib starts at 10 and z.txt gets offset 30.
        if (!WriteFileData(inner, path, out, baseOffset + written, below)) return false;
        written += below;
      }
    } else {
      FilePtr in(std::fopen(path.c_str(), "rb"));
      if (!in) return Fail("cannot read " + path.string());
      std::error_code ec;
      // The size is taken once and caps the copy, so a file that grows during packing contributes
      // only its first size bytes.
      const uint64_t size = fs::file_size(path, ec);
      if (ec) return Fail("cannot read " + path.string() + ": " + ec.message());
      if (buffer.empty()) buffer.resize(kPackCopyChunk);
      uint64_t copied = 0;
      uint32_t sum = 0;
      while (copied < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPackCopyChunk, size - copied));
        const size_t got = std::fread(buffer.data(), 1, want, in.get());
        if (got == 0) break;   // the file shrank while packing: keep what was there
        for (size_t i = 0; i < got; ++i) sum += buffer[i];
        if (std::fwrite(buffer.data(), 1, got, out) != got) {
          return Fail("cannot write " + outputPath_.string());
        }
        copied += got;
      }
      if (std::ferror(in.get())) return Fail("cannot read " + path.string());
      // Tested before the casts below, which would otherwise cut off the high bits of the offset
      // or size.
      if (baseOffset + written + copied > UINT32_MAX) return Fail("archive larger than 4 GiB");
      entry.byteSum = sum;
      entry.valueA = static_cast<uint32_t>(baseOffset + written);
      // The bytes really copied are recorded, not the size asked for, so the next file's offset
      // stays right even if this one shrank.
      entry.valueB = static_cast<uint32_t>(copied);
      written += copied;
    }
    child = entries_[child].nextSibling;
  }
  return true;
}
