// Finding an archive in a file, checking it whole, and extracting it.
#include <algorithm>
#include <set>
#include <system_error>

#include "platform/sys/byte_reader.h"
#include "setup/pack_archive.h"
#include "setup/setup_local.h"
#include "setup/temp_file.h"

namespace fs = std::filesystem;

namespace {

// Deeper trees than this are refused: no real product needs them and they
// would only run extraction into path-length limits.
constexpr uint32_t kMaxFolderDepth = 256;

// Fills out completely from an absolute offset or fails; a short read is a failure. The range
// check comes before the cast because off_t is signed and a larger offset would change its value.
bool ReadAt(FILE* f, uint64_t offset, void* out, size_t size) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, size, f) == size;
}

// Checks the directory as a whole against the only shape the packer makes:
// a pre-order tree in which visiting the links reaches entries 1, 2, 3, ...
// in turn, so every entry is reached exactly once and no link can loop or
// point outside the table; names are safe single components, unique within
// their folder; counts match; file data lie back to back and fill the data
// area exactly.
bool CheckTree(const std::vector<PackEntry>& entries, uint64_t dataLength, std::string& error) {
  const uint32_t count = static_cast<uint32_t>(entries.size());
  if (count == 0) {
    // An archive without entries is valid only when nothing follows its header.
    if (dataLength != 0) {
      error = "archive without entries holds data";
      return false;
    }
    return true;
  }
  const PackEntry& root = entries[0];
  if (!IsSafePackName(root.Name())) {
    error = "bad root folder name";
    return false;
  }
  // The root is stored with isFolder 0 and firstChild 0 although it is a folder, so every field
  // except its name and its two counts must be zero.
  if (root.isFolder != 0 || root.nextSibling != 0 || root.prevSibling != 0 || root.parent != 0 ||
      root.firstChild != 0 || root.byteSum != 0) {
    error = "bad root entry";
    return false;
  }

  // One frame for each folder on the path from the root to the current entry. It gathers what was
  // really found in the folder, to compare with the stored counts once its children are done.
  struct Frame {
    uint32_t index;
    uint32_t next;       // the next child to visit, 0 when done
    uint32_t previous = 0;
    uint32_t folders = 0;
    uint32_t files = 0;
    std::set<std::string> names;
    Frame(uint32_t at, uint32_t first) : index(at), next(first) {}
  };
  std::vector<Frame> stack;
  // The root's firstChild is always 0, so its first child is taken by position: entry 1 if there
  // is one.
  stack.emplace_back(0, count > 1 ? 1u : 0u);
  uint32_t expected = 1;
  uint64_t dataOffset = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == 0) {
      const PackEntry& folder = entries[top.index];
      // The root stores files first and sub-folders second, the reverse of other folders, so the
      // two values are swapped for index 0.
      const uint32_t folders = top.index == 0 ? folder.valueB : folder.valueA;
      const uint32_t files = top.index == 0 ? folder.valueA : folder.valueB;
      if (folders != top.folders || files != top.files) {
        error = "wrong counts in folder entry " + std::to_string(top.index);
        return false;
      }
      stack.pop_back();
      continue;
    }
    const uint32_t index = top.next;
    // Links must arrive in counting order. If 3 is expected, a link to 2 would go back and a link
    // to 5 would skip entries, and both are refused. As expected grows on every accepted link, the
    // walk ends after at most count entries.
    if (index != expected || index >= count) {
      error = "bad link to entry " + std::to_string(index) + " (expected " +
              std::to_string(expected) + ")";
      return false;
    }
    ++expected;
    const PackEntry& entry = entries[index];
    const std::string name = entry.Name();
    if (!IsSafePackName(name)) {
      error = "unsafe name in entry " + std::to_string(index);
      return false;
    }
    if (!top.names.insert(name).second) {
      error = "name stored twice in one folder: " + name;
      return false;
    }
    // prevSibling must name the child visited just before this one in the same folder, or 0 for
    // the first child.
    if (entry.parent != top.index || entry.prevSibling != top.previous || entry.isFolder > 1) {
      error = "bad links in entry " + std::to_string(index);
      return false;
    }
    top.previous = index;
    // The next sibling is stored before a sub-folder is pushed, so the walk resumes there once
    // that folder's frame is popped.
    top.next = entry.nextSibling;
    if (entry.isFolder) {
      ++top.folders;
      // In pre-order the first child directly follows its folder, so index + 1 is the only link
      // allowed besides 0 for an empty folder.
      if ((entry.firstChild != 0 && entry.firstChild != index + 1) || entry.byteSum != 0) {
        error = "bad folder entry " + std::to_string(index);
        return false;
      }
      // The root's own frame is on the stack too, so 256 folders may be nested below the root and
      // the next one is refused. This also bounds the recursion in ExtractFolder.
      if (stack.size() > kMaxFolderDepth) {
        error = "folders nested too deep";
        return false;
      }
      stack.emplace_back(index, entry.firstChild);   // invalidates top
    } else {
      ++top.files;
      // Each file must start where the one before it ended, even an empty one. Files of 10, 0 and
      // 5 bytes must have the offsets 0, 10 and 10, and leave dataOffset at 15.
      if (entry.firstChild != 0 || entry.valueA != dataOffset) {
        error = "bad file entry " + std::to_string(index);
        return false;
      }
      // The sum is kept in 64 bits, so sizes that together exceed 32 bits cannot wrap round and
      // pass the check below.
      dataOffset += entry.valueB;
      if (dataOffset > dataLength) {
        error = "file data past the end of the archive: " + name;
        return false;
      }
    }
  }
  // If the links stop early, say after entry 3 of a table of 5 entries, expected is 4 and the
  // leftover entry shows up here.
  if (expected != count) {
    error = "entries not reached from the root";
    return false;
  }
  if (dataOffset != dataLength) {
    error = "data area size does not match the files";
    return false;
  }
  return true;
}

}  // namespace

