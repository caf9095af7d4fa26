#pragma once
// The installer's "pck" archive: a folder tree packed into one file, appended
// to the installer program and unpacked by it.
//
// File image (all words u32 little-endian):
//   header (44 bytes): six magic words, reserved0, totalLength, entryCount,
//                      reserved1, reserved2
//   directory:         entryCount entries of 96 bytes, entry 0 is the root
//   data area:         every file's bytes back to back in directory order
// The directory holds the tree in depth-first pre-order: a folder is followed
// at once by its whole sub-tree, children linked by nextSibling.
//
// An installer is the program file, then the archive, then a 20-byte trailer
// that says where the archive starts and carries a CRC-32 of the archive's
// header and directory, so that a damaged name, link or size refuses the
// archive before anything is written; a bare archive file has no trailer.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t kPackHeaderSize = 44;
constexpr uint32_t kPackEntrySize = 96;
// Trailer: u64 archive start in the file, u32 archive length, u32 CRC-32 of
// the archive's first 44 + 96 x entryCount bytes, u32 tag.
constexpr uint32_t kPackTrailerSize = 20;
constexpr uint32_t kPackTrailerTag = 0x434B5053u;   // "SPKC"
constexpr uint32_t kPackMaxEntries = 10000;
constexpr uint32_t kPackNameSize = 64;   // 63 characters and the NUL
constexpr size_t kPackCopyChunk = 262144;

// One directory record. The meaning of valueA/valueB depends on the kind:
//   file:   data offset in the data area / size in bytes
//   folder: direct sub-folders / direct files
//   root:   direct files / direct sub-folders (swapped against a folder)
struct PackEntry {
  std::array<char, kPackNameSize> name{};   // NUL-terminated, zero-filled
  uint32_t byteSum = 0;                     // file: sum of its bytes mod 2^32
  uint32_t isFolder = 0;                    // 0 also for the root
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  uint32_t nextSibling = 0;
  uint32_t prevSibling = 0;
  uint32_t parent = 0;
  uint32_t firstChild = 0;                  // folder: index of its first child or 0

  std::string Name() const;
  void SetName(std::string_view text);      // caller checks the length first
};
static_assert(sizeof(PackEntry) == kPackEntrySize, "PackEntry is one 96-byte record");

// The header words. Never memcpy'd: encoded and decoded field by field.
struct PackHeader {
  uint32_t reserved0 = 0;
  uint32_t totalLength = 0;
  uint32_t entryCount = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

// The six magic words, one at a time. They are kept masked in the program so
// that its own image never holds them back to back.
uint32_t PackMagicWord(int index);

// Field-by-field images; Decode refuses a block of the wrong size.
void EncodePackHeader(const PackHeader& header, uint8_t out[kPackHeaderSize]);
bool DecodePackHeader(const uint8_t* data, size_t size, PackHeader& out);
void EncodePackEntry(const PackEntry& entry, uint8_t out[kPackEntrySize]);
bool DecodePackEntry(const uint8_t* data, size_t size, PackEntry& out);

// The CRC-32 the trailer carries, of the header image and the directory image.
uint32_t PackDirectoryChecksum(const uint8_t* header, const uint8_t* directory,
                               size_t directorySize);

// True for a name that extraction may create: one non-empty path component,
// at most 63 bytes, not "." or "..", without '/', '\' or NUL.
bool IsSafePackName(std::string_view name);

class PackArchive {
 public:
  PackArchive();
  virtual ~PackArchive();
  PackArchive(const PackArchive&) = delete;
  PackArchive& operator=(const PackArchive&) = delete;

  // Packing. BuildFromFolder packs parent/name; with an empty name it packs
  // the only sub-folder of parent whose name does not begin with '.' (and
  // fails when there is none or several). Listings are sorted by name so the
  // same tree always packs to the same bytes. Fails on a file that cannot be
  // read, a name longer than 63 bytes or one with a '\', more than 10000
  // entries, a folder reached through a symbolic link, or anything that is
  // neither a file nor a folder.
  bool BuildFromFolder(const std::filesystem::path& parent, std::string_view name = {});
  // Writes the archive of the built tree (or an empty 44-byte archive when
  // nothing was built) to output, or to "<root>.pck" beside the packed folder
  // when output is empty. Written to a temporary file and renamed into place.
  bool Write(const std::filesystem::path& output = {});

  // Reading. Finds the archive in a file: either the whole file is an archive
  // or the file ends with an archive and its trailer. The header, the whole
  // directory (against the trailer's checksum, when there is a trailer) and
  // every data range are checked; a bad archive is refused as a
  // whole. Returns the number of entries (0 when none or refused; Error()
  // then says why). Keeps the file open for extraction.
  uint32_t OpenAppended(const std::filesystem::path& file);

  // Recreates the tree, root folder included, as target/<root name>.
  bool ExtractAll(const std::filesystem::path& target, uint64_t* bytesWritten = nullptr);
  // Recreates the root folder's contents inside folder itself (the folder is
  // made when missing). Every file's byte sum is checked before anything is
  // written; each file is written to a temporary name and renamed, and an
  // existing symbolic link in the way of a folder is refused, so nothing
  // lands outside folder.
  bool ExtractInto(const std::filesystem::path& folder, uint64_t* bytesWritten = nullptr);
  // Writes the data of the first file entry named entryName (case ignored)
  // to output. False when no such file entry exists or writing fails.
  bool ExtractEntry(const std::filesystem::path& output, std::string_view entryName);

  const std::string& Error() const { return error_; }
  const std::vector<PackEntry>& Entries() const { return entries_; }
  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t TotalLength() const { return header_.totalLength; }
  uint64_t DataBase() const { return dataBase_; }
  const std::filesystem::path& OutputPath() const { return outputPath_; }

 private:
  struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
  };
  using FilePtr = std::unique_ptr<FILE, FileCloser>;

  uint32_t WalkFolder(const std::filesystem::path& folder, uint32_t parentIndex,
                      uint32_t& subFolders, uint32_t& files, uint32_t& allBeneath);
  bool WriteFileData(uint32_t& index, const std::filesystem::path& folder, FILE* out,
                     uint64_t baseOffset, uint64_t& written);
  bool CheckDirectory();
  bool CheckFileSum(const PackEntry& entry, std::vector<uint8_t>& buffer);
  bool CopyEntryTo(const PackEntry& entry, const std::filesystem::path& output,
                   std::vector<uint8_t>& buffer);
  bool ExtractFolder(uint32_t folderIndex, const std::filesystem::path& folder,
                     std::vector<uint8_t>& buffer, uint64_t& written);
  bool Fail(std::string message);

  std::filesystem::path packedFolder_;   // the folder BuildFromFolder packed
  std::filesystem::path outputPath_;
  PackHeader header_;
  uint64_t dataBase_ = 0;                // file offset of the data area
  FilePtr file_;
  std::vector<PackEntry> entries_;
  std::string error_;
};
