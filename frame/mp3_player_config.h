#pragma once
// The music player's part of the settings: switches, play mode, the chosen
// folders and two lists (single files, folders). Stored in the settings file
// as a tagged record behind the store's image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/string_list.h"

class Mp3PlayerConfig {
 public:
  static constexpr int32_t kImageSize = 1064;
  static constexpr uint32_t kRecordHeaderSize = 20;  // length word and tag
  static constexpr uint32_t kListsOffset = kRecordHeaderSize + kImageSize;
  static constexpr int kFolderSlots = 256;
  static constexpr char kTag[] = "savedoconfigmp3";

  // ReadRecord results.
  static constexpr int kRecordRead = 0;
  static constexpr int kRecordSkipped = -1;     // another tag or image size: defaults kept
  static constexpr int kRecordLengthOdd = -2;   // values taken, length word disagrees
  static constexpr int kRecordDamaged = -3;     // the bytes cannot hold the record

  Mp3PlayerConfig();
  virtual ~Mp3PlayerConfig();
  Mp3PlayerConfig(const Mp3PlayerConfig&) = delete;
  Mp3PlayerConfig& operator=(const Mp3PlayerConfig&) = delete;

  // The music page of the settings sheet: its dialog messages (page window,
  // message, wParam, lParam); non-zero when handled.
  intptr_t HandlePageMessage(plat::DialogObject* page, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);

  uint32_t RecordLength() const;
  // Appends the record (length word, tag, image, both list streams).
  int WriteRecord(std::vector<uint8_t>& out, uint32_t* length) const;
  // Reads a record from at most `available` bytes into this new config.
  // kRecordSkipped and kRecordLengthOdd report in *length where the next
  // stream starts; kRecordDamaged leaves the config as it was.
  int ReadRecord(const uint8_t* source, size_t available, uint32_t* length);

  // A new playlist for the play mode (frame/playlist.h), owned by the caller;
  // null for a mode outside 0..8. Mode 0 is resolved to 1..4 once and kept.
  std::unique_ptr<char[]> GetPlaylist(int unused);
  // Builds a playlist from the chosen folders (pick < 0: selectedFolders;
  // else that many distinct folders at random) and, when given, the file list.
  void CollectTracks(int folderCount, const char* const* names, int pick, StringList* files,
                     std::unique_ptr<char[]>* out);

  int32_t recordSize = kImageSize;
  int32_t pageCancelled = 0;
  int32_t enabled = 1;
  int32_t maxFiles = 99;
  int32_t spectrumEnabled = 1;
  int32_t randomizeOnStart = 1;
  int32_t playMode = 8;
  int32_t selectedFolders[kFolderSlots];
  std::unique_ptr<StringList> fileList;
  std::unique_ptr<StringList> folderList;
};