// Everything is read into locals, and the members change only when all checks have passed, so a
// refused file leaves a previously opened archive in place. A valid archive without entries also
// returns 0, but with an empty Error().
uint32_t PackArchive::OpenAppended(const fs::path& path) {
  error_.clear();
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    Fail("cannot open " + path.string());
    return 0;
  }
  if (::fseeko(f.get(), 0, SEEK_END) != 0) {
    Fail("cannot read " + path.string());
    return 0;
  }
  const off_t endPos = ::ftello(f.get());
  if (endPos < 0) {
    Fail("cannot read " + path.string());
    return 0;
  }
  const uint64_t fileSize = static_cast<uint64_t>(endPos);

  // A whole archive file, or a file ending with an archive and its trailer.
  uint8_t image[kPackHeaderSize];
  PackHeader header;
  uint64_t start = 0;
  bool checked = false;       // behind a trailer: the directory has a checksum
  uint32_t checksum = 0;
  // A bare archive must span the whole file. A file that merely begins with an archive header but
  // has another length falls through to the trailer test.
  bool found = fileSize >= kPackHeaderSize && ReadAt(f.get(), 0, image, sizeof image) &&
               DecodePackHeader(image, sizeof image, header) && header.totalLength == fileSize;
  if (!found && fileSize >= kPackTrailerSize + kPackHeaderSize) {
    uint8_t trailer[kPackTrailerSize];
    uint32_t startLow = 0, startHigh = 0, length = 0, tag = 0;
    plat::ByteReader in(trailer, sizeof trailer);
    // The order of the conditions matters: the trailer bytes must be read from the file before the
    // reader takes words from them.
    if (ReadAt(f.get(), fileSize - kPackTrailerSize, trailer, sizeof trailer) &&
        in.ReadU32(startLow) && in.ReadU32(startHigh) && in.ReadU32(length) &&
        in.ReadU32(checksum) && in.ReadU32(tag) && tag == kPackTrailerTag) {
      start = startLow | (uint64_t{startHigh} << 32);
      checked = true;
      // start is compared with the file size first so that the subtraction after it cannot wrap,
      // and the sum in the next line cannot overflow once both hold. A start of 1000000, a length
      // of 624 and the 20-byte trailer fit only a file of exactly 1000644 bytes.
      found = start <= fileSize && length <= fileSize - start &&
              start + length + kPackTrailerSize == fileSize &&
              ReadAt(f.get(), start, image, sizeof image) &&
              DecodePackHeader(image, sizeof image, header) && header.totalLength == length;
    }
  }
  if (!found) {
    Fail("no archive found in " + path.string());
    return 0;
  }
  // The count is limited before it sizes any buffer, so the directory takes at most 960000 bytes
  // of memory.
  if (header.entryCount > kPackMaxEntries) {
    Fail("archive claims " + std::to_string(header.entryCount) + " entries");
    return 0;
  }
  // Also the offset of the data area from the archive's start: 44 + 96 x 5 = 524 for five entries.
  const uint64_t directoryEnd = kPackHeaderSize + uint64_t{kPackEntrySize} * header.entryCount;
  if (directoryEnd > header.totalLength) {
    Fail("archive directory runs past its end");
    return 0;
  }
  std::vector<uint8_t> directory(size_t{kPackEntrySize} * header.entryCount);
  if (!directory.empty() &&
      !ReadAt(f.get(), start + kPackHeaderSize, directory.data(), directory.size())) {
    Fail("cannot read the archive directory");
    return 0;
  }
  // The checksum is compared before any record is decoded. A bare archive has none and relies on
  // CheckTree alone.
  if (checked && PackDirectoryChecksum(image, directory.data(), directory.size()) != checksum) {
    Fail("damaged archive: the directory does not match its checksum");
    return 0;
  }
  std::vector<PackEntry> entries(header.entryCount);
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    if (!DecodePackEntry(directory.data() + size_t{kPackEntrySize} * i, kPackEntrySize,
                         entries[i])) {
      Fail("cannot read the archive directory");
      return 0;
    }
  }
  std::string problem;
  if (!CheckTree(entries, header.totalLength - directoryEnd, problem)) {
    Fail("damaged archive: " + problem);
    return 0;
  }

  // Entry offsets count from the data area, so dataBase_ includes the archive's start within the
  // file. The file stays open because the extraction methods read from it.
  header_ = header;
  entries_ = std::move(entries);
  dataBase_ = start + directoryEnd;
  file_ = std::move(f);
  return header_.entryCount;
}

