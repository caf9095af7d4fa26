/*
 * Writes the music settings as one tagged binary record and reads it back. The record is a 20-byte
 * header (length word and tag), a 1064-byte image and the two list streams, which start at byte
 * 1084. WriteRecord and ReadRecord walk the same layout, so a change to one needs the same change
 * in the other. ReadRecord gathers everything in locals and fresh lists and assigns the members
 * only at the end.
 */
#include "frame/mp3_player_config.h"

#include <strings.h>

#include <cstring>

#include "frame/settings_bytes.h"
#include "platform/sys/byte_reader.h"

Mp3PlayerConfig::Mp3PlayerConfig()
    : fileList(std::make_unique<StringList>()), folderList(std::make_unique<StringList>()) {
  // -1 marks an unused slot; CollectTracks stops at the first negative one, so a new config has no
  // chosen folders.
  for (int32_t& slot : selectedFolders) slot = -1;
}

Mp3PlayerConfig::~Mp3PlayerConfig() {
  fileList.reset();
  folderList.reset();
}

uint32_t Mp3PlayerConfig::RecordLength() const {
  return kListsOffset + fileList->StreamLength() + folderList->StreamLength();
}

int Mp3PlayerConfig::WriteRecord(std::vector<uint8_t>& out, uint32_t* length) const {
  const uint32_t total = RecordLength();
  AppendU32(out, total);
  out.insert(out.end(), kTag, kTag + sizeof(kTag));
  static_assert(sizeof(kTag) == 16, "the tag fills 16 bytes with its NUL");
  // The image begins here and must come to kImageSize: object word 4, recordSize 4, six settings
  // 24, 256 slots 1024, two pointer words 8, together 1064.
  AppendU32(out, 0);  // object word
  AppendU32(out, static_cast<uint32_t>(recordSize));
  AppendU32(out, static_cast<uint32_t>(pageCancelled));
  AppendU32(out, static_cast<uint32_t>(enabled));
  AppendU32(out, static_cast<uint32_t>(maxFiles));
  AppendU32(out, static_cast<uint32_t>(spectrumEnabled));
  AppendU32(out, static_cast<uint32_t>(randomizeOnStart));
  AppendU32(out, static_cast<uint32_t>(playMode));
  for (int32_t slot : selectedFolders) AppendU32(out, static_cast<uint32_t>(slot));
  AppendU32(out, 0);  // the two list pointers mean nothing in a file
  AppendU32(out, 0);
  fileList->WriteStream(out, nullptr);
  folderList->WriteStream(out, nullptr);
  if (length) *length = total;
  return 0;
}

int Mp3PlayerConfig::ReadRecord(const uint8_t* source, size_t available, uint32_t* length) {
  plat::ByteReader in(source, available);
  uint32_t recordLength = 0;
  char tag[15];
  if (!in.ReadU32(recordLength) || !in.ReadBytes(tag, sizeof(tag))) return kRecordDamaged;

  int32_t storedSize = 0;
  const bool tagMatches = strncasecmp(tag, kTag, sizeof(tag)) == 0;
  if (tagMatches) {
    // Only 15 of the tag's 16 bytes were read, so the seek to 24 passes over the NUL and the
    // object word to the stored size.
    in.Seek(kRecordHeaderSize + 4);
    if (!in.ReadI32(storedSize)) return kRecordDamaged;
  }
  if (!tagMatches || storedSize != kImageSize) {
    // Skipped by its length word, which must still lie inside what was read.
    if (recordLength < kRecordHeaderSize || recordLength > available) return kRecordDamaged;
    if (length) *length = recordLength;
    return kRecordSkipped;
  }

  int32_t values[6];  // pageCancelled .. playMode
  int32_t folders[kFolderSlots];
  for (int32_t& v : values)
    if (!in.ReadI32(v)) return kRecordDamaged;
  for (int32_t& v : folders)
    if (!in.ReadI32(v)) return kRecordDamaged;
  // Passes over the two pointer words. A failed seek returns here, before available - kListsOffset
  // is formed below.
  if (!in.Seek(kListsOffset)) return kRecordDamaged;

  auto files = std::make_unique<StringList>();
  auto dirs = std::make_unique<StringList>();
  uint32_t filesLength = 0, dirsLength = 0;
  if (!files->ReadStream(source + kListsOffset, available - kListsOffset, &filesLength))
    return kRecordDamaged;
  const size_t dirsAt = kListsOffset + filesLength;
  if (!dirs->ReadStream(source + dirsAt, available - dirsAt, &dirsLength)) return kRecordDamaged;

  // Everything checked: take it.
  recordSize = storedSize;
  pageCancelled = values[0];
  enabled = values[1];
  maxFiles = values[2];
  spectrumEnabled = values[3];
  randomizeOnStart = values[4];
  playMode = values[5];
  std::memcpy(selectedFolders, folders, sizeof(folders));
  fileList = std::move(files);
  folderList = std::move(dirs);

  const uint32_t read = static_cast<uint32_t>(dirsAt + dirsLength);
  if (length) *length = read;
  // With a differing length word the values are still taken; *length reports where reading ended,
  // not what the record claimed.
  return read == recordLength ? kRecordRead : kRecordLengthOdd;
}