// Reads one file's data without writing anything and compares its byte sum. The buffer is grown on
// first use and then shared by the calls for all files.
bool PackArchive::CheckFileSum(const PackEntry& entry, std::vector<uint8_t>& buffer) {
  if (buffer.size() < kPackCopyChunk) buffer.resize(kPackCopyChunk);
  if (::fseeko(file_.get(), static_cast<off_t>(dataBase_ + entry.valueA), SEEK_SET) != 0) {
    return Fail("cannot read the archive");
  }
  uint32_t sum = 0;
  uint64_t left = entry.valueB;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPackCopyChunk, left));
    if (std::fread(buffer.data(), 1, want, file_.get()) != want) {
      return Fail("archive cut short in " + entry.Name());
    }
    // The sum is meant to wrap modulo 2^32, as it did when the archive was packed.
    for (size_t i = 0; i < want; ++i) sum += buffer[i];
    left -= want;
  }
  if (sum != entry.byteSum) return Fail("wrong byte sum in " + entry.Name());
  return true;
}

// Copies one file's data into a temporary file and commits it under the name output only after the
// byte sum matches. Every earlier return leaves the temporary file uncommitted.
bool PackArchive::CopyEntryTo(const PackEntry& entry, const fs::path& output,
                              std::vector<uint8_t>& buffer) {
  if (buffer.size() < kPackCopyChunk) buffer.resize(kPackCopyChunk);
  TempFile temp(output);
  if (!temp.Open()) return Fail(temp.Error());
  if (::fseeko(file_.get(), static_cast<off_t>(dataBase_ + entry.valueA), SEEK_SET) != 0) {
    return Fail("cannot read the archive");
  }
  uint32_t sum = 0;
  uint64_t left = entry.valueB;
  bool executable = false;
  bool first = true;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPackCopyChunk, left));
    if (std::fread(buffer.data(), 1, want, file_.get()) != want) {
      return Fail("archive cut short in " + entry.Name());
    }
    // Whether the file is a program is judged from its first block alone, as the archive stores no
    // permissions. An empty file never gets here and is committed as not executable.
    if (first) executable = LooksExecutable(buffer.data(), want);
    first = false;
    for (size_t i = 0; i < want; ++i) sum += buffer[i];
    if (std::fwrite(buffer.data(), 1, want, temp.Stream()) != want) {
      return Fail("cannot write " + output.string());
    }
    left -= want;
  }
  // The sum is taken again over the bytes just copied; for ExtractEntry this is the only check of
  // the data.
  if (sum != entry.byteSum) return Fail("wrong byte sum in " + entry.Name());
  if (!temp.Commit(executable)) return Fail(temp.Error());
  return true;
}

bool PackArchive::ExtractAll(const fs::path& target, uint64_t* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  if (!file_ || entries_.empty()) return Fail("no archive open");
  return ExtractInto(target / entries_[0].Name(), bytesWritten);
}

bool PackArchive::ExtractInto(const fs::path& folder, uint64_t* bytesWritten) {
  error_.clear();
  if (bytesWritten) *bytesWritten = 0;
  if (!file_ || entries_.empty()) return Fail("no archive open");
  std::error_code ec;
  // symlink_status looks at the link itself, whereas status would report on the folder it points
  // to.
  if (fs::is_symlink(fs::symlink_status(folder, ec))) {
    return Fail("refusing to extract through a symbolic link: " + folder.string());
  }
  std::vector<uint8_t> buffer;
  // Every file is checked before anything is written, so a damaged archive
  // leaves an earlier install untouched.
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (!entries_[i].isFolder && !CheckFileSum(entries_[i], buffer)) return false;
  }
  // Nothing in the target may stand in the way: a link where a folder goes
  // would lead outside, a folder where a file goes cannot be replaced.
  std::vector<fs::path> paths(entries_.size());
  paths[0] = folder;
  for (size_t i = 1; i < entries_.size(); ++i) {
    // The parent's path is already filled in, because CheckTree accepts only parents with a lower
    // index than their children.
    paths[i] = paths[entries_[i].parent] / entries_[i].Name();
    const fs::file_status status = fs::symlink_status(paths[i], ec);
    if (entries_[i].isFolder && fs::is_symlink(status)) {
      return Fail("refusing to extract through a symbolic link: " + paths[i].string());
    }
    if (entries_[i].isFolder && fs::exists(status) && !fs::is_directory(status)) {
      return Fail("a file is in the way of folder " + paths[i].string());
    }
    if (!entries_[i].isFolder && fs::is_directory(status)) {
      return Fail("a folder is in the way of file " + paths[i].string());
    }
  }
  fs::create_directories(folder, ec);
  // The result is judged by whether the folder now exists, so the error code of create_directories
  // needs no check of its own.
  if (!fs::is_directory(folder, ec)) return Fail("cannot create folder " + folder.string());
  uint64_t written = 0;
  const bool ok = ExtractFolder(0, folder, buffer, written);
  // Set on failure too, when it gives the bytes of the files completed before the error.
  if (bytesWritten) *bytesWritten = written;
  return ok;
}

// Recreates the children of the folder entry at index inside folder.
bool PackArchive::ExtractFolder(uint32_t folderIndex, const fs::path& folder,
                                std::vector<uint8_t>& buffer, uint64_t& written) {
  const PackEntry& self = entries_[folderIndex];
  // The root's children begin at entry 1 by position, since its firstChild is 0; other folders use
  // their link.
  uint32_t child = folderIndex == 0 ? (entries_.size() > 1 ? 1 : 0) : self.firstChild;
  while (child != 0) {
    const PackEntry& entry = entries_[child];
    const fs::path path = folder / entry.Name();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (entry.isFolder) {
      // The tests made by ExtractInto are repeated just before use, since the target may have
      // changed while earlier files were being written.
      if (fs::is_symlink(status)) {
        return Fail("refusing to extract through a symbolic link: " + path.string());
      }
      if (!fs::is_directory(status)) {
        fs::create_directory(path, ec);
        if (ec) return Fail("cannot create folder " + path.string() + ": " + ec.message());
      }
      if (entry.firstChild != 0 && !ExtractFolder(child, path, buffer, written)) return false;
    } else {
      if (fs::is_directory(status)) return Fail("a folder is in the way: " + path.string());
      if (!CopyEntryTo(entry, path, buffer)) return false;
      // Counted only after the file was committed, so written never includes a partly copied file.
      written += entry.valueB;
    }
    child = entry.nextSibling;
  }
  return true;
}

bool PackArchive::ExtractEntry(const fs::path& output, std::string_view entryName) {
  error_.clear();
  if (!file_) return Fail("no archive open");
  // The root must be skipped by index: its isFolder is 0, so it would otherwise pass for a file.
  // With several files of the same name the first in directory order is taken.
  for (size_t i = 1; i < entries_.size(); ++i) {
    const PackEntry& entry = entries_[i];
    if (!entry.isFolder && EqualsIgnoringCase(entry.Name(), entryName)) {
      std::vector<uint8_t> buffer;
      return CopyEntryTo(entry, output, buffer);
    }
  }
  return Fail("no file named " + std::string(entryName) + " in the archive");
}
